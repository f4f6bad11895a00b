#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backend/sdl/sdl_draw.h"
#include "backend/sdl/sdl_font.h"

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

uint32_t PixelAt(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                           y * s->pitch)[x];
}

bool SamePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x)
      if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
  return true;
}

// Rows [first, last] that hold any ink; {-1, -1} when none.
std::pair<int, int> InkRows(const SDL_Surface* s) {
  int first = -1, last = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (PixelAt(s, x, y) >> 24) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = FindFontFile("");
    ASSERT_FALSE(path.empty()) << "DejaVu Sans Bold is not installed";
    std::string error;
    font_ = SdlFont::Open(path, &error);
    ASSERT_TRUE(font_) << error;
  }
  Surface Render(const std::string& s) { return Surface(font_->Render(s)); }

  std::unique_ptr<SdlFont> font_;
};

// Surface sizes of DejaVu Sans Bold lines as text has always come out: the menu's and the
// game's labels are laid out on these, so none may move. Trailing and leading spaces count,
// a glyph reaching above the ascent (a capital with two accents) or below the descent (a
// cedilla) makes the line taller, and a bad byte is one replacement character.
TEST_F(FontTest, LinesKeepTheSizesTextHasAlwaysHad) {
  struct Case {
    const char* text;
    int px, w, h;
  };
  static const Case cases[] = {
      {"HEXFUSE", 11, 58, 13},
      {"HEXFUSE", 24, 123, 28},
      {"HEXFUSE", 61, 318, 72},
      {"Score: 1234", 11, 75, 13},
      {"Score: 1234", 24, 161, 28},
      {"Score: 1234", 61, 406, 72},
      {"0 %", 24, 49, 28},
      {"AV", 24, 38, 28},
      {"AV", 61, 94, 72},
      {"Ångström", 11, 61, 13},
      {"Ångström", 24, 131, 28},
      {"gjpqy", 61, 193, 72},
      {" ", 11, 4, 13},
      {" ", 61, 21, 72},
      {"  A ", 24, 43, 28},
      {"j", 24, 9, 28},
      {"\xe2\x82\xac 5", 24, 43, 28},
      {"\xff", 24, 27, 28},
      {"\xc7\x97", 11, 9, 14},
      {"\xc7\x97", 24, 19, 32},
      {"\xc7\x97", 61, 50, 84},
      {"\xc4\xa2", 24, 20, 29},
      {"\xc4\xa2", 61, 50, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.px) + " px");
    ASSERT_TRUE(font_->SetPixelSize(c.px));
    Surface s = Render(c.text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, c.w);
    EXPECT_EQ(s->h, c.h);
    EXPECT_EQ(font_->Width(c.text), c.w);
  }
  struct Metrics {
    int px, ascent, height, lineSkip;
  };
  for (Metrics m : {Metrics{11, 11, 13, 13}, Metrics{24, 23, 28, 28}, Metrics{61, 57, 72, 72}}) {
    ASSERT_TRUE(font_->SetPixelSize(m.px));
    EXPECT_EQ(font_->Ascent(), m.ascent) << m.px;
    EXPECT_EQ(font_->Height(), m.height) << m.px;
    EXPECT_EQ(font_->LineSkip(), m.lineSkip) << m.px;
  }
}

// What is measured for fitting is what is drawn, at every size, going up and down in size
// (the one face is resized as it goes); the surface is white, the ink only in alpha.
TEST_F(FontTest, MeasuredWidthIsTheRenderedWidth) {
  static const char* const lines[] = {
      "0",
      "12",
      "LAST SCORE",
      "Leave the game now?",
      "Ångström naïve",
      "\xe2\x82\xac\xe2\x98\x85",
      "\xe4\xb8\xad",
      "  x  ",
      "a\xffz",
      "ab\xe2\x82",
      "Wo\xcc\x81w",
      "tab\there",
  };
  for (int px : {4, 7, 13, 24, 40, 97, 150, 40, 13}) {
    ASSERT_TRUE(font_->SetPixelSize(px));
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(line) + " at " + std::to_string(px) + " px");
      Surface s = Render(line);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_ARGB8888);
      EXPECT_EQ(font_->Width(line), s->w);
      EXPECT_GE(s->h, font_->Height());
      bool ink = false, white = true;
      for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
          uint32_t p = PixelAt(s.get(), x, y);
          ink |= (p >> 24) != 0;
          white &= (p & 0xFFFFFF) == 0xFFFFFF;
        }
      EXPECT_TRUE(ink);
      EXPECT_TRUE(white);
    }
  }
}

