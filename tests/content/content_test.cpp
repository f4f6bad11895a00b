#include "content/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/graphics.h"

namespace {

struct SpriteSize {
  std::string name;
  float width, height, border;
};

// Every sprite the scenes look up, with the size they lay it out at.
std::vector<SpriteSize> ExpectedSprites() {
  std::vector<SpriteSize> s = {{"cell", 100, 86.6f, 0},   {"highlight", 100, 86.6f, 0},
                               {"lock", 50, 50, 0},       {"token", 40, 40, 0},
                               {"star_on", 120, 120, 0},  {"star_off", 120, 120, 0},
                               {"coin", 80, 80, 0},       {"splash", 600, 600, 0},
                               {"panel", 400, 400, 80},   {"panel_header", 400, 140, 60},
                               {"bar_back", 600, 48, 23}, {"bar_fill", 600, 48, 23},
                               {"badge_new", 200, 90, 0},  {"blast_ring", 270, 233.82f, 0},
                               {"blast_flash", 110, 110, 0}, {"spark", 30, 30, 0},
                               {"blast_shard", 36, 31.176f, 0}};
  for (int n = 1; n <= 12; ++n) s.push_back({"block_" + std::to_string(n), 100, 86.6f, 0});
  for (const char* c : {"green", "blue", "orange", "red", "grey"}) {
    s.push_back({std::string("btn_round_") + c, 160, 160, 0});
    s.push_back({std::string("btn_pill_") + c, 420, 140, 60});
  }
  for (const char* i : {"pause", "map", "sound_on", "sound_off", "swap", "play", "close", "video",
                        "replay", "back"})
    s.push_back({std::string("icon_") + i, 96, 96, 0});
  return s;
}

std::vector<std::string> ExpectedClips() {
  std::vector<std::string> c = {"click", "pick", "drop", "pop", "top", "control_show", "star"};
  for (int k = 0; k < 7; ++k) c.push_back("merge_" + std::to_string(k));
  return c;
}

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprites::Clear();
    Clips::Clear();
    LoadContent();
  }
  void TearDown() override {
    Sprites::Clear();
    Clips::Clear();
  }
};

TEST_F(ContentTest, RegistersEveryNameOnceEvenWhenLoadedAgain) {
  for (const SpriteSize& s : ExpectedSprites())
    EXPECT_NE(Sprites::Find(s.name), kNoSprite) << s.name;
  for (const std::string& c : ExpectedClips()) EXPECT_NE(Clips::Find(c), kNoClip) << c;

  size_t sprites = Sprites::Count(), clips = Clips::Count();
  SpriteId cell = Sprites::Find("cell");
  const ShapeVertex* cellVertices = Sprites::Get(cell)->vertices.data();
  LoadContent();
  EXPECT_EQ(Sprites::Count(), sprites);
  EXPECT_EQ(Clips::Count(), clips);
  EXPECT_EQ(Sprites::Find("cell"), cell);
  // Not rebuilt: the same vertex storage is still in place.
  EXPECT_EQ(Sprites::Get(cell)->vertices.data(), cellVertices);

  // After the tables are wiped, loading again brings everything back.
  Sprites::Clear();
  Clips::Clear();
  LoadContent();
  EXPECT_EQ(Sprites::Count(), sprites);
  EXPECT_EQ(Clips::Count(), clips);
}

// Art is built when first asked for: loading costs no triangles, a family is known before
// its members are built, and a builder may use sprites built before it.
TEST_F(ContentTest, SpritesAreBuiltWhenFirstAskedFor) {
  Sprites::Clear();
  LoadContent();
  for (size_t i = 0; i < Sprites::Count(); ++i)
    EXPECT_FALSE(Sprites::Built(static_cast<SpriteId>(i))) << "sprite " << i;

  SpriteId block = Sprites::Find("block_7");
  EXPECT_EQ(Sprites::Family(block), "block");
  EXPECT_FALSE(Sprites::Built(block));
  const SpriteDef* d = Sprites::Get(block);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Sprites::Built(block));
  EXPECT_EQ(d->name, "block_7");
  EXPECT_EQ(d->family, "block");
  EXPECT_FALSE(d->vertices.empty());
  EXPECT_EQ(Sprites::Get(block), d);  // built once, same storage
  // Its family came with it (a block becomes any number in play); other sprites did not.
  EXPECT_TRUE(Sprites::Built(Sprites::Find("block_12")));
  EXPECT_FALSE(Sprites::Built(Sprites::Find("coin")));

  // The editor's locked cell is made of the cell and the lock: both come into being with it.
  SpriteId locked = Sprites::Find("cell_locked"), cell = Sprites::Find("cell");
  ASSERT_NE(locked, kNoSprite);
  size_t lockedTriangles = Sprites::Get(locked)->indices.size();
  EXPECT_TRUE(Sprites::Built(cell));
  EXPECT_GT(lockedTriangles, Sprites::Get(cell)->indices.size());

  // A sprite added outright over a lazy one is not replaced by the pending builder.
  SpriteDef plain;
  plain.name = "coin";
  Sprites::Add(plain);
  EXPECT_TRUE(Sprites::Built(Sprites::Find("coin")));
  EXPECT_TRUE(Sprites::Get(Sprites::Find("coin"))->vertices.empty());
}

