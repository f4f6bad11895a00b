// What the window's drawing gives back of what a scene's preparation kept: what a cover (a
// loading window) drew, once the cover has gone; and, at a new scene, what the scene before it
// alone drew. Each is made again when asked for again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/sdl/sdl_draw.h"
#include "backend/sdl/sdl_offscreen.h"
#include "platform/engine.h"
#include "draw_fixture.h"

namespace {

constexpr int kW = 320, kH = 480;

class GiveBack : public ::testing::Test {
 protected:
  GiveBack() : frame(kW, kH) {
    frame.Attach(engine);  // (the canvas's scale comes from the engine's camera)
    camera.pixelWidth = kW;
    camera.pixelHeight = kH;
  }
  void SetUp() override {
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(draw().HasFont());
  }
  SdlDraw& draw() { return frame.draw(); }
  static DrawCmd Sprite(SpriteId id, float cx, float cy, float side) {
    DrawCmd d;
    d.sprite = id;
    d.dst = {cx, cy, side, side};
    d.ui = true;
    return d;
  }
  // An opaque rectangle over the whole output (a loading window's backdrop), of opacity `a`.
  static DrawCmd Backdrop(float a = 1) {
    DrawCmd d;
    d.dst = {kW / 2.0f, kH / 2.0f, kW + 40.0f, kH + 40.0f};
    d.color = Color::Hex(0x1d2433, a);
    return d;
  }
  DrawCmd Text(const std::string& s, float cy) {
    texts.push_back(std::make_unique<std::string>(s));
    DrawCmd d;
    d.kind = DrawCmd::Text;
    d.ui = true;
    d.text = texts.back().get();
    d.fontPx = 24;
    d.dst = {kW / 2.0f, cy, 300, 40};
    d.color = Color::White();
    return d;
  }
  void PrepareAll(const std::vector<DrawCmd>& list, bool newScene = false) {
    draw().Prepare(list, camera, kW, kH, &list, newScene);
    for (int i = 0; i < 1000 && draw().Preparing(); ++i) draw().PrepareStep(0.01);
    ASSERT_FALSE(draw().Preparing());
  }
  void Render(const std::vector<DrawCmd>& list, int frames = 1) {
    for (int i = 0; i < frames; ++i) draw().Render(list, camera, kW, kH);
  }