// Lines drawn from kept glyphs come out exactly as FreeType renders them glyph by glyph: at
// sizes met before and new ones, going back and forth between sizes, with overlapping glyphs
// (a combining accent, a tight pair), glyphs reaching left of the pen, a missing glyph's box,
// kerning on, and after so many sizes that the oldest glyphs had to go.
TEST_F(FontTest, KeptGlyphsDrawTheSamePixelsAsFreeType) {
  std::string path = FindFontFile("");
  std::unique_ptr<SdlFont> direct = SdlFont::Open(path);
  ASSERT_TRUE(direct);
  direct->SetGlyphCache(false);
  static const char* const lines[] = {
      "1270", "+36", "Chain x3", "Wo\xcc\x81w", "jjj", "AV", "\xe4\xb8\xad", "a\xffz", "  9 ",
  };
  auto same = [&](int px, bool kern) {
    ASSERT_TRUE(font_->SetPixelSize(px));
    ASSERT_TRUE(direct->SetPixelSize(px));
    font_->SetKerning(kern);
    direct->SetKerning(kern);
    EXPECT_EQ(font_->Ascent(), direct->Ascent()) << px;
    EXPECT_EQ(font_->LineSkip(), direct->LineSkip()) << px;
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(line) + " at " + std::to_string(px) + " px");
      Surface a = Render(line), b = Surface(direct->Render(line));
      ASSERT_TRUE(a && b);
      EXPECT_TRUE(SamePixels(a.get(), b.get()));
    }
  };
  for (int round = 0; round < 2; ++round)  // cold, then every glyph kept
    for (int px : {5, 13, 24, 61, 24, 13})
      for (bool kern : {false, true}) same(px, kern);
  // Large sizes, past what is kept: the oldest glyphs go, the pictures stay.
  for (int px = 100; px < 190; px += 9) same(px, false);
  EXPECT_LE(font_->GlyphCacheBytes(), SdlFont::kGlyphCacheBytes + 190 * 190 * 8);
  for (int px : {13, 24, 177}) same(px, true);
}

// A line with nothing to show has no surface and no width; spaces alone do have width.
TEST_F(FontTest, EmptyAndInvisibleLinesHaveNoSurface) {
  ASSERT_TRUE(font_->SetPixelSize(24));
  for (const char* line : {"", "\xc2\xad", "\xe2\x80\x8b\xef\xbb\xbf"}) {
    EXPECT_EQ(font_->Width(line), 0) << line;
    EXPECT_FALSE(Render(line)) << line;
  }
  // A soft hyphen or a zero-width space inside a word takes no room and leaves no ink.
  Surface plain = Render("az");
  for (const char* line : {"a\xc2\xadz", "a\xe2\x80\x8bz"}) {
    Surface s = Render(line);
    ASSERT_TRUE(s && plain);
    EXPECT_TRUE(SamePixels(s.get(), plain.get())) << line;
  }
  Surface space = Render("   ");
  ASSERT_TRUE(space);
  EXPECT_GT(space->w, 0);
  EXPECT_EQ(InkRows(space.get()).first, -1);
}

// Bytes that are not UTF-8 are drawn exactly as one U+FFFD each, whatever surrounds them.
TEST_F(FontTest, BadUtf8IsOneReplacementCharacterPerByte) {
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string bad, same;
  };
  const Case cases[] = {
      {"\xff", r},                                  // never in UTF-8
      {"a\x80z", "a" + r + "z"},                    // a stray continuation byte
      {"ab\xe2\x82", "ab" + r + r},                 // cut short at the end
      {"\xe2\x82z", r + r + "z"},                   // cut short before a letter
      {"\xc0\xaf", r + r},                          // an overlong '/'
      {"\xe0\x80\x80", r + r + r},                  // an overlong NUL
      {"\xed\xa0\x80", r + r + r},                  // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},          // past U+10FFFF
      {"\xf8\x88\x80\x80\x80", r + r + r + r + r},  // a five-byte form
      {"7\xc3", "7" + r},                           // a lead byte at the very end
  };
  ASSERT_TRUE(font_->SetPixelSize(30));
  for (const Case& c : cases) {
    Surface bad = Render(c.bad), same = Render(c.same);
    ASSERT_TRUE(bad && same) << c.same;
    EXPECT_EQ(font_->Width(c.bad), font_->Width(c.same)) << c.same;
    EXPECT_TRUE(SamePixels(bad.get(), same.get())) << c.same;
  }
}

