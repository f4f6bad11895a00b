/*
 * Checks the pacing component that stands in front of the ads facade and lets a call through only
 * once its limit in seconds has passed. Both are built on inactive nodes so that their limits are
 * set before they wake. The tests then advance the engine's time and read the log, the timer and
 * the fake networks.
 */
#include "ads/my_ads.h"

#include <gtest/gtest.h>

#include <vector>

#include "ads/ads.h"
#include "backend/headless/headless.h"
#include "tests/ads/fake_networks.h"

namespace {

using Zorvek::Ads;
using Zorvek::MyAds;

class AdPacing : public ::testing::Test {
 protected:
  AdPacing() { h.step = 0.25f; }
  Ads* MakeAds(int every) {
    Node* n = Node::Create("Ads");
    n->SetActive(false);
    Ads* ads = n->AddComponent<Ads>();
    ads->adsEvery = every;
    n->SetActive(true);
    return ads;
  }
  MyAds* MakePacing(int limit) {
    Node* n = Node::Create("MyAds");
    n->SetActive(false);
    MyAds* pacing = n->AddComponent<MyAds>();
    pacing->adsLimitTime = limit;
    n->SetActive(true);
    return pacing;
  }

  // Declared before the engine, so it is destroyed after it.
  fakes::FakeNetworks net;
  Headless h;
};

TEST_F(AdPacing, CallsAreRefusedUntilTheLimitHasPassedAndTheSecondOfTwoIsRefused) {
  MakeAds(3);
  MyAds* pacing = MakePacing(120);
  h.RunSeconds(119.5);
  pacing->ShowAds();
  EXPECT_EQ(h.log.Count("Not this time"), 1);
  EXPECT_FALSE(h.log.Contains("adsCount : 0"));
  // This brings the time to 120.5 seconds, past the limit of 120. The first call passes and resets
  // the timer, so the second is refused and the facade counts one opportunity.
  h.RunSeconds(1);
  pacing->ShowAds();  // as at game over: the controller, then the game-over panel
  pacing->ShowAds();
  EXPECT_EQ(h.log.Count("Show Ads now"), 1);
  EXPECT_EQ(h.log.Count("adsCount : 0"), 1);
  EXPECT_EQ(h.log.Count("Not this time"), 2);
  EXPECT_EQ(pacing->Timer(), 0);
}

TEST_F(AdPacing, InterstitialsAreAtLeastLimitTimesAdsEverySecondsApart) {
  MakeAds(3);
  MyAds* pacing = MakePacing(120);
  std::vector<double> shows;
  for (int t = 0; t < 1500; t += 10) {
    if (auto* inter = net.admob.LastInterstitial(); inter && !inter->loaded) inter->Answer(true);
    int before = net.admob.InterstitialShows();
    pacing->ShowAds();  // a break every 10 seconds
    h.RunSeconds(10);
    if (net.admob.InterstitialShows() > before) shows.push_back(h.engine().time);
  }
  ASSERT_GE(shows.size(), 3u);
  // A call passes at most every 120 seconds and every third one shows, hence 360. One second is
  // allowed for timing.
  for (size_t i = 1; i < shows.size(); ++i) EXPECT_GE(shows[i] - shows[i - 1], 360.0 - 1);
}

TEST_F(AdPacing, WithNoLimitEveryCallIsLetThroughAndWithoutAFacadeTheTimerStillResets) {
  MyAds* pacing = MakePacing(0);
  for (int i = 0; i < 3; ++i) pacing->ShowAds();
  EXPECT_EQ(h.log.Count("Show Ads now"), 3);
  pacing->adsLimitTime = 5;
  h.RunSeconds(5.1);
  // The timer reads in whole seconds, so 5.1 gives 5.
  EXPECT_EQ(pacing->Timer(), 5);
  pacing->ShowAds();
  EXPECT_EQ(pacing->Timer(), 0);
  EXPECT_EQ(h.log.Count("Show Ads now"), 4);
}

TEST_F(AdPacing, ALaterCopyRemovesItselfAndTheCountRunsOnce) {
  MyAds* first = MakePacing(120);
  h.Frame();
  MakePacing(120);
  h.RunSeconds(10.1);
  EXPECT_EQ(MyAds::Instance(), first);
  EXPECT_EQ(first->Timer(), 10);
}

TEST_F(AdPacing, BannerWishesPassThroughToTheFacade) {
  Ads* ads = MakeAds(1);
  // Set only after the facade has woken, so start-up made no banner and the one counted below
  // comes from the wish.
  ads->useBanner = true;
  MyAds* pacing = MakePacing(120);
  pacing->ShowBanner(true);
  EXPECT_TRUE(h.log.Contains("Show Admob Banner : True"));
  EXPECT_EQ(net.admob.banners.size(), 1u);  // not loaded: asked for
}

}  // namespace
