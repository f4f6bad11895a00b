// Screenshots of the sandbox ads in the game scene: the banner strip below the game, an
// interstitial waiting for its close button and a rewarded video in its countdown. Set
// HEXFUSE_SHOT_DIR to keep the pictures there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ads/ads.h"
#include "app/game_setup.h"
#include "backend/headless/headless.h"
#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "backend/sdl/sdl_offscreen.h"
#include "content/content.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "scenes/ui_kit.h"

namespace fs = std::filesystem;

namespace {

using Zorvek::Ads;

struct Rgb {
  int r, g, b;
  bool Near(unsigned hex, int tolerance = 12) const {
    return std::abs(r - static_cast<int>((hex >> 16) & 255)) <= tolerance &&
           std::abs(g - static_cast<int>((hex >> 8) & 255)) <= tolerance &&
           std::abs(b - static_cast<int>(hex & 255)) <= tolerance;
  }
};

class AdsShot : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* keep = std::getenv("HEXFUSE_SHOT_DIR");
    keep_ = keep && *keep;
    dir_ = keep_
               ? fs::path(keep)
               : fs::temp_directory_path() /
                     ("hexfuse_ads_shot_" + std::to_string(::getpid()) + "_" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
    fs::remove_all(dir_ / "data");
  }
  void TearDown() override {
    if (!keep_) fs::remove_all(dir_);
  }

  // Plays level 1 with the sandbox ads for `frames` frames; `script` runs after each frame.
  void Shoot(const std::string& png, int frames, const std::function<void(uint64_t)>& script) {
    SdlConfig c;
    c.headless = true;
    c.width = 540;
    c.height = 960;
    c.frames = frames;
    c.screenshot = (dir_ / png).string();
    c.dataDir = (dir_ / "data").string();
    c.assetsDir = HEXFUSE_SOURCE_ASSETS;
    GameOptions options;
    options.level = 1;
    options.scene = "Game";
    options.seed = 7;
    options.headless = true;
    GameSession session(options);
    int code = RunSdl(
        c, [&] { session.Boot(); },
        [&] {
          script(Engine::Get().frameCount);
          return false;
        });
    ASSERT_EQ(code, 0);
    std::string error;
    ASSERT_TRUE(LoadImagePixels(c.screenshot, shot_, &error)) << error;
  }
  // Colour at a point of the 1080 x 1920 canvas (origin at its centre, y up).
  Rgb AtCanvas(float x, float y) const {
    float s = shot_.width / 1080.f;
    int px = static_cast<int>(shot_.width / 2.f + x * s);
    int py = static_cast<int>(shot_.height / 2.f - y * s);
    uint32_t p = shot_.At(px, py);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
  }

  fs::path dir_;
  bool keep_ = false;
  ImagePixels shot_;
};

constexpr unsigned kBadge = 0xffd95a;

TEST_F(AdsShot, BannerSitsBelowTheGame) {
  Shoot("banner.png", 200, [](uint64_t) {});
  // The "Test Ad" badge at the left of the strip at the bottom of the canvas.
  EXPECT_TRUE(AtCanvas(-540 + 40, -960 + 65).Near(kBadge));
  // The swap button sits above the strip.
  EXPECT_FALSE(AtCanvas(400, -960 + 65).Near(0xf59e3a, 30));
}

TEST_F(AdsShot, InterstitialWaitsForItsCloseButton) {
  Shoot("interstitial.png", 200 + 60, [](uint64_t frame) {
    if (frame == 200)
      if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Admob);
  });
  EXPECT_TRUE(AtCanvas(-330 + 90, 700).Near(kBadge));    // "Test Ad"
  EXPECT_TRUE(AtCanvas(-480, -900).Near(0x0b0f18, 20));  // the game is dimmed behind it
}

TEST_F(AdsShot, RewardedVideoCountsDown) {
  Shoot("rewarded.png", 200 + 120, [](uint64_t frame) {
    if (frame == 200)
      if (Ads* ads = Ads::Instance()) ads->_ShowAdmobRewardedAds();
  });
  EXPECT_TRUE(AtCanvas(-330 + 90, 700).Near(kBadge));
  // Two seconds of five: the bar is filled on its left and empty on its right.
  EXPECT_FALSE(AtCanvas(-350, -630).Near(0xd5d9e2, 6));
  EXPECT_TRUE(AtCanvas(300, -630).Near(0xd5d9e2, 6));
}

