// Screenshots of the sandbox ads in the game scene: the banner strip below the game, an
// interstitial waiting for its close button and a rewarded video in its countdown. Set
// HEXFUSE_SHOT_DIR to keep the pictures there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ads/ads.h"
#include "app/game_setup.h"
#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "platform/engine.h"
#include "platform/log.h"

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
