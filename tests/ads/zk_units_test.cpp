/*
 * The ad units are driven against fake networks, with a recording log to show which steps they
 * took. Initialize creates an ad and requests it, and the test then plays the network's part with
 * Answer, Watch or Close. A failed answer makes the unit ask again while its budget lasts, and
 * closing an ad makes it load the next. ZKAdmob sits above the units, passing on the test mode and
 * initialising those assigned to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "tests/ads/fake_networks.h"
#include "zklib/ads/zk_ads.h"
#include "zklib/helper/zk_log.h"

namespace {

using namespace ZKLib::Ads;

// Keeps what the units report: appended lines and replaced texts apart.
class RecordingLog : public ZKLib::Helper::ZKILog {
 public:
  void Log(const std::string& msg) override { replaced.push_back(msg); }
  void LogAppend(const std::string& msg) override { appended.push_back(msg); }
  // Searches both lists, so a test can count a message without knowing whether the unit appended
  // it or replaced the text.
  int Count(const std::string& msg) const {
    int n = 0;
    for (auto& m : appended) n += m == msg;
    for (auto& m : replaced) n += m == msg;
    return n;
  }
  std::vector<std::string> appended, replaced;
};

class ZKUnits : public ::testing::Test {
 protected:
  template <class T>
  T* Unit(const std::string& name, bool withLog = true) {
    // Without a log the unit has no logger at all, and it has to work that way too.
    T* unit = Node::Create(name)->AddComponent<T>();
    if (withLog) unit->SetLogger(&log);
    return unit;
  }

  fakes::FakeNetworks net;
  Headless h;
  RecordingLog log;
};

TEST_F(ZKUnits, TestModeUsesThePublishedTestIdentifiersWhateverIsConfigured) {
  auto* set = Node::Create("Set")->AddComponent<ZKAdmob>();
  // The configured identifiers differ from the test ones, so one that slipped through in test mode
  // would show. Test mode is the default here: nothing turns it on.
  set->androidAppId = "my-app";
  auto* banner = Unit<ZKAdmobBanner>("Banner");
  auto* inter = Unit<ZKAdmobInterstitial>("Inters");
  auto* video = Unit<ZKAdmobRewarded>("Video");
  for (ZKAdsUnit* u : {static_cast<ZKAdsUnit*>(banner), static_cast<ZKAdsUnit*>(inter),
                       static_cast<ZKAdsUnit*>(video)})
    u->androidAdId = "mine";
  set->banner = banner;
  set->interstitial = inter;
  set->rewarded = video;
  set->Initialize();
  EXPECT_EQ(net.admob.initializedWith, std::vector<std::string>{kTestAppId});
  EXPECT_EQ(net.admob.LastBanner()->unitId, kTestBannerId);
  EXPECT_EQ(net.admob.LastInterstitial()->unitId, kTestInterstitialId);
  EXPECT_EQ(net.admob.video.lastUnitId, kTestRewardedId);

  // The set hands the mode down to its units. The ads already made keep their identifiers, so a
  // second Initialize is needed to create ads with the configured ones.
  set->SetIsTest(false);
  EXPECT_FALSE(banner->IsTest());
  set->Initialize();
  EXPECT_EQ(net.admob.initializedWith.back(), "my-app");
  EXPECT_EQ(net.admob.LastBanner()->unitId, "mine");
  EXPECT_EQ(net.admob.video.lastUnitId, "mine");
}

TEST_F(ZKUnits, AnEmptyAppIdentifierInitialisesNoUnit) {
  auto* set = Node::Create("Set")->AddComponent<ZKAdmob>();
  set->SetLogger(&log);
  set->SetIsTest(false);
  set->banner = Unit<ZKAdmobBanner>("Banner");
  set->Initialize();
  EXPECT_EQ(log.appended, std::vector<std::string>{"#### appID is invalid!!! ####"});
  EXPECT_TRUE(net.admob.initializedWith.empty());
  // The identifier is checked before any unit is touched, so not even the banner is created.
  EXPECT_TRUE(net.admob.banners.empty());
}

TEST_F(ZKUnits, AFailingNetworkIsAskedAgainExactlyTryLoadAdTimesPerInitialize) {
  auto* inter = Unit<ZKAdmobInterstitial>("Inters");
  inter->tryLoadAd = 3;
  inter->Initialize();
  fakes::FakeInterstitial* ad = net.admob.LastInterstitial();
  // The first three failures each use one retry, which makes four loads with the original request.
  // The other seven load nothing, yet each still logs its attempt, hence ten log lines.
  for (int i = 0; i < 10; ++i) ad->Answer(false);
  EXPECT_EQ(ad->loads, 1 + 3);
  EXPECT_EQ(inter->TryLoadAdCount(), 0);
  EXPECT_EQ(log.Count("Inters: TryLoadAd"), 10);
  inter->Initialize();  // a fresh budget, on a new ad
  net.admob.LastInterstitial()->Answer(false);
  // One load from Initialize and one retry, which leaves 3 - 1 = 2.
  EXPECT_EQ(net.admob.LastInterstitial()->loads, 2);
  EXPECT_EQ(inter->TryLoadAdCount(), 2);
}

TEST_F(ZKUnits, ASuccessfulLoadDoesNotRestoreTheBudget) {
  auto* banner = Unit<ZKAdmobBanner>("Banner");
  banner->tryLoadAd = 2;
  banner->Initialize();
  net.admob.LastBanner()->Answer(false);
  net.admob.LastBanner()->Answer(true);
  // The failure took the budget from 2 to 1 and the success left it there. Only Initialize fills
  // it up again.
  EXPECT_EQ(banner->TryLoadAdCount(), 1);
  EXPECT_EQ(log.Count("Banner: OnAdLoaded"), 1);
}

TEST_F(ZKUnits, ShowingABannerThatWasNeverInitialisedCreatesAVisibleOne) {
  auto* banner = Unit<ZKAdmobBanner>("Banner");
  // With no banner to show, ShowAds initialises one itself, and the log below fixes that order.
  // The wish to be visible has to survive the creation, or the new banner would start hidden.
  banner->ShowAds();
  ASSERT_EQ(net.admob.banners.size(), 1u);
  EXPECT_TRUE(net.admob.LastBanner()->visible);
  EXPECT_EQ(net.admob.LastBanner()->loads, 1);
  EXPECT_EQ(log.appended, (std::vector<std::string>{"Banner: ShowAds", "Banner: Initialize",
                                                    "Banner: RequestAds"}));
  banner->HideAds();
  EXPECT_FALSE(net.admob.LastBanner()->visible);
  // Initialised while hidden, a banner starts hidden.
  auto* other = Unit<ZKAdmobBanner>("Other");
  other->Initialize();
  EXPECT_FALSE(net.admob.LastBanner()->visible);
}

TEST_F(ZKUnits, TheRewardedListenerHearsOneOutcomePerVideo) {
  auto* video = Unit<ZKAdmobRewarded>("Video");
  std::vector<ZKRewardAdsResult> heard;
  // The listener is set once and stays in place through both calls to Initialize.
  video->SetListener([&heard](ZKRewardAdsResult r) { heard.push_back(r); });
  video->Initialize();
  video->Initialize();  // attaching again must not double what is heard
  net.admob.video.Answer(true);
  video->ShowAds();
  EXPECT_EQ(net.admob.video.shows, 1);
  int loads = net.admob.video.loads;
  // Watched to the end, a video is heard as Rewarded alone, with no Skipped when it closes.
  net.admob.video.Watch(true);
  EXPECT_EQ(net.admob.video.loads, loads + 1);  // the next video loads at once
  net.admob.video.Answer(true);
  video->ShowAds();
  net.admob.video.Watch(false);
  // A failed load counts as an outcome as well, though no video was shown.
  net.admob.video.Answer(false);
  EXPECT_EQ(heard,
            (std::vector<ZKRewardAdsResult>{ZKRewardAdsResult::Rewarded, ZKRewardAdsResult::Skipped,
                                            ZKRewardAdsResult::Failed}));
  EXPECT_EQ(log.Count("Video: OnAdRewarded"), 1);
}

TEST_F(ZKUnits, InterstitialReloadsAfterCloseAndHideDropsIt) {
  auto* inter = Unit<ZKAdmobInterstitial>("Inters");
  inter->ShowAds();  // nothing yet: initialises
  // The fake network keeps the ad, so it can still be inspected after the unit has dropped it.
  fakes::FakeInterstitial* ad = net.admob.LastInterstitial();
  ASSERT_NE(ad, nullptr);
  inter->ShowAds();  // not loaded: asks again
  // One load from initialising and one from showing too early; the close below adds the third.
  EXPECT_EQ(ad->loads, 2);
  ad->Answer(true);
  inter->ShowAds();
  EXPECT_EQ(ad->shows, 1);
  ad->Close();
  EXPECT_EQ(ad->loads, 3);
  // The close is reported with Log, which replaces the text, so it is found in replaced and not in
  // appended.
  EXPECT_EQ(log.replaced.back(), "Inters: OnAdClosed");
  inter->HideAds();
  EXPECT_TRUE(ad->destroyed);
  EXPECT_EQ(inter->InterstitialAd(), nullptr);
}

TEST_F(ZKUnits, AnEmptyIdentifierWithoutALoggerIsPassedOnQuietly) {
  auto* banner = Unit<ZKAdmobBanner>("Banner", false);
  banner->SetIsTest(false);
  banner->Initialize();
  // The empty identifier does not stop the request: the network receives it as it is.
  EXPECT_EQ(net.admob.LastBanner()->unitId, "");
  EXPECT_TRUE(log.appended.empty());
  // With a logger the empty identifier is reported.
  banner->SetLogger(&log);
  banner->Initialize();
  EXPECT_EQ(log.Count("Banner: adUnitId is null or empty"), 1);
}

TEST_F(ZKUnits, UnityUnitsAndAbsentUnitsOnlyDoTheBaseSteps) {
  auto* unity = Unit<ZKUnityRewarded>("Unity");
  unity->Initialize();
  unity->ShowAds();
  // A retry logs its own line and then the request, and the fake networks see nothing of it.
  unity->TryRequestAd();
  EXPECT_EQ(log.appended, (std::vector<std::string>{"Unity: Initialize", "Unity: ShowAds",
                                                    "Unity: TryLoadAd", "Unity: RequestAds"}));
  // A Unity rewarded unit still answers Banner, so its type cannot be used to recognise it.
  EXPECT_EQ(unity->AdsType(), ZKAdsType::Banner);
  // No unit is assigned to this set, so each of these calls has to pass over a missing one.
  auto* set = Node::Create("Set")->AddComponent<ZKAds>();
  set->ShowBanner();
  set->ShowInterstitial();
  set->ShowRewarded();
  set->TryLoadInterstitial();
  EXPECT_TRUE(net.admob.banners.empty());
}

}  // namespace