// The window gives a large sprite's triangles back once it is rasterised and has them built
// again for a new size: every builder makes the same triangles again, those made of other
// sprites (the editor's locked cell: the cell and the lock) too when those went back first.
TEST_F(ContentTest, EverySpriteIsBuiltAgainTheSameAfterItsShapeWasGivenBack) {
  const SpriteId count = static_cast<SpriteId>(Sprites::Count());
  std::vector<SpriteDef> first;
  for (SpriteId id = 0; id < count; ++id) first.push_back(*Sprites::Get(id));
  for (SpriteId id = 0; id < count; ++id) EXPECT_GT(Sprites::ReleaseShape(id), 0u) << first[id].name;
  // Later sprites first: a sprite built of earlier ones finds them given back.
  for (SpriteId id = count; id-- > 0;) {
    const SpriteDef& was = first[static_cast<size_t>(id)];
    SCOPED_TRACE(was.name);
    const SpriteDef* now = Sprites::Shape(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->width, was.width);
    EXPECT_EQ(now->height, was.height);
    ASSERT_EQ(now->vertices.size(), was.vertices.size());
    EXPECT_EQ(now->indices, was.indices);
    bool same = true;
    for (size_t i = 0; i < was.vertices.size(); ++i) {
      const ShapeVertex &a = now->vertices[i], &b = was.vertices[i];
      same &= a.x == b.x && a.y == b.y && a.color.r == b.color.r && a.color.g == b.color.g &&
              a.color.b == b.color.b && a.color.a == b.color.a;
    }
    EXPECT_TRUE(same) << "other triangles than the first time";
  }
}

TEST_F(ContentTest, SpritesAreWellFormedAndFitTheirBox) {
  constexpr float kSlack = 0.01f;
  for (const SpriteSize& want : ExpectedSprites()) {
    SCOPED_TRACE(want.name);
    const SpriteDef* d = Sprites::Get(Sprites::Find(want.name));
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->width, want.width);
    EXPECT_FLOAT_EQ(d->height, want.height);
    EXPECT_FLOAT_EQ(d->pixelsPerUnit, 100);
    EXPECT_FLOAT_EQ(d->border, want.border);
    if (d->border > 0) {
      EXPECT_LT(2 * d->border, d->width);
      EXPECT_LT(2 * d->border, d->height);
    }
    ASSERT_FALSE(d->indices.empty());
    EXPECT_EQ(d->indices.size() % 3, 0u);
    EXPECT_LE(d->indices.size() / 3, 2500u);
    for (int i : d->indices) {
      ASSERT_GE(i, 0);
      ASSERT_LT(static_cast<size_t>(i), d->vertices.size());
    }
    bool icon = want.name.rfind("icon_", 0) == 0;
    for (const ShapeVertex& v : d->vertices) {
      ASSERT_TRUE(v.x >= -kSlack && v.x <= d->width + kSlack && v.y >= -kSlack &&
                  v.y <= d->height + kSlack)
          << "vertex (" << v.x << ", " << v.y << ")";
      for (float c : {v.color.r, v.color.g, v.color.b, v.color.a}) {
        ASSERT_GE(c, 0.0f);
        ASSERT_LE(c, 1.0f);
      }
      // Icons are tinted by the UI, so they must be pure white.
      if (icon) {
        ASSERT_EQ(v.color, Color::White());
      }
    }
  }
}

// What a sprite shows at a point: its triangles composited in order (premultiplied).
Color Sample(const SpriteDef& d, Vec2 p) {
  Color acc{0, 0, 0, 0};
  for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    const ShapeVertex& a = d.vertices[d.indices[t]];
    const ShapeVertex& b = d.vertices[d.indices[t + 1]];
    const ShapeVertex& c = d.vertices[d.indices[t + 2]];
    float det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (std::abs(det) < 1e-9f) continue;
    float wa = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / det;
    float wb = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / det;
    float wc = 1 - wa - wb;
    if (wa < 0 || wb < 0 || wc < 0) continue;
    auto mix = [&](float Color::*ch) {
      return wa * a.color.*ch + wb * b.color.*ch + wc * c.color.*ch;
    };
    float alpha = mix(&Color::a);
    acc = {mix(&Color::r) * alpha + acc.r * (1 - alpha),
           mix(&Color::g) * alpha + acc.g * (1 - alpha),
           mix(&Color::b) * alpha + acc.b * (1 - alpha), alpha + acc.a * (1 - alpha)};
  }
  return acc;
}

bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f &&
         std::abs(a.b - b.b) < 0.02f && std::abs(a.a - b.a) < 0.02f;
}

// A nine-slice sprite stretches its middle: everything curved must lie in the borders, so
// the middle column looks the same at its left and right ends (and, where the sprite also
// stretches up and down, the middle row has the same outline at its top and bottom).
TEST_F(ContentTest, NineSliceMiddlesStretchWithoutBendingCorners) {
  struct Case {
    const char* name;
    bool vertical;  // the header's swallow tails run through its middle row
  };
  for (Case c : {Case{"btn_pill_green", true}, Case{"btn_pill_grey", true}, Case{"panel", true},
                 Case{"panel_header", false}, Case{"bar_back", true}, Case{"bar_fill", true}}) {
    SCOPED_TRACE(c.name);
    const SpriteDef* d = Sprites::Get(Sprites::Find(c.name));
    ASSERT_NE(d, nullptr);
    float b = d->border;
    for (float y = 0.37f; y < d->height; y += 1.91f) {
      Color left = Sample(*d, {b + 0.73f, y}), right = Sample(*d, {d->width - b - 0.61f, y});
      ASSERT_TRUE(Near(left, right)) << "middle column differs at y " << y;
    }
    if (!c.vertical) continue;
    for (float x = 0.37f; x < d->width; x += 1.91f) {
      float top = Sample(*d, {x, b + 0.73f}).a, bottom = Sample(*d, {x, d->height - b - 0.61f}).a;
      ASSERT_NEAR(top, bottom, 0.02f) << "middle row outline differs at x " << x;
    }
  }
}

// ---- Clips -----------------------------------------------------------------------------

// The fundamental by autocorrelation over a window after the attack: the shortest lag
// whose correlation comes close to the best one, so octave errors cannot creep in.
double Fundamental(const ClipDef& clip) {
  const auto& s = clip.samples;
  size_t from = static_cast<size_t>(0.03 * clip.sampleRate);
  size_t len = static_cast<size_t>(0.08 * clip.sampleRate);
  int minLag = clip.sampleRate / 2000, maxLag = clip.sampleRate / 150;
  if (from + len + static_cast<size_t>(maxLag) > s.size()) return 0;
  std::vector<double> r(maxLag + 1, 0);
  double best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    double num = 0, e0 = 0, e1 = 0;
    for (size_t i = from; i < from + len; ++i) {
      num += double(s[i]) * s[i + lag];
      e0 += double(s[i]) * s[i];
      e1 += double(s[i + lag]) * s[i + lag];
    }
    r[lag] = num / std::sqrt(e0 * e1 + 1e-9);
    best = std::max(best, r[lag]);
  }
  for (int lag = minLag + 1; lag < maxLag; ++lag)
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
      return double(clip.sampleRate) / lag;
  return 0;
}

TEST_F(ContentTest, ClipsAreShortCleanAndClickFree) {
  for (const std::string& name : ExpectedClips()) {
    SCOPED_TRACE(name);
    const ClipDef* c = Clips::Get(Clips::Find(name));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sampleRate, 44100);
    double seconds = double(c->samples.size()) / c->sampleRate;
    EXPECT_GE(seconds, 0.04);
    EXPECT_LE(seconds, 0.4);
    int peak = 0;
    for (int16_t v : c->samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 32767 / 10) << "too quiet";
    EXPECT_LT(peak, 32767 * 9 / 10) << "too close to clipping";
    // Starts from silence and fades out: the first and last millisecond stay quiet.
    size_t n = c->samples.size();
    EXPECT_LT(std::abs(int(c->samples.front())), peak / 100);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_LT(std::abs(int(c->samples[i])), peak / 8) << "sample " << i;
    for (size_t i = 0; i < size_t(c->sampleRate / 2000); ++i)
      EXPECT_LT(std::abs(int(c->samples[n - 1 - i])), peak / 50) << "sample " << n - 1 - i;
  }
}

TEST_F(ContentTest, MergeNotesRiseStepByStep) {
  double previous = 0;
  for (int k = 0; k < 7; ++k) {
    const ClipDef* c = Clips::Get(Clips::Find("merge_" + std::to_string(k)));
    ASSERT_NE(c, nullptr);
    double f = Fundamental(*c);
    EXPECT_GT(f, 200) << "merge_" << k;
    EXPECT_GT(f, previous * 1.03) << "merge_" << k << " does not rise";
    previous = f;
  }
}