TEST_F(AdsShot, UnityVideoShowsItsNetworkAndCountsDown) {
  Shoot("unity_video.png", 200 + 90, [](uint64_t frame) {
    if (frame == 200)
      if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Unity);
  });
  EXPECT_TRUE(AtCanvas(-330 + 90, 700).Near(kBadge));
  EXPECT_TRUE(AtCanvas(300, -630).Near(0xd5d9e2, 6));  // the video has most of its way to go
}

// The shapes the full-screen ads are drawn from, at the sizes the ads draw them: inside its
// edge each is one flat colour along every row (the hexagon's shading runs top to bottom). The
// triangles a shape is filled with must meet without a gap: a missed pixel along a join shows
// as a dotted diagonal line, blown up into blocks where the middle of a card is stretched.
TEST(AdArt, ShapesAreFlatInsideWithNoLineWhereTheirTrianglesMeet) {
  struct Shape {
    const char* sprite;
    float w, h;     // canvas units, as the ads draw them
    float inset;    // the part of each side left out: the rounded edge and the hexagon's ring
  };
  const Shape shapes[] = {
      {"ad_card", 980, 1580, 0.12f}, {"ad_card", 900, 960, 0.12f}, {"ad_pill", 560, 120, 0.3f},
      {"ad_pill", 800, 36, 0.3f},    {"ad_badge", 230, 76, 0.3f},   {"ad_circle", 110, 110, 0.3f},
      {"ad_hex", 170, 148, 0.3f}};
  for (int width : {540, 1080}) {
    const int height = width * 16 / 9;
    Headless h(width, height);
    LoadContent();
    OffscreenFrame frame(width, height, "", false);
    ASSERT_TRUE(frame.ok());
    frame.Attach(h.engine());
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(shape.sprite) + " " + std::to_string(static_cast<int>(shape.w)) +
                   "x" + std::to_string(static_cast<int>(shape.h)) + " at " +
                   std::to_string(width) + " px");
      Node* canvas = ui_kit::MakeCanvas("Shapes", 0);
      ui_kit::MakeImage("Shape", canvas, shape.sprite, {0, 0}, {shape.w, shape.h},
                        Color::Hex(0x3d5a98));
      h.Frame();
      frame.Prepare(h.engine());
      frame.Redraw(h.engine());
      const float scale = static_cast<float>(width) / 1080;
      const int halfW = static_cast<int>(shape.w * scale * (0.5f - shape.inset));
      const int halfH = static_cast<int>(shape.h * scale * (0.5f - shape.inset));
      const int cx = width / 2, cy = height / 2;
      // The most a pixel differs from the first of its row, in any channel: a level for the
      // rounding of the hexagon's shading, many more for a missed pixel.
      int worst = 0;
      for (int y = cy - halfH; y <= cy + halfH; ++y) {
        const uint32_t first = frame.Pixel(cx - halfW, y);
        for (int x = cx - halfW; x <= cx + halfW; ++x) {
          const uint32_t p = frame.Pixel(x, y);
          for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 255) -
                                             static_cast<int>((first >> shift) & 255)));
        }
      }
      EXPECT_LE(worst, 1);
      Destroy(canvas);
      h.Frame();
    }
  }
}

}  // namespace

namespace {

// The built-in player closes a full-screen ad once it may and plays on to its result.
TEST(AdsAutoplay, TheBuiltInPlayerGetsPastAnInterstitial) {
  fs::path dir = fs::temp_directory_path() / ("hexfuse_ads_autoplay_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  SdlConfig c;
  c.headless = true;
  c.frames = 60 * 60 * 20;
  c.dataDir = (dir / "data").string();
  c.assetsDir = HEXFUSE_SOURCE_ASSETS;
  GameOptions options;
  options.level = 1;
  options.scene = "Game";
  options.autoplay = true;
  options.seed = 5;
  options.headless = true;
  GameSession session(options);
  MemoryLogSink log;
  int code = RunSdl(
      c, [&] { session.Boot(); },
      [&] {
        if (Engine::Get().frameCount == 300)
          if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Admob);
        return session.Done();
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(log.Contains("Showing ...AdMob"));
  EXPECT_TRUE(log.Contains("OnApplicationPause"));  // the game was held behind it
  EXPECT_TRUE(session.Done());
  EXPECT_EQ(session.ExitCode(), 0);
  fs::remove_all(dir);
}

}  // namespace
