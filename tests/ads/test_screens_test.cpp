/*
 * The ad test screens run here on a headless engine against fake networks, with their buttons
 * pressed by calling the click methods directly. Each test makes the Ads facade before it loads a
 * screen, and DontDestroyOnLoad keeps that facade across scene changes. The fakes offer an ad or
 * report a result only when the test says so, and delays pass only as the test runs frames.
 * Results are read from the screen's info text, the log and the stored preferences.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ads/ads.h"
#include "ads/test_ads.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "scenes/ads_scenes.h"
#include "tests/ads/fake_networks.h"
#include "ui/button_x.h"

namespace {

using Zorvek::Ads;
using Zorvek::ShowResult;
using Zorvek::TestAds;
using Zorvek::TestAds2;

class AdsTestScreens : public ::testing::Test {
 protected:
  AdsTestScreens() {
    LoadContent();
    RegisterAdsScenes();
    // An empty scene, for leaving a test screen: it has no info text.
    h.engine().RegisterScene("Elsewhere", [] {});
  }
  Ads* MakeAds(int limit = 5) {
    Node* n = Node::Create("Ads");
    // The node stays inactive until the fields are filled in, so that Ads starts up with this
    // limit and provider choice instead of its defaults.
    n->SetActive(false);
    Ads* ads = n->AddComponent<Ads>();
    ads->UnityID_Android = "game";
    ads->limitRewardAds = limit;
    ads->rewardAdsType = Ads::RewardAdsType::AdmobAndUnity;
    n->SetActive(true);
    DontDestroyOnLoad(n);
    return ads;
  }
  // Looked up on each call, because loading a scene replaces the text; a kept pointer would go
  // stale.
  Text* Info() const {
    Node* n = Engine::Get().Root()->FindChild("TestAdsUI/Info");
    return n ? n->GetComponent<Text>() : nullptr;
  }

  // Declared before the engine, so the fakes outlive the nodes that use them.
  fakes::FakeNetworks net;
  Headless h;
};

TEST_F(AdsTestScreens, TwoRandomShowsWithinFiveSecondsBothUseTheProviderDrawnLast) {
  Ads* ads = MakeAds();
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  net.unity.ready["video"] = true;
  net.admob.LastInterstitial()->Answer(true);
  TestAds* test = TestAds::Instance();
  ASSERT_NE(test, nullptr);
  test->bt_ShowAds_clicked();
  EXPECT_EQ(Info()->text, "Wait for 5s");
  // The first show is due at 5 seconds and the second, pressed a second later, at 6. The provider
  // is read after the second press, since that draw decides both.
  h.RunSeconds(1);
  test->bt_ShowAds_clicked();
  Ads::AdsType last = ads->CurrentAdsType();
  // Now at 5.5 seconds: the first show has happened and the second has not. The AdMob slots are
  // refilled in between, as the first show may have used up an ad.
  h.RunSeconds(4.5);
  for (auto& i : net.admob.interstitials)
    if (!i->destroyed) i->loaded = true;  // every AdMob slot has an ad
  h.RunSeconds(1.0);
  int admob = net.admob.InterstitialShows();
  int unity = static_cast<int>(net.unity.shown.size());
  EXPECT_EQ(admob + unity, 2);
  // Two shows on the network drawn last, so none on the other.
  EXPECT_EQ(last == Ads::AdsType::Unity ? unity : admob, 2);
}

TEST_F(AdsTestScreens, TheInfoTextShowsTheFacadesDiagnosticsAfterTwoSeconds) {
  // A limit other than the default 5, so the text must come from the configured value.
  MakeAds(4);
  h.engine().LoadSceneNow("TestAds");
  // The checks fall at 1.5 and 2.5 seconds, on either side of the two-second delay.
  h.RunSeconds(1.5);
  EXPECT_EQ(Info()->text, "");
  h.RunSeconds(1);
  EXPECT_EQ(Info()->text, "limitRewardVideo : 4\nrewardVideoCounter : 4");
}

TEST_F(AdsTestScreens, TheUnityRewardButtonReportsOnTheScreenNotThroughTheRewardEvent) {
  Ads* ads = MakeAds();
  int events = 0;
  ads->AddRewardAdsHandler([&events](Ads::RewardAdsResult, Ads::RewardAdsType) { ++events; });
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  net.unity.ready["rewardedVideo"] = true;
  // The message and the result's name are joined without a space, and the expected texts keep
  // that.
  const std::pair<ShowResult, std::string> cases[] = {
      {ShowResult::Finished, "The ad was successfully shown.Finished"},
      {ShowResult::Skipped, "The ad was skipped before reaching the end.Skipped"},
      {ShowResult::Failed, "The ad failed to be shown.Failed"},
  };
  for (auto& [result, text] : cases) {
    TestAds::Instance()->btGetReward_clicked();
    net.unity.Finish(result);
    EXPECT_EQ(Info()->text, text);
  }
  EXPECT_TRUE(h.log.Contains(LogLevel::Error, "The ad failed to be shown."));
  EXPECT_EQ(events, 0);
}

TEST_F(AdsTestScreens, ClearingThePreferencesRefillsTheAllowanceAtTheNextStart) {
  // With the date held still, a new day cannot be what refills the allowance.
  h.system.fixedDate = true;
  Ads* ads = MakeAds(3);
  net.unity.ready["rewardedVideo"] = true;
  ads->ShowUnityRewardedAd();
  // One of the three shows is spent and stored, so the 3 at the end can only come from a refill.
  EXPECT_EQ(h.prefs().GetInt("REWARD_COUNTER"), 2);
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  TestAds::Instance()->btPlayrefClear_clicked();
  EXPECT_FALSE(h.prefs().HasKey("REWARD_COUNTER"));
  EXPECT_FALSE(h.prefs().HasKey("YEAR"));
  // The next start of the app.
  Destroy(ads->node());
  // Lets the destruction take effect before a second Ads is made.
  h.Frame();
  EXPECT_EQ(MakeAds(3)->RewardAdsCounter(), 3);
}

TEST_F(AdsTestScreens, TheMissingChartboostSceneIsAnErrorAndNothingChanges) {
  MakeAds();
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  TestAds::Instance()->bt_TestChartBoost_clicked();
  h.Frames(2);
  EXPECT_TRUE(h.log.Contains(
      LogLevel::Error, "Scene 'ChartboostExample' couldn't be loaded: it is not in the game"));
  EXPECT_EQ(h.engine().ActiveScene(), "TestAds");
  EXPECT_NE(Info(), nullptr);
}

TEST_F(AdsTestScreens, AFirstTestAdsStaysAndWritesOnTheNextScreensText) {
  MakeAds();
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  TestAds* first = TestAds::Instance();
  // The first TestAds outlives its scene, so its buttons can be called where there is no info
  // text.
  h.engine().LoadSceneNow("Elsewhere");
  first->bt_MoreApps_clicked();  // no text on this screen: nothing to write on
  h.engine().LoadSceneNow("TestAds");
  h.Frame();
  EXPECT_EQ(TestAds::Instance(), first);
  first->bt_MoreApps_clicked();
  // It writes on the text of the newly loaded screen, so it does not hold on to the one it first
  // found.
  EXPECT_EQ(Info()->text, "Wait for 5s");
}

TEST_F(AdsTestScreens, RewardButtonsKeepTheStateSetFiveSecondsAfterTheScreenOpened) {
  Ads* ads = MakeAds();
  int before = 0;
  ads->AddRewardAdsHandler([&before](Ads::RewardAdsResult, Ads::RewardAdsType) { ++before; });
  h.engine().LoadSceneNow("TestAds2");
  h.Frame();
  EXPECT_TRUE(ads->HasRewardAdsHandler());
  auto* test = Engine::Get().Root()->FindChild("TestAds2")->GetComponent<TestAds2>();
  // Nothing is loaded at the five-second mark, so the buttons go off. The ads that arrive below
  // come too late: the state is not looked at again.
  h.RunSeconds(5.1);
  EXPECT_FALSE(test->btUnity->interactable);
  EXPECT_FALSE(test->btAdmob->interactable);
  EXPECT_FALSE(test->btUnityAndAdmob->interactable);
  net.unity.ready["rewardedVideo"] = true;
  net.admob.video.Answer(true);
  h.RunSeconds(6);
  EXPECT_FALSE(test->btUnity->interactable);
  EXPECT_FALSE(test->btUnityAndAdmob->interactable);
  // Its own handler replaced the earlier one and logs each result by name.
  test->btUnityRewardAds_clicked();
  // The click method was called directly, so the disabled button did not stop it.
  net.unity.Finish(ShowResult::Skipped);
  EXPECT_EQ(before, 0);
  EXPECT_TRUE(h.log.Contains("Skipped"));
}

}  // namespace
