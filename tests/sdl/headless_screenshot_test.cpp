#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "editor/test_scenes.h"
#include "geometry/hex.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r, g, b;
};

class HeadlessShot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("hexfuse_sdl_test_" + std::to_string(::getpid()) + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  SdlConfig Config(const std::string& png) {
    SdlConfig c;
    c.headless = true;
    c.width = 540;
    c.height = 960;
    c.screenshot = (dir_ / png).string();
    c.dataDir = (dir_ / "data").string();
    c.assetsDir = HEXFUSE_SOURCE_ASSETS;
    return c;
  }

  bool Load(const std::string& png) {
    std::string error;
    bool ok = LoadImagePixels((dir_ / png).string(), shot_, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  // Colour at a screen point (pixels, origin bottom-left).
  Rgb At(float x, float y) const {
    uint32_t p = shot_.At(static_cast<int>(x), shot_.height - 1 - static_cast<int>(y));
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
  }

  // The brightest pixel within a pixel of a screen point.
  Rgb Brightest(float x, float y) const {
    Rgb best = At(x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        Rgb p = At(x + dx, y + dy);
        if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
      }
    return best;
  }

  fs::path dir_;
  ImagePixels shot_;
};

// Test2's camera: centred on the middle cell of the flat layout, 5 units half height.
Vec2 ToScreen(Point world) {
  const float ppu = 960.f / 10.f;
  return {static_cast<float>((world.x - 3.0) * ppu + 270),
          static_cast<float>((world.y - 3.4641016) * ppu + 480)};
}

bool IsBackground(Rgb c) {
  Color bg = Camera().background;
  return std::abs(c.r - bg.r * 255) < 6 && std::abs(c.g - bg.g * 255) < 6 &&
         std::abs(c.b - bg.b * 255) < 6;
}

// Grey outline (0.5, 0.5, 0.5) over the dark background: clearly brighter, no hue.
bool IsOutline(Rgb c) { return c.r > 90 && c.g > 90 && std::abs(c.r - c.b) < 40; }

template <class Probe>
void CheckOutlines(const Probe& brightest, const Layout& layout, const char* what) {
  // Cells near the middle of the grid that are on screen in both views.
  const Hex cells[] = {Hex(4, 2, -6), Hex(3, 3, -6), Hex(5, 1, -6), Hex(4, 3, -7), Hex(2, 2, -4)};
  for (const Hex& h : cells) {
    Vec2 c = ToScreen(layout.HexToPixel(h));
    EXPECT_TRUE(IsBackground(brightest(c.x, c.y))) << what << " centre of " << h.ToString();
    std::vector<Point> corners = layout.PolygonCorners(h);
    for (int i = 0; i < 6; ++i) {
      Point a = corners[i], b = corners[(i + 1) % 6];
      Vec2 mid = ToScreen(Point((a.x + b.x) / 2, (a.y + b.y) / 2));
      Rgb got = brightest(mid.x, mid.y);
      EXPECT_TRUE(IsOutline(got)) << what << " edge " << i << " of " << h.ToString() << ": "
                                  << got.r << "," << got.g << "," << got.b;
    }
  }
}

TEST_F(HeadlessShot, Test2OutlinesBothOrientations) {
  for (int spaces = 0; spaces < 2; ++spaces) {
    std::string png = spaces ? "pointy.png" : "flat.png";
    SdlConfig c = Config(png);
    c.frames = 4;
    int code = RunSdl(
        c,
        [] {
          RegisterTestScenes();
          Engine::Get().LoadSceneNow("Test2");
        },
        [spaces] {
          if (spaces && Engine::Get().frameCount == 2) Input::KeyDown(Key::Space);
          return false;
        });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(Load(png));
    EXPECT_EQ(shot_.width, 540);
    EXPECT_EQ(shot_.height, 960);
    Layout flat(Layout::flat, Point(0.5, 0.5), Point(0, 0));
    Layout pointy(Layout::pointy, Point(0.5, 0.5), Point(0, 0));
    CheckOutlines([this](float x, float y) { return Brightest(x, y); }, spaces ? pointy : flat,
                  spaces ? "pointy" : "flat");
  }
}

// A white sprite on a white background stays white to its very edge: a dark rim would
// mean its edge pixels were blended with black.
TEST_F(HeadlessShot, SpriteEdgesHaveNoDarkFringe) {
  SdlConfig c = Config("sprite.png");
  c.frames = 1;
  int code = RunSdl(c, [] {
    Engine::Get().camera.background = Color::White();
    SpriteDef def;
    def.name = "test_white_hex";
    def.width = 100;
    def.height = 86.6f;
    def.vertices.push_back({50, 43.3f, Color::White()});
    for (int i = 0; i < 6; ++i) {
      float a = static_cast<float>(i) * 3.14159265f / 3;
      def.vertices.push_back({50 + 50 * std::cos(a), 43.3f + 43.3f * std::sin(a), Color::White()});
    }
    for (int i = 0; i < 6; ++i) def.indices.insert(def.indices.end(), {0, 1 + i, 1 + (i + 1) % 6});
    SpriteId id = Sprites::Add(def);
    // Drawn small and rotated off the pixel grid, where edges are mostly partial pixels.
    for (int i = 0; i < 3; ++i) {
      Node* n = Node::Create("hex");
      n->localPosition = {-1.3f + i * 1.37f, 0.11f, 0};
      n->localScale = {0.37f + i * 0.9f, 0.37f + i * 0.9f, 1};
      n->AddComponent<SpriteRenderer>()->sprite = id;
    }
  });
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(Load("sprite.png"));
  int darkest = 255;
  for (int y = 0; y < shot_.height; ++y)
    for (int x = 0; x < shot_.width; ++x) {
      Rgb p = At(static_cast<float>(x), static_cast<float>(y));
      darkest = std::min({darkest, p.r, p.g, p.b});
    }
  EXPECT_GE(darkest, 250);
}

// Text of several sizes in one frame shares one font face that is resized as it goes: each
// label must still come out at its own size, whatever was drawn before it.
TEST_F(HeadlessShot, TextSizesInOneFrameStayApart) {
  SdlConfig c = Config("sizes.png");
  c.frames = 1;
  // Label centres in canvas anchors: small, large, small again, large squeezed by best fit.
  struct Label {
    float ax, ay, fontSize, boxWidth;
    bool fit;
  };
  static const Label labels[] = {{0.25f, 0.8f, 40, 500, false},
                                 {0.75f, 0.8f, 120, 500, false},
                                 {0.25f, 0.4f, 40, 500, false},
                                 {0.75f, 0.4f, 120, 110, true}};
  int code = RunSdl(c, [] {
    Node* canvas = Node::Create("canvas");
    canvas->AddComponent<Canvas>();
    for (const Label& l : labels) {
      Node* n = Node::Create("label", canvas);
      n->ui.anchor = {l.ax, l.ay};
      n->ui.size = {l.boxWidth, 400};
      auto* t = n->AddComponent<Text>();
      t->text = "HH";
      t->fontSize = l.fontSize;
      t->bestFit = l.fit;
    }
  });
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(Load("sizes.png"));
  // Height in pixels of the bright ink in a 270 x 200 pixel box around a label's centre.
  auto inkHeight = [this](const Label& l) {
    int cx = static_cast<int>(l.ax * 540), cy = static_cast<int>(l.ay * 960);
    int top = -1, bottom = -1;
    for (int y = cy - 100; y < cy + 100; ++y)
      for (int x = cx - 135; x < cx + 135; ++x) {
        Rgb p = At(static_cast<float>(x), static_cast<float>(y));
        if (p.r + p.g + p.b > 3 * 160) {
          if (bottom < 0) bottom = y;
          top = y;
        }
      }
    return bottom < 0 ? 0 : top - bottom + 1;
  };
  int small = inkHeight(labels[0]), large = inkHeight(labels[1]);
  int smallAgain = inkHeight(labels[2]), fitted = inkHeight(labels[3]);
  ASSERT_GT(small, 5) << "no text drawn";
  EXPECT_NEAR(static_cast<double>(large) / small, 3.0, 0.4);
  EXPECT_EQ(smallAgain, small);
  EXPECT_GT(fitted, small / 2);
  EXPECT_LT(fitted, large * 3 / 4) << "best fit did not shrink the squeezed label";
}

TEST_F(HeadlessShot, MissingFontIsReportedAndTheRunGoesOn) {
  MemoryLogSink log;
  SdlConfig c = Config("nofont.png");
  c.frames = 2;
  c.font = (dir_ / "no-such-font.ttf").string();
  int code = RunSdl(c, [] {
    RegisterTestScenes();
    Engine::Get().LoadSceneNow("Test");
  });
  EXPECT_EQ(code, 0);
  bool named = false;
  for (auto& e : log.entries)
    named |= e.level == LogLevel::Error && e.message.find("--font") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(fs::exists(dir_ / "nofont.png"));
}

}  // namespace