TEST(NextCodePoint, DecodesUtf8AndStepsOverBadBytesOneAtATime) {
  struct Case {
    std::string s;
    char32_t cp;
    size_t next;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\x80", 0xFFFD, 1},
      {"\xc1\xbf", 0xFFFD, 1},
      {"\xe0\x9f\xbf", 0xFFFD, 1},
      {"\xed\xa0\x80", 0xFFFD, 1},
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1},
      {"\xf4\x90\x80\x80", 0xFFFD, 1},
      {"\xf5\x80\x80\x80", 0xFFFD, 1},
      {"\xe2\x82", 0xFFFD, 1},
      {"\xe2\x28\xa1", 0xFFFD, 1},
      {std::string("\xc3\0", 2), 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(static_cast<uint32_t>(NextCodePoint(c.s, &pos)), static_cast<uint32_t>(c.cp))
        << testing::PrintToString(c.s);
    EXPECT_EQ(pos, c.next) << testing::PrintToString(c.s);
  }
  // From the middle of a string.
  std::string s = "x\xc3\xa9y";
  size_t pos = 1;
  EXPECT_EQ(static_cast<uint32_t>(NextCodePoint(s, &pos)), 0xE9u);
  EXPECT_EQ(pos, 3u);
}

// The baseline sits Ascent() rows down unless a glyph reaches higher, and moves down by as
// much as it does: a capital's ink ends on the row above the baseline either way.
TEST_F(FontTest, BaselineIsAtTheAscentOrLowerForTallGlyphs) {
  for (int px : {9, 24, 61}) {
    ASSERT_TRUE(font_->SetPixelSize(px));
    Surface h = Render("H"), tall = Render("H\xc7\x97");  // H, then U with diaeresis and acute
    ASSERT_TRUE(h && tall);
    EXPECT_EQ(InkRows(h.get()).second, font_->Ascent() - 1) << px;
    int extra = tall->h - font_->Height();
    EXPECT_GT(extra, 0) << px;
    EXPECT_EQ(InkRows(tall.get()).first, 0) << px;
    // The H's last ink row in the tall line, found in its own columns.
    int last = -1;
    for (int y = 0; y < tall->h; ++y)
      for (int x = 0; x < h->w; ++x)
        if (PixelAt(tall.get(), x, y) >> 24) last = y;
    EXPECT_EQ(last, font_->Ascent() - 1 + extra) << px;
  }
}

TEST_F(FontTest, KerningWhenAskedForBringsPairsCloser) {
  ASSERT_TRUE(font_->SetPixelSize(48));
  int plain = font_->Width("AVATAR");
  font_->SetKerning(true);
  int kerned = font_->Width("AVATAR");
  EXPECT_LT(kerned, plain);
  Surface s = Render("AVATAR");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, kerned);
}

TEST_F(FontTest, SizesOutOfRangeAreRefusedAndTheSizeStays) {
  ASSERT_TRUE(font_->SetPixelSize(20));
  int w = font_->Width("Level 12");
  EXPECT_FALSE(font_->SetPixelSize(0));
  EXPECT_FALSE(font_->SetPixelSize(-5));
  EXPECT_FALSE(font_->SetPixelSize(1 << 20));
  EXPECT_EQ(font_->PixelSize(), 20);
  EXPECT_EQ(font_->Width("Level 12"), w);
  // A line too wide for a surface is measured but not rendered.
  ASSERT_TRUE(font_->SetPixelSize(200));
  std::string wide(200, 'W');
  EXPECT_GT(font_->Width(wide), 16384);
  EXPECT_FALSE(Render(wide));
}

// The reason reaches the player's log line: the system's for a file that can't be opened,
// FreeType's for one it can't read as a font.
TEST(FontOpen, AFileThatIsNotAFontIsReported) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hexfuse_font_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path text = dir / "notes.ttf";
  std::ofstream(text) << "not a font\n";
  std::string error;
  EXPECT_FALSE(SdlFont::Open((dir / "missing.ttf").string(), &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  for (const fs::path& p : {text, dir}) {
    error.clear();
    EXPECT_FALSE(SdlFont::Open(p.string(), &error)) << p;
    EXPECT_FALSE(error.empty()) << p;
    EXPECT_EQ(error.find("FreeType error"), std::string::npos) << error;
  }
  fs::remove_all(dir);
}

}  // namespace