uint64_t Fnv1a(const std::vector<int16_t>& samples) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int16_t v : samples) {
    const unsigned u = static_cast<uint16_t>(v);
    for (unsigned byte : {u & 0xffu, u >> 8}) h = (h ^ byte) * 0x100000001b3ull;
  }
  return h;
}

// Clips are registered without their samples and each is synthesised alone when asked for,
// exactly as it was when every clip was built at start (the hashes of those builds, FNV-1a
// over the samples low byte first): a change to the synthesis that changes a sample shows.
TEST_F(ContentTest, ClipsAreSynthesisedWhenAskedForAndAsBuiltAtStartBefore) {
  struct Expected {
    const char* name;
    size_t count;
    uint64_t hash;
  };
  const Expected expected[] = {
      {"click", 2205, 0xe86b15a3b1db8b10ull},
      {"pick", 6174, 0x87f807dd05ca5cfcull},
      {"drop", 7938, 0x9c8d455b8ebc2a05ull},
      {"pop", 4851, 0xe8de71efd1f477c5ull},
      {"top", 17640, 0xc54da4e96cf4da2full},
      {"control_show", 8820, 0xb7b8c00c2c551818ull},
      {"star", 16758, 0x2c612a27de1faab8ull},
      {"merge_0", 14112, 0x8bee404a8c610975ull},
      {"merge_1", 14112, 0x3a49cbf36010cd68ull},
      {"merge_2", 14112, 0x3b77d9199af73df5ull},
      {"merge_3", 14112, 0x5bbfac2ae9014f27ull},
      {"merge_4", 14112, 0x6c25ebcded79fd93ull},
      {"merge_5", 14112, 0x42c591a161a3887aull},
      {"merge_6", 14112, 0xccbe6b4b5e631dbaull},
  };
  ASSERT_EQ(std::size(expected), ExpectedClips().size());
  for (const std::string& name : ExpectedClips())
    EXPECT_FALSE(Clips::Built(Clips::Find(name))) << name;
  for (size_t k = 0; k < std::size(expected); ++k) {
    const Expected& e = expected[k];
    SCOPED_TRACE(e.name);
    const ClipDef* c = Clips::Get(Clips::Find(e.name));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->samples.size(), e.count);
    EXPECT_EQ(Fnv1a(c->samples), e.hash);
    if (k + 1 < std::size(expected)) {
      EXPECT_FALSE(Clips::Built(Clips::Find(expected[k + 1].name)));
    }
  }
}

TEST_F(ContentTest, ClipsAreTheSameOnEveryLoad) {
  const ClipDef* first = Clips::Get(Clips::Find("control_show"));
  ASSERT_NE(first, nullptr);
  std::vector<int16_t> samples = first->samples;
  Clips::Clear();
  LoadContent();
  EXPECT_EQ(Clips::Get(Clips::Find("control_show"))->samples, samples);
}

// ---- Number colours ----------------------------------------------------------------------

double Luminance(Color c) {
  auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
}
double Contrast(Color a, Color b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(NumberColorTest, DistinctColoursWithReadableText) {
  for (int a = 1; a <= 12; ++a) {
    Color ca = NumberColor(a);
    EXPECT_EQ(ca.a, 1.0f);
    EXPECT_GE(Contrast(NumberTextColor(a), ca), 3.0) << a;
    for (int b = a + 1; b <= 12; ++b) {
      Color cb = NumberColor(b);
      double d = std::sqrt((ca.r - cb.r) * (ca.r - cb.r) + (ca.g - cb.g) * (ca.g - cb.g) +
                           (ca.b - cb.b) * (ca.b - cb.b));
      EXPECT_GT(d, 0.12) << a << " and " << b << " look alike";
    }
  }
  // Out-of-range numbers take the nearest end of the palette instead of garbage.
  EXPECT_EQ(NumberColor(0), NumberColor(1));
  EXPECT_EQ(NumberColor(13), NumberColor(12));
}

TEST_F(ContentTest, BlockSpritesAreTintedByTheirNumberColour) {
  // The face of block n carries its number colour: some vertex is close to it.
  for (int n = 1; n <= 12; ++n) {
    const SpriteDef* d = Sprites::Get(Sprites::Find("block_" + std::to_string(n)));
    ASSERT_NE(d, nullptr);
    Color want = NumberColor(n);
    double nearest = 10;
    for (const ShapeVertex& v : d->vertices) {
      if (v.color.a < 1) continue;
      double dist = std::abs(v.color.r - want.r) + std::abs(v.color.g - want.g) +
                    std::abs(v.color.b - want.b);
      nearest = std::min(nearest, dist);
    }
    EXPECT_LT(nearest, 0.15) << "block_" << n;
  }
}

}  // namespace
