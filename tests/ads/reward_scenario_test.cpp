// The pass button when no pass turn is left: the reward panel, a sandbox video, and the
// pass turns it earns, played through the headless backend as a player would.
#include <gtest/gtest.h>

#include <memory>

#include "ads/ads.h"
#include "ads/sandbox_networks.h"
#include "levelmap/level_map_manager.h"
#include "progress/texts.h"
#include "scenes/ads_objects.h"
#include "scenes/levels_scene.h"
#include "tests/game/game_fixture.h"
#include "ui/loading_win.h"

namespace {

using Zorvek::Ads;
using Zorvek::SandboxAdNetworks;

class RewardVideoScenario : public GameScene,
                            public ::testing::WithParamInterface<Ads::RewardAdsType> {
 protected:
  void SetUp() override {
    Zorvek::SandboxSettings s;
    s.lockstep = true;
    s.seed = 3;
    ads = std::make_unique<SandboxAdNetworks>(s);
    ads->Install();
    BuildAdsObjects();
    DataUtils::SetPassTurns(0);
    Start(Board5().Text());
    // Each network's route: AdMob reports Rewarded then Skipped, Unity Ads Rewarded alone.
    Ads::Instance()->rewardAdsType = GetParam();
    ASSERT_TRUE(h.RunUntil([] { return Ads::Instance()->CanShowRewardAds(); }, 300));
  }
  void ClickClose() {
    Rect r = ads->CloseButtonRect();
    h.Press({r.cx, r.cy});
    h.Frame();
    h.Release({r.cx, r.cy});
    h.Frames(2);
  }
  // Opens the reward panel from the pass button and starts the video.
  void WatchFromPassButton() {
    PanelReward* reward = Panels()->rewardPanel;
    Press(Hud()->btPass);
    ASSERT_TRUE(h.RunUntil([&] { return Shown(reward); }, 120));
    EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsInfo);
    ASSERT_TRUE(reward->btWatch->interactable);
    Press(reward->btWatch);
    ASSERT_NE(ads->FullScreen(), SandboxAdNetworks::Screen::None);
    EXPECT_TRUE(h.ShowsText("Test Ad"));
  }

  std::unique_ptr<SandboxAdNetworks> ads;
};

TEST_P(RewardVideoScenario, AVideoWatchedToTheEndAddsThreePassTurns) {
  WatchFromPassButton();
  h.Frames(5 * 60 + 10);  // the whole video
  ClickClose();
  EXPECT_EQ(ads->FullScreen(), SandboxAdNetworks::Screen::None);
  EXPECT_EQ(PassTurns(), 3);
  EXPECT_EQ(Hud()->txtPassTurn->text, "x3");
  EXPECT_EQ(Panels()->rewardPanel->txtInfo->text, Texts::RewardAdsCongrats);
  EXPECT_EQ(Ads::Instance()->RewardAdsCounter(), 9);
}

TEST_P(RewardVideoScenario, AVideoClosedEarlyGivesTheSkipTextAndNothing) {
  WatchFromPassButton();
  h.Frames(2 * 60);
  ClickClose();
  EXPECT_EQ(ads->FullScreen(), SandboxAdNetworks::Screen::None);
  EXPECT_EQ(PassTurns(), 0);
  EXPECT_EQ(Panels()->rewardPanel->txtInfo->text, Texts::RewardAdsSkipped);
}

// The back key that closes the video is the video's: the reward panel stays open with its
// message instead of closing under the same key.
TEST_P(RewardVideoScenario, TheBackKeyThatClosesTheVideoLeavesThePanelOpen) {
  WatchFromPassButton();
  h.Frames(5 * 60 + 10);
  h.KeyPress(Key::Escape);
  h.Frame();
  EXPECT_EQ(ads->FullScreen(), SandboxAdNetworks::Screen::None);
  h.RunSeconds(1);
  EXPECT_TRUE(Shown(Panels()->rewardPanel));
  EXPECT_EQ(Panels()->rewardPanel->txtInfo->text, Texts::RewardAdsCongrats);
  EXPECT_EQ(game->GameState(), GameManager::State::Pause);
  EXPECT_EQ(PassTurns(), 3);
}

// The same video from the level map's add button.
TEST(RewardVideoFromTheMap, AVideoWatchedToTheEndAddsThreePassTurns) {
  Headless h;
  LoadContent();
  RegisterLevelsScene();
  for (int i = 1; i <= 12; ++i) h.memoryResources().Set("Levels/" + std::to_string(i), "level");
  Zorvek::SandboxSettings s;
  s.lockstep = true;
  SandboxAdNetworks ads(s);
  ads.Install();
  BuildAdsObjects();
  DataUtils::SetPassTurns(2);
  h.engine().LoadSceneNow(kLevelsSceneName);
  ASSERT_TRUE(h.RunUntil([] { return Ads::Instance()->CanShowRewardAds(); }, 300));
  // The map is laid out behind the loading window, which then fades away.
  ASSERT_TRUE(h.RunUntil([] { return !LoadingWin::Instance()->node()->ActiveSelf(); }, 300));
  auto* manager = h.engine().Root()->GetComponentInChildren<LevelMapManager>();
  ASSERT_NE(manager, nullptr);
  PanelReward* reward = GUIMain::Instance()->rewardPanel;
  h.Click(manager->btAddPassTurns->node());
  h.RunSeconds(2);
  ASSERT_TRUE(reward->btWatch->interactable);
  h.Click(reward->btWatch->node());
  h.RunSeconds(0.5);
  ASSERT_NE(ads.FullScreen(), SandboxAdNetworks::Screen::None);
  EXPECT_EQ(ads.BannersShown(), 0);  // the map shows no banner
  h.Frames(5 * 60 + 10);
  Rect r = ads.CloseButtonRect();
  h.Press({r.cx, r.cy});
  h.Frame();
  h.Release({r.cx, r.cy});
  h.Frames(2);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 5);
  EXPECT_EQ(manager->txtPassTurns->text, "5");
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsCongrats);
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, RewardVideoScenario,
                         ::testing::Values(Ads::RewardAdsType::Admob, Ads::RewardAdsType::Unity),
                         [](const auto& info) {
                           return std::string(Ads::RewardAdsTypeName(info.param));
                         });

}  // namespace
