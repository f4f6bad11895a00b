/*
 * Runs the sandbox ad networks inside a headless engine and checks when loads are answered, what a
 * full-screen ad does to the game, and which events its closing brings. A case first calls Make,
 * because net is null until then, then requests an ad and steps the frames of h until the answer
 * or countdown is due. Handlers write to locals of the case, which are compared afterwards. The
 * fixture's cases run with and without a network thread, and the last test compares the two modes
 * frame by frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ads/ad_networks.h"
#include "ads/sandbox_networks.h"
#include "backend/headless/headless.h"
#include "platform/main_thread.h"

namespace {

using namespace Zorvek;
using Screen = SandboxAdNetworks::Screen;

// Every case with the network on a thread of its own (in lockstep) and on the frame loop (no
// threads, as in the browser).
class Sandbox : public ::testing::TestWithParam<bool> {
 protected:
  // A second call replaces the networks, so references taken from net before it must be fetched
  // again.
  void Make(SandboxFill fill) {
    SandboxSettings s;
    s.fill = fill;
    s.lockstep = true;
    s.networkThread = GetParam();
    s.seed = 42;
    net = std::make_unique<SandboxAdNetworks>(s);
  }
  Vec2 Centre(Rect r) const { return {r.cx, r.cy}; }
  void ClickClose() {
    // Press and release fall in separate frames, and the rectangle is asked for again after the
    // first.
    h.Press(Centre(net->CloseButtonRect()));
    h.Frame();
    h.Release(Centre(net->CloseButtonRect()));
    h.Frame();
  }
  // Loads an interstitial and runs until the network has answered.
  std::shared_ptr<AdmobInterstitial> Loaded(bool* failed = nullptr) {
    auto ad = net->Admob().CreateInterstitial("unit-1");
    bool answered = false;
    ad->OnAdLoaded.Add([&answered] { answered = true; });
    ad->OnAdFailedToLoad.Add([&answered, failed](const std::string&) {
      answered = true;
      if (failed) *failed = true;
    });
    ad->LoadAd({});
    // Running out of the limit is not reported here, so a case that needs a loaded ad checks
    // IsLoaded itself.
    h.RunUntil([&answered] { return answered; }, 120);
    return ad;
  }

  // Declared before net so that it is destroyed after it: the engine outlives the networks.
  Headless h;
  std::unique_ptr<SandboxAdNetworks> net;
};

TEST_P(Sandbox, AnswersComeAfterTheLatencyFromTheNetworkThreadToTheFrameLoop) {
  Make(SandboxFill::Fill);
  auto ad = net->Admob().CreateInterstitial("unit-1");
  std::thread::id answeredOn;
  double answeredAt = -1;
  ad->OnAdLoaded.Add([&] {
    answeredOn = std::this_thread::get_id();
    answeredAt = h.engine().time;
  });
  ad->LoadAd({});
  // The latency lies between 0.3 and 0.8 seconds: 0.25 is just short of the earliest answer, and
  // 0.25 + 0.6 = 0.85 just past the latest.
  h.RunSeconds(0.25);
  EXPECT_FALSE(ad->IsLoaded());
  h.RunSeconds(0.6);
  EXPECT_TRUE(ad->IsLoaded());
  // Even when the network has its own thread, the handler must run on the one that steps the
  // frames.
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  // No frame runs before LoadAd, so the engine clock itself serves as the latency. The initial -1
  // fails here if the handler never ran.
  EXPECT_GE(answeredAt, 0.3 - 1e-3);
  EXPECT_LE(answeredAt, 0.8 + 0.05);
}

// A window sleeps while nothing is due: the sandbox is due when its network answers, and every
// frame while a full-screen ad counts down.
TEST_P(Sandbox, DueWhenTheNetworkAnswersAndWhileAFullScreenAdShows) {
  Make(SandboxFill::Fill);
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), Component::kNotDue);
  auto ad = net->Admob().CreateInterstitial("unit-1");
  bool answered = false;
  ad->OnAdLoaded.Add([&answered] { answered = true; });
  ad->LoadAd({});
  double due = h.engine().DueIn();
  EXPECT_GE(due, 0.3 - 1e-6);
  EXPECT_LE(due, 0.8 + 1e-6);
  // Frames (of at most a quarter of a second, as a sleeping window runs) that end just short of
  // it bring nothing; the one that reaches it, the answer.
  while (due > 0.0101) {
    // With 0.5 due, the steps are 0.25 and 0.24, leaving 0.01. The loop's limit of 0.0101 allows
    // for rounding, so that remainder ends it.
    h.step = static_cast<float>(std::min(due - 0.01, 0.25));
    h.Frame();
    EXPECT_FALSE(answered);
    due = h.engine().DueIn();
  }
  EXPECT_NEAR(h.engine().DueIn(), 0.01, 1e-4);
  h.step = 0.011f;
  h.Frame();
  EXPECT_TRUE(answered);
  EXPECT_EQ(h.engine().DueIn(), Component::kNotDue);
  // Back to sixty frames a second, after the odd steps above.
  h.step = 1.0f / 60;

  ad->Show();
  h.Frame();
  ASSERT_EQ(net->FullScreen(), Screen::Interstitial);
  EXPECT_EQ(h.engine().DueIn(), 0);
}

TEST_P(Sandbox, NoFillNeverLoadsAndUnityAdsIsNeverReady) {
  Make(SandboxFill::NoFill);
  bool failed = false;
  auto ad = Loaded(&failed);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(ad->IsLoaded());
  net->Unity().Initialize("game", true);
  h.RunSeconds(8);
  // Being initialized shows that the missing video below comes from the fill and not from a start
  // still under way.
  EXPECT_TRUE(net->Unity().IsInitialized());
  EXPECT_FALSE(net->Unity().IsReady("rewardedVideo"));
  EXPECT_FALSE(net->Unity().IsReady());
}

TEST_P(Sandbox, FlakyFailsAboutHalfTheLoads) {
  Make(SandboxFill::Flaky);
  int failures = 0;
  for (int i = 0; i < 40; ++i) {
    bool failed = false;
    Loaded(&failed);
    failures += failed;
  }
  // Accepts 9 to 31 failures of 40, a wide band around 20.
  EXPECT_GT(failures, 8);
  EXPECT_LT(failures, 32);
}

TEST_P(Sandbox, AnInterstitialHoldsTheGameAndClosesOnlyAfterItsWait) {
  Make(SandboxFill::Fill);
  auto ad = Loaded();
  ASSERT_TRUE(ad->IsLoaded());
  int opened = 0, closed = 0;
  ad->OnAdOpening.Add([&opened] { ++opened; });
  ad->OnAdClosed.Add([&closed] { ++closed; });
  ad->Show();
  EXPECT_EQ(opened, 0);  // events come at the start of a frame
  h.Frame();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(net->FullScreen(), Screen::Interstitial);
  EXPECT_EQ(net->ShownUnitId(), "unit-1");
  EXPECT_TRUE(h.ShowsText("Test Ad"));
  EXPECT_TRUE(h.ShowsText("Ad unit unit-1"));
  double gameTime = h.engine().time;
  ClickClose();  // too early
  h.KeyPress(Key::Escape);
  // Only about a second of the ad has passed after these frames; the 180 further down take it
  // beyond its wait.
  h.Frames(60);
  EXPECT_EQ(net->FullScreen(), Screen::Interstitial);
  EXPECT_FALSE(net->CanClose());
  EXPECT_EQ(h.engine().time, gameTime);  // the game stands still behind it
  h.Frames(3 * 60);
  ASSERT_TRUE(net->CanClose());
  ClickClose();
  EXPECT_EQ(net->FullScreen(), Screen::None);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(ad->IsLoaded());  // shown once
  h.Frame();
  EXPECT_GT(h.engine().time, gameTime);
}

TEST_P(Sandbox, ARewardedVideoRewardsAtTheEndOfItsCountdown) {
  for (bool toTheEnd : {true, false}) {
    SCOPED_TRACE(toTheEnd ? "watched" : "closed early");
    Make(SandboxFill::Fill);
    // Fetched after Make in each pass, so the handlers of the first pass are not on the second's
    // video.
    AdmobRewardedVideo& video = net->Admob().RewardedVideo();
    std::vector<std::string> events;
    video.OnAdRewarded.Add([&events](const std::string&, double) { events.push_back("reward"); });
    video.OnAdClosed.Add([&events] { events.push_back("closed"); });
    video.LoadAd({}, "reward-unit");
    h.RunUntil([&video] { return video.IsLoaded(); }, 120);
    video.Show();
    // At 60 frames a second, 305 frames run just past a five-second video, while 60 stop after one
    // second.
    h.Frames(toTheEnd ? 5 * 60 + 5 : 60);
    EXPECT_EQ(net->FullScreen(), Screen::RewardedVideo);
    EXPECT_TRUE(net->CanClose());  // closable at once: closing early is a skip
    ClickClose();
    std::vector<std::string> expect = {"closed"};
    // The order matters too: the reward must come before the close.
    if (toTheEnd) expect.insert(expect.begin(), "reward");
    EXPECT_EQ(events, expect);
  }
}

TEST_P(Sandbox, UnityVideosReportFinishedOrSkippedAndReload) {
  Make(SandboxFill::Fill);
  UnityAdsService& unity = net->Unity();
  unity.Initialize("game", false);
  h.RunUntil([&unity] { return unity.IsReady("rewardedVideo"); }, 180);
  std::vector<ShowResult> results;
  unity.Show("rewardedVideo", [&results](ShowResult r) { results.push_back(r); });
  EXPECT_FALSE(unity.IsReady("rewardedVideo"));
  h.Frames(30);
  ClickClose();
  // Ready again without another Initialize or load call: the service reloads by itself after a
  // video closes.
  h.RunUntil([&unity] { return unity.IsReady("rewardedVideo"); }, 180);
  unity.Show("rewardedVideo", [&results](ShowResult r) { results.push_back(r); });
  h.Frames(5 * 60 + 5);
  ClickClose();
  EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Skipped, ShowResult::Finished}));
}

TEST_P(Sandbox, BannersShowOnlyOnceLoadedAndWhileShown) {
  Make(SandboxFill::Fill);
  auto banner = net->Admob().CreateBanner("banner-unit", AdSize::SmartBanner, AdPosition::Bottom);
  banner->Show();
  EXPECT_EQ(net->BannersShown(), 0);
  // Show was called before the load and is not repeated, so the banner must remember it.
  banner->LoadAd({});
  h.RunSeconds(1);
  EXPECT_EQ(net->BannersShown(), 1);
  EXPECT_TRUE(h.ShowsText("banner-unit"));
  Rect strip = net->BannerRect();
  EXPECT_NEAR(strip.cy - strip.h / 2, 0, 1);  // at the bottom of the screen
  EXPECT_NEAR(strip.h, kSmartBannerHeight, 1);
  banner->Hide();
  EXPECT_EQ(net->BannersShown(), 0);
  // Shown again first, so that the zero below is the work of Destroy and not of the earlier Hide.
  banner->Show();
  banner->Destroy();
  EXPECT_EQ(net->BannersShown(), 0);
}

TEST_P(Sandbox, AnAdThatGoesAwayWhileLoadingIsAnsweredSafely) {
  Make(SandboxFill::Fill);
  int answers = 0;
  {
    auto ad = net->Admob().CreateInterstitial("gone");
    ad->OnAdLoaded.Add([&answers] { ++answers; });
    ad->LoadAd({});
  }
  // Longer than the longest latency, so the answer falls due after the block has let go of the ad.
  h.RunSeconds(1);
  EXPECT_EQ(answers, 0);
  // The late answer must not stay queued for the main thread either.
  EXPECT_EQ(MainThread::PendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Network, Sandbox, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "OnAThread" : "OnTheFrameLoop";
                         });

// The frame loop answers in the very frames that a network thread in lockstep does.
TEST(SandboxWithoutThreads, AnswersInTheFramesOfALockstepThread) {
  auto run = [](bool thread) {
    Headless h;
    SandboxSettings s;
    s.fill = SandboxFill::Flaky;
    s.lockstep = true;
    s.networkThread = thread;
    s.seed = 7;
    SandboxAdNetworks net(s);
    std::vector<std::string> events;
    // Keeps the ads alive until their answers; a dropped ad would report nothing.
    std::vector<std::shared_ptr<AdmobInterstitial>> ads;
    for (int i = 0; i < 6; ++i) {
      auto ad = net.Admob().CreateInterstitial("unit-" + std::to_string(i));
      ad->OnAdLoaded.Add([&events, &h, i] {
        // The frame number is part of the text, so an answer even one frame off makes the lists
        // differ.
        events.push_back(std::to_string(h.engine().frameCount) + " loaded " + std::to_string(i));
      });
      ad->OnAdFailedToLoad.Add([&events, &h, i](const std::string&) {
        events.push_back(std::to_string(h.engine().frameCount) + " failed " + std::to_string(i));
      });
      ad->LoadAd({});
      ads.push_back(ad);
      // Seven frames are about 0.12 seconds, less than the shortest latency, so several loads are
      // in flight together.
      h.Frames(7);
    }
    h.RunSeconds(2);
    return events;
  };
  std::vector<std::string> onThread = run(true);
  // Without this count, two empty lists would pass as equal.
  EXPECT_EQ(onThread.size(), 6u);
  EXPECT_EQ(run(false), onThread);
}

}  // namespace
