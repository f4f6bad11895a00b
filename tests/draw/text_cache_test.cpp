// The text textures: a text at a size is made once; a new size of it stands in scaled while it
// settles in the window's frames; fitted sizes fit; and texts not prepared by the scene stay
// within their bound, the textures of those gone kept for new ones.
#include "backend/sdl/text_cache.h"

#include <string>

#include "backend/sdl/draw_util.h"
#include "backend/sdl/sdl_draw.h"
#include "backend/sdl/sdl_font.h"
#include "draw_fixture.h"

namespace {

class TextCacheTest : public DrawParts {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(texts->SetFont(FindFontFile(""), &error)) << error;
  }
  TextEntry* Get(const std::string& s, int px, bool prepare, TextEntry** fb) {
    return texts->Get(s, draw::HashBytes(s.data(), s.size()), px, prepare, fb);
  }
};

TEST_F(TextCacheTest, ATextAtASizeIsMadeOnce) {
  TextEntry* fb = nullptr;
  NextFrame();
  TextEntry* e = Get("SCORE\nBEST", 40, false, &fb);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->lines.size(), 2u);
  EXPECT_GT(e->lines[0].w, e->lines[1].w / 2);
  EXPECT_EQ(Get("SCORE\nBEST", 40, false, &fb), e);
  EXPECT_EQ(ctx->rasterCount, 1u);
  EXPECT_EQ(texts->Count(), 1u);
}

// In the window's frames a text popping in through sizes is drawn from a size made already
// until its own has settled; a picture drawn whole makes every size at once.
TEST_F(TextCacheTest, ANewSizeStandsInUntilItSettles) {
  TextEntry* fb = nullptr;
  NextFrame();
  TextEntry* made = Get("+ 36", 48, false, &fb);
  ASSERT_NE(made, nullptr);
  ctx->defer = true;
  for (int frame = 1; frame < TextCache::kSettleFrames; ++frame) {
    NextFrame();
    EXPECT_EQ(Get("+ 36", 52, false, &fb), nullptr) << frame;
    EXPECT_EQ(fb, made) << frame;
  }
  NextFrame();
  TextEntry* settled = Get("+ 36", 52, false, &fb);
  ASSERT_NE(settled, nullptr);
  EXPECT_EQ(settled->px, 52);
  ctx->defer = false;
  NextFrame();
  TextEntry* at60 = Get("+ 36", 60, false, &fb);
  ASSERT_NE(at60, nullptr);
  EXPECT_EQ(at60->px, 60);
}

TEST_F(TextCacheTest, AFittedTextFitsItsBox) {
  const std::string s = "A rather long line of text";
  const uint64_t hash = draw::HashBytes(s.data(), s.size());
  struct Case {
    float maxW, maxH;
  };
  for (Case c : {Case{200, 0}, Case{120, 0}, Case{0, 20}, Case{2000, 400}}) {
    SCOPED_TRACE(testing::Message() << c.maxW << " x " << c.maxH);
    // A new box for a text fitted before stands in with the last fitted size (a box that
    // keeps changing is not measured every frame) until it has stayed a few frames.
    int px = 0;
    for (int frame = 0; frame < TextCache::kSettleFrames; ++frame) {
      NextFrame();
      px = texts->FitPixelSize(s, hash, 60, c.maxW, c.maxH);
    }
    EXPECT_FALSE(ctx->unsettled);
    EXPECT_LE(px, 60);
    TextEntry* fb = nullptr;
    TextEntry* e = texts->Get(s, hash, px, false, &fb);
    ASSERT_NE(e, nullptr);
    if (c.maxW > 0) {
      EXPECT_LE(e->lines[0].w, c.maxW);
    }
    if (c.maxH > 0) {
      EXPECT_LE(e->lineSkip, c.maxH);
    }
    if (c.maxW >= 2000) {
      EXPECT_EQ(px, 60) << "room enough: its own size";
    }
  }
}

// Scores go by one after another: the texts not prepared by the scene stay within
// kLooseTexts, a prepared one is never the one that makes room, and a still screen's trim keeps
// a few spare textures (within their byte bound) for the next new ones.
TEST_F(TextCacheTest, LooseTextsStayWithinTheirBound) {
  TextEntry* fb = nullptr;
  NextFrame();
  ASSERT_NE(Get("LEVEL", 50, true, &fb), nullptr);
  for (int i = 0; i < 200; ++i) {
    NextFrame();
    ASSERT_NE(Get("+" + std::to_string(i * 7), 40, false, &fb), nullptr);
    EXPECT_LE(texts->Count(), TextCache::kLooseTexts + 1);
  }
  NextFrame();
  EXPECT_NE(Get("LEVEL", 50, false, &fb), nullptr);
  const uint64_t made = ctx->rasterCount;
  EXPECT_EQ(made, 201u) << "the prepared text was kept";
  NextFrame();
  texts->Trim();
  EXPECT_EQ(texts->Count(), 1u);
  EXPECT_GT(texts->SpareTextures(), 0u);
  EXPECT_LE(texts->Bytes(), TextCache::kSpareTextBytes + 512 * 1024);
}

// A text the scene prepares is kept while the scene lasts: it takes a spare texture only of about
// its own size, and makes no spare beside it; the larger spares stay for the new texts of play,
// which take any that holds them.
TEST_F(TextCacheTest, PreparedTextsTakeOnlySparesOfAboutTheirSize) {
  TextEntry* fb = nullptr;
  NextFrame();
  ASSERT_NE(Get("THE LONGEST LINE OF TEXT", 40, false, &fb), nullptr);
  NextFrame();
  texts->Trim();  // gone: its texture (and the one made beside it) kept as spares
  const size_t spares = texts->SpareTextures();
  ASSERT_GE(spares, 1u);
  const size_t bytes = texts->Bytes();

  TextEntry* prepared = Get("OK", 40, true, &fb);
  ASSERT_NE(prepared, nullptr);
  ASSERT_EQ(prepared->lines.size(), 1u);
  const TextLine& own = prepared->lines[0];
  EXPECT_LT(own.texW * own.texH * 2, (own.w + 16) * (own.h + 8) * 3) << "a texture of its size";
  EXPECT_EQ(texts->SpareTextures(), spares);
  EXPECT_EQ(texts->Bytes(), bytes + static_cast<size_t>(own.texW) * own.texH * 4)
      << "and nothing more";

  NextFrame();
  TextEntry* loose = Get("+9", 40, false, &fb);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(texts->SpareTextures(), spares - 1) << "a spare taken";
  EXPECT_GT(loose->lines[0].texW, 4 * loose->lines[0].w);
}

}  // namespace
