// Screenshots of the sandbox ads in the game scene: the banner strip below the game, an
// interstitial waiting for its close button and a rewarded video in its countdown. Set
// HEXFUSE_SHOT_DIR to keep the pictures there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "app/game_setup.h"
#include "backend/headless/headless.h"
#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "backend/sdl/sdl_offscreen.h"
#include "content/content.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "progress/texts.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_menu.h"
#include "ui/gui_main.h"
#include "ui/panels.h"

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
    float w, h;   // canvas units, as the ads draw them
    float inset;  // the part of each side left out: the rounded edge and the hexagon's ring
  };
  const Shape shapes[] = {{"ad_card", 980, 1580, 0.12f}, {"ad_card", 900, 960, 0.12f},
                          {"ad_pill", 560, 120, 0.3f},   {"ad_pill", 800, 36, 0.3f},
                          {"ad_badge", 230, 76, 0.3f},   {"ad_circle", 110, 110, 0.3f},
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

// The reward panel's messages all show at one type size: a long one wraps onto a second line
// rather than shrinking ("Can't show rewarded video now" was drawn at two thirds of the size of
// the others). Measured on the picture: the most common height from the top to the bottom of a
// column's ink in a line of text is the height of its small letters.
TEST(RewardPanelText, EveryMessageShowsAtOneSize) {
  const char* keep = std::getenv("HEXFUSE_SHOT_DIR");
  for (int width : {540, 1080}) {
    const int height = width * 16 / 9;
    Headless h(width, height);
    LoadContent();
    RegisterMenuScene();
    h.engine().RegisterScene("Game", [] {});
    h.engine().RegisterScene("Levels", [] {});
    h.engine().LoadSceneNow("Menu");
    h.RunSeconds(3);
    PanelReward* reward = GUIMain::Instance()->rewardPanel;
    reward->Show(true, nullptr, 0);
    h.RunSeconds(2);
    OffscreenFrame frame(width, height, "", false);
    ASSERT_TRUE(frame.ok());
    frame.Attach(h.engine());
    const Rect box = UiScreenRect(reward->txtInfo->node());
    struct Seen {
      const char* text;
      int lines, smallLetters;
    };
    std::vector<Seen> seen;
    for (const char* text :
         {Texts::RewardAdsInfo, Texts::RewardAdsCongrats, Texts::RewardAdsSkipped,
          Texts::RewardAdsFailed, Texts::RewardAdsNoVideo}) {
      reward->SetRewardInfo(text, false);
      h.Frame();
      frame.Prepare(h.engine());
      frame.Redraw(h.engine());
      if (keep && *keep)
        frame.SavePng(std::string(keep) + "/reward_text_" + std::to_string(width) + "_" +
                      std::to_string(seen.size()) + ".png");
      // Ink: pixels far darker or lighter than the panel behind the text.
      const int x0 = static_cast<int>(box.Left()), x1 = static_cast<int>(box.Right());
      const int y0 = height - static_cast<int>(box.Top()),
                y1 = height - static_cast<int>(box.Bottom());
      const uint32_t back = frame.Pixel(x0 + 1, y0 + 1);
      auto ink = [&](int x, int y) {
        uint32_t p = frame.Pixel(x, y);
        int d = 0;
        for (int shift : {0, 8, 16})
          d = std::max(d, std::abs(static_cast<int>((p >> shift) & 255) -
                                   static_cast<int>((back >> shift) & 255)));
        return d > 96;
      };
      // Lines: runs of rows with ink; in each, how far each column's ink reaches.
      std::vector<int> spans;
      int lines = 0;
      bool inLine = false;
      std::vector<int> lineRows;
      for (int y = y0; y <= y1 + 1; ++y) {
        bool any = false;
        for (int x = x0; x <= x1 && y <= y1; ++x) any = any || ink(x, y);
        if (any) {
          lineRows.push_back(y);
          inLine = true;
          continue;
        }
        if (!inLine) continue;
        inLine = false;
        ++lines;
        for (int x = x0; x <= x1; ++x) {
          int first = -1, last = -1;
          for (int row : lineRows)
            if (ink(x, row)) {
              if (first < 0) first = row;
              last = row;
            }
          if (first >= 0) spans.push_back(last - first + 1);
        }
        lineRows.clear();
      }
      ASSERT_FALSE(spans.empty()) << text;
      std::map<int, int> count;
      for (int r : spans) ++count[r];
      int mode = 0;
      for (auto [r, n] : count)
        if (n > count[mode]) mode = r;
      seen.push_back({text, lines, mode});
    }
    const int expected = seen[0].smallLetters;  // "Watch video and get / 3 swap turns"
    for (const Seen& s : seen) {
      EXPECT_NEAR(s.smallLetters, expected, std::max(1, expected / 15))
          << "\"" << s.text << "\" at " << width << " px wide";
      EXPECT_GE(s.lines, 2) << s.text;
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