  Engine engine;
  OffscreenFrame frame;
  Camera camera;
  std::vector<std::unique_ptr<std::string>> texts;
};

// A loading window over the scene it covers while the scene is built: a backdrop, a logo and a
// title over it; a banner drawn over everything stays on after the window has gone.
TEST_F(GiveBack, WhatACoverDrewGoesOnceTheCoverHasGone) {
  const SpriteId page = SquareSprite(), logo = DiscSprite();
  const SpriteId banner = Sprites::Add([] {
    SpriteDef d = *Sprites::Get(SquareSprite());
    d.name = "test_banner";
    return d;
  }());
  const DrawCmd scene = Sprite(page, kW / 2.0f, kH / 2.0f, 200);
  const DrawCmd logoCmd = Sprite(logo, kW / 2.0f, 300, 120);
  const DrawCmd bannerCmd = Sprite(banner, kW / 2.0f, 30, 60);
  const DrawCmd title = Text("Building the map", 200);
  const std::vector<DrawCmd> up{scene, Backdrop(), logoCmd, title, bannerCmd};
  PrepareAll(up);
  Render(up, 3);

  // While the window is up, what it drew stays even when it is not drawn a while.
  Render({scene, Backdrop(), bannerCmd}, static_cast<int>(DrawContext::kCoverKeepFrames) + 5);
  EXPECT_EQ(draw().CachedSpriteCount(logo), 1u);

  // Fading (its backdrop no longer opaque), it is drawn every frame and stays.
  const std::vector<DrawCmd> fading{scene, Backdrop(0.5f), logoCmd, title, bannerCmd};
  Render(fading, static_cast<int>(DrawContext::kCoverKeepFrames) + 5);
  EXPECT_EQ(draw().CachedSpriteCount(logo), 1u);

  // Hidden: a little later its logo is given back, prepared as it was; the scene it covered and
  // the banner still drawn stay, and so does its title (texts are bounded, and new texts in
  // play are drawn in the textures of those kept).
  const std::vector<DrawCmd> gone{scene, bannerCmd};
  Render(gone, static_cast<int>(DrawContext::kCoverKeepFrames));
  EXPECT_EQ(draw().CachedSpriteCount(logo), 1u) << "not at once";
  Render(gone, 2);
  EXPECT_EQ(draw().CachedSpriteCount(logo), 0u);
  EXPECT_EQ(draw().CachedSpriteCount(page), 1u);
  EXPECT_EQ(draw().CachedSpriteCount(banner), 1u);
  EXPECT_EQ(draw().CachedTextCount(), 1u);

  // Asked for again, the logo is made again.
  const uint64_t made = draw().RasterCount();
  draw().SetDeferRasters(false);
  Render({scene, logoCmd});
  EXPECT_EQ(draw().CachedSpriteCount(logo), 1u);
  EXPECT_EQ(draw().RasterCount(), made + 1);
}

// A screen standing still gives back at once what a cover drew once no cover is up.
TEST_F(GiveBack, AStillScreenGivesBackWhatACoverDrew) {
  const SpriteId page = SquareSprite(), logo = DiscSprite();
  const DrawCmd scene = Sprite(page, kW / 2.0f, kH / 2.0f, 200);
  const DrawCmd logoCmd = Sprite(logo, kW / 2.0f, 300, 120);
  const std::vector<DrawCmd> up{scene, Backdrop(), logoCmd};
  PrepareAll(up);
  Render(up, 2);
  draw().Trim();
  EXPECT_EQ(draw().CachedSpriteCount(logo), 1u) << "the cover is up";
  Render({scene});
  draw().Trim();
  EXPECT_EQ(draw().CachedSpriteCount(logo), 0u);
  EXPECT_EQ(draw().CachedSpriteCount(page), 1u);
}

// A new scene's preparation gives back at once the rasters the scene before it alone drew (its
// picture is not drawn again) and keeps what the new one shows too; preparing a running scene
// again keeps what it draws.
TEST_F(GiveBack, ANewSceneGivesBackWhatTheSceneBeforeItAloneDrew) {
  const SpriteId shared = SquareSprite(), old = DiscSprite();
  const DrawCmd sharedCmd = Sprite(shared, 100, 100, 80);
  const DrawCmd oldCmd = Sprite(old, 200, 300, 90);
  const DrawCmd oldText = Text("Level 7", 400);
  const std::vector<DrawCmd> before{sharedCmd, oldCmd, oldText};
  PrepareAll(before);
  Render(before);
  ASSERT_EQ(draw().CachedSpriteCount(old), 1u);
  ASSERT_EQ(draw().CachedTextCount(), 1u);

  // Prepared again in the same scene without the disc (a list that missed it): what the last
  // frame drew stays.
  PrepareAll({sharedCmd});
  EXPECT_EQ(draw().CachedSpriteCount(old), 1u);
  EXPECT_EQ(draw().CachedTextCount(), 1u);

  const uint64_t made = draw().RasterCount();
  const DrawCmd newText = Text("SCORE", 420);
  const std::vector<DrawCmd> next{sharedCmd, newText};
  draw().Prepare(next, camera, kW, kH, &next, true);
  EXPECT_EQ(draw().CachedSpriteCount(old), 0u) << "before anything of the new scene is made";
  EXPECT_EQ(draw().CachedSpriteCount(shared), 1u);
  // Texts stay (bounded): the next scene's new texts are drawn in their textures.
  EXPECT_EQ(draw().CachedTextCount(), 1u);
  for (int i = 0; i < 1000 && draw().Preparing(); ++i) draw().PrepareStep(0.01);
  Render(next);
  EXPECT_EQ(draw().RasterCount(), made + 1) << "only the new text is made";
}

}  // namespace
