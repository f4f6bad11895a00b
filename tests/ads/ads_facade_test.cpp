/*
 * Tests the Ads facade against fake ad networks on a headless engine: start-up, the daily reward
 * allowance, interstitial timing and fallback, banners, rewarded videos and the room left for a
 * banner. A test builds the facade with Make, stocks the fakes or answers their pending loads,
 * calls the facade, and then checks what the fakes, the stored preferences, the log and the reward
 * event recorded. Table tests call Fresh for a case that needs a new engine and new networks,
 * after which pointers from the case before must not be used.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ads/ads.h"
#include "backend/headless/headless.h"
#include "platform/ui.h"
#include "scenes/ads_objects.h"
#include "tests/ads/fake_networks.h"

namespace {

using Zorvek::Ads;
using Zorvek::ShowResult;
using AdsType = Ads::AdsType;
using Result = Ads::RewardAdsResult;
using Network = Ads::RewardAdsType;

// The defaulted comparison lets a test check the whole sequence of reports, order included, with
// one EXPECT_EQ.
struct Reported {
  Result result;
  Network network;
  bool operator==(const Reported&) const = default;
};

class AdsFacade : public ::testing::Test {
 protected:
  // Builds the facade with `configure` applied before it wakes (and starts the networks).
  Ads* Make(const std::function<void(Ads&)>& configure = nullptr) {
    Node* n = Node::Create("Ads");
    // The node is inactive while the component is added, so waking waits for SetActive(true)
    // below, when the identifiers and the test's settings are in place.
    n->SetActive(false);
    Ads* ads = n->AddComponent<Ads>();
    ads->androidAppID = "app";
    ads->androidAdmobInters = "inters";
    ads->androidAdmobBanner = "banner";
    ads->androidAdmobReward = "reward";
    ads->UnityID_Android = "game";
    // Runs after the defaults, so a test can override them, for instance with an empty Unity
    // identifier.
    if (configure) configure(*ads);
    n->SetActive(true);
    return ads;
  }
  // Collects what the reward event reports.
  void Listen(Ads* ads) {
    ads->AddRewardAdsHandler([this](Result r, Network t) { reported.push_back({r, t}); });
  }
  // The next draw of 1..6 the facade will make.
  int NextDraw() const {
    // Drawing from a copy leaves the engine's generator untouched, so the facade's next draw gives
    // the same number. It holds only if nothing else draws in between. The upper bound is
    // exclusive: Range(1, 7) gives 1 to 6.
    Random copy = h->random;
    return copy.Range(1, 7);
  }

  AdsFacade() { Fresh(); }
  ~AdsFacade() override {
    hp.reset();
    netp.reset();
  }
  // A new engine and new networks (the networks outlive the engine).
  void Fresh() {
    // The engine goes down before the networks it talks to, and in the new setup the networks are
    // created first for the same reason.
    hp.reset();
    netp.reset();
    reported.clear();
    netp = std::make_unique<fakes::FakeNetworks>();
    hp = std::make_unique<Headless>();
    net = netp.get();
    h = hp.get();
  }

  // Declared before the engine, so the networks are also destroyed after it. The raw pointers
  // below only borrow from these two and are set again by Fresh.
  std::unique_ptr<fakes::FakeNetworks> netp;
  std::unique_ptr<Headless> hp;
  fakes::FakeNetworks* net = nullptr;
  Headless* h = nullptr;
  std::vector<Reported> reported;
};

// ---- Start-up and the daily allowance ----------------------------------------------------------

struct AllowanceCase {
  const char* name;
  bool stored;  // a date and counter are stored
  LocalDate storedDate;
  int storedCounter;
  int limit;
  int expectCounter;
  LocalDate expectStoredDate;
};

// The counter is refilled only when today is later than the stored date. With a stored date of 1
// April and today at 10 March, both the counter of 2 and the later date stay, so turning the clock
// back earns nothing. The case of 31 December 2025 shows that the year outweighs the month and
// day, which are both higher than today's.
TEST_F(AdsFacade, DailyAllowanceRefillsOnALaterDayOnly) {
  const LocalDate today{2026, 3, 10};
  const AllowanceCase cases[] = {
      {"first start", false, {}, 0, 5, 5, today},
      {"same day", true, today, 2, 5, 2, today},
      {"a later day", true, {2026, 3, 9}, 0, 5, 5, today},
      {"a later year", true, {2025, 12, 31}, 1, 5, 5, today},
      {"clock set back", true, {2026, 4, 1}, 2, 5, 2, {2026, 4, 1}},
  };
  for (const AllowanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    h->system.fixedDate = true;
    h->system.today = today;
    if (c.stored) {
      // These keys must match the ones the facade reads when it wakes, so they are written before
      // Make.
      h->prefs().SetInt("YEAR", c.storedDate.year);
      h->prefs().SetInt("MONTH", c.storedDate.month);
      h->prefs().SetInt("DAY", c.storedDate.day);
      h->prefs().SetInt("REWARD_COUNTER", c.storedCounter);
    }
    Ads* ads = Make([&](Ads& a) { a.limitRewardAds = c.limit; });
    EXPECT_EQ(ads->RewardAdsCounter(), c.expectCounter);
    // The fallback of -1 tells a counter that was not stored from one stored as 0.
    EXPECT_EQ(h->prefs().GetInt("REWARD_COUNTER", -1), c.expectCounter);
    EXPECT_EQ(h->prefs().GetInt("YEAR"), c.expectStoredDate.year);
    EXPECT_EQ(h->prefs().GetInt("MONTH"), c.expectStoredDate.month);
    EXPECT_EQ(h->prefs().GetInt("DAY"), c.expectStoredDate.day);
  }
}

// A limit of 0 turns the allowance off: the counter keeps its starting value of 5 and neither it
// nor the date is written.
TEST_F(AdsFacade, WithoutAnAllowanceNothingIsStored) {
  Ads* ads = Make([](Ads& a) { a.limitRewardAds = 0; });
  EXPECT_EQ(ads->RewardAdsCounter(), 5);
  EXPECT_FALSE(h->prefs().HasKey("REWARD_COUNTER"));
  EXPECT_FALSE(h->prefs().HasKey("YEAR"));
}

TEST_F(AdsFacade, StartUpInitialisesBothNetworksAndRequestsWhatThePolicyNeeds) {
  Make([](Ads& a) {
    a.useBanner = true;
    a.rewardAdsType = Network::AdmobAndUnity;
    a.enableTestMode = true;
  });
  EXPECT_EQ(net->unity.initializedWith, "game");
  EXPECT_TRUE(net->unity.testModeFlag);
  EXPECT_TRUE(h->log.Contains("Initialize Unity Ads using Game ID game with Test Mode enabled."));
  EXPECT_EQ(net->admob.initializedWith, std::vector<std::string>{"app"});
  // One interstitial is requested at start-up, and later tests count on it as the first entry in
  // the list.
  ASSERT_EQ(net->admob.interstitials.size(), 1u);
  EXPECT_EQ(net->admob.interstitials[0]->loads, 1);
  ASSERT_EQ(net->admob.banners.size(), 1u);
  EXPECT_FALSE(net->admob.banners[0]->visible);  // requested hidden
  // The video is loaded at start-up because the AdmobAndUnity policy may need it.
  EXPECT_EQ(net->admob.video.loads, 1);
  EXPECT_EQ(net->admob.video.lastUnitId, "reward");
}

struct UnityInitCase {
  const char* gameId;
  bool supported, initialized;
  LogLevel level;
  const char* message;
};

// Each row blocks initialisation for a different reason and expects its own log level and message:
// no identifier, an unsupported platform, or a network already running.
TEST_F(AdsFacade, UnityAdsIsInitialisedOnlyWithAnIdentifierOnASupportedPlatformOnce) {
  const UnityInitCase cases[] = {
      {"", true, false, LogLevel::Error,
       "Failed to initialize Unity Ads. Game ID is null or empty."},
      {"g", false, false, LogLevel::Warning,
       "Unable to initialize Unity Ads. Platform not supported."},
      {"g", true, true, LogLevel::Info, "Unity Ads is already initialized."},
  };
  for (const UnityInitCase& c : cases) {
    SCOPED_TRACE(c.message);
    Fresh();
    net->unity.supported = c.supported;
    net->unity.initialized = c.initialized;
    Make([&](Ads& a) { a.UnityID_Android = c.gameId; });
    EXPECT_TRUE(h->log.Contains(c.level, c.message));
    // The fake keeps the identifier it was started with, so an empty string here means that
    // initialising was not called.
    EXPECT_EQ(net->unity.initializedWith, "");
  }
}

TEST_F(AdsFacade, ALaterCopyRemovesItselfWithoutStartingTheNetworksAgain) {
  Ads* first = Make();
  Ads* second = Make();
  // The copy is gone only after a frame has run, so the root's child count is checked after this.
  h->Frame();
  EXPECT_EQ(Ads::Instance(), first);
  EXPECT_NE(first, second);
  EXPECT_EQ(net->admob.initializedWith.size(), 1u);
  EXPECT_EQ(Engine::Get().Root()->ChildCount(), 1u);
}

// ---- Interstitials ---------------------------------------------------------------------------

TEST_F(AdsFacade, InterstitialSlotsAreUsedInTurnAndTheThirdRequestDestroysTheFirst) {
  // The facade keeps two interstitial slots and alternates between them. A request destroys what
  // its slot held, so an interstitial survives one further request and is dropped by the second.
  Ads* ads = Make();                // request 1: slot 0
  ads->RequestAds(AdsType::Admob);  // request 2: slot 1
  EXPECT_EQ(ads->AdmobIntersCount(), 1);
  EXPECT_FALSE(net->admob.interstitials[0]->destroyed);
  ads->RequestAds(AdsType::Admob);  // request 3: slot 0 again
  EXPECT_EQ(ads->AdmobIntersCount(), 0);
  EXPECT_TRUE(net->admob.interstitials[0]->destroyed);
  EXPECT_FALSE(net->admob.interstitials[1]->destroyed);
  ads->RequestAds(AdsType::Admob);  // request 4: slot 1
  EXPECT_TRUE(net->admob.interstitials[1]->destroyed);
  // The fourth request made the entry at index 3, which must now be the current interstitial.
  EXPECT_EQ(ads->Interstitial(), net->admob.interstitials[3].get());
  // Four requests over two slots log each slot index twice.
  EXPECT_EQ(h->log.Count("AdmobIntersCount : 0"), 2);
  EXPECT_EQ(h->log.Count("AdmobIntersCount : 1"), 2);
}

struct ShowCase {
  AdsType type;
  bool unityReady, admobLoaded;
  int expectAdmobShows;
  int expectUnityShows;
  int expectNewRequests;
};

// Asking for Unity falls back to AdMob without a new request. Asking for Admob, Vungle or
// Chartboost prefers AdMob, falls back to Unity, and requests a new interstitial in either case,
// even when nothing could be shown. Other shows and requests nothing.
TEST_F(AdsFacade, InterstitialShowFallsBackToTheOtherNetwork) {
  const ShowCase cases[] = {
      {AdsType::Unity, true, true, 0, 1, 0},   {AdsType::Unity, false, true, 1, 0, 0},
      {AdsType::Unity, false, false, 0, 0, 0}, {AdsType::Admob, true, true, 1, 0, 1},
      {AdsType::Admob, true, false, 0, 1, 1},  {AdsType::Admob, false, false, 0, 0, 1},
      {AdsType::Vungle, true, false, 0, 1, 1}, {AdsType::Chartboost, false, true, 1, 0, 1},
      {AdsType::Other, true, true, 0, 0, 0},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(Ads::AdsTypeName(c.type) + std::string(c.unityReady ? " unity" : "") +
                 (c.admobLoaded ? " admob" : ""));
    Fresh();
    Ads* ads = Make();
    net->unity.ready["video"] = c.unityReady;
    // Answers the start-up request, which turns it into a loaded interstitial; without this it
    // stays pending and AdMob has nothing to show.
    if (c.admobLoaded) net->admob.LastInterstitial()->Answer(true);
    // Counted after Make, so the start-up request is not taken for one made by ShowAds.
    size_t before = net->admob.interstitials.size();
    ads->ShowAds(c.type);
    EXPECT_EQ(net->admob.InterstitialShows(), c.expectAdmobShows);
    EXPECT_EQ(static_cast<int>(net->unity.shown.size()), c.expectUnityShows);
    if (c.expectUnityShows) {
      EXPECT_EQ(net->unity.shown[0], "video");
    }
    EXPECT_EQ(static_cast<int>(net->admob.interstitials.size() - before), c.expectNewRequests);
    // The type asked for is kept even when the other network did the showing.
    EXPECT_EQ(ads->CurrentAdsType(), c.type);
  }
}

TEST_F(AdsFacade, ProviderDrawServesAdmobFourTimesInSix) {
  Ads* ads = Make();
  for (int i = 0; i < 40; ++i) {
    // The draw has to be predicted before the call that uses it up. 2 and 4 lead to Unity, the
    // other four numbers to AdMob.
    int a = NextDraw();
    ads->RequestRadomAds();
    EXPECT_EQ(ads->CurrentAdsType(), (a == 2 || a == 4) ? AdsType::Unity : AdsType::Admob) << a;
    EXPECT_TRUE(h->log.Contains("Ads num : " + std::to_string(a)));
  }
}

// Which opportunities (1-based) lead to an interstitial a second later.
std::vector<int> ShowingOpportunities(Headless& hl, fakes::FakeAdmob& admob, Ads* ads, int n) {
  std::vector<int> shows;
  for (int i = 1; i <= n; ++i) {
    // Answers a pending load before the opportunity, so a missing show comes from the counting and
    // not from an interstitial that was not ready.
    if (auto* inter = admob.LastInterstitial(); inter && !inter->loaded) inter->Answer(true);
    int before = admob.InterstitialShows();
    ads->CheckForAds(false);
    // The show follows its opportunity by a second, so the clock runs slightly past that before
    // the shows are compared.
    hl.RunSeconds(1.1);
    if (admob.InterstitialShows() > before) shows.push_back(i);
  }
  return shows;
}

TEST_F(AdsFacade, OpportunitiesCountDownTheDelayThenShowEveryAdsEveryTh) {
  Ads* ads = Make([](Ads& a) {
    a.adsEvery = 3;
    a.adsDelay = 2;
  });
  // Opportunities 1 and 2 use up the delay of 2. The next three count 0, 1 and 2, and the show
  // comes at count adsEvery - 1 = 2, which is opportunity 5. The count then starts over, so 6, 7
  // and 8 lead to the next show, with no second delay.
  EXPECT_EQ(ShowingOpportunities(*h, net->admob, ads, 8), (std::vector<int>{5, 8}));
  std::vector<std::string> counts;
  // Keeps just the counting messages, in order. They show that a request goes out one opportunity
  // before the show, at count 1 when adsEvery is 3.
  for (auto& e : h->log.entries)
    if (e.message.rfind("Ads delay", 0) == 0 || e.message.rfind("adsCount", 0) == 0 ||
        e.message.rfind("Check for ads", 0) == 0)
      counts.push_back(e.message);
  EXPECT_EQ(counts,
            (std::vector<std::string>{"Ads delay : 2", "Ads delay : 1", "adsCount : 0",
                                      "adsCount : 1", "Check for ads -Request ads ...",
                                      "adsCount : 2", "Check for ads -Show ads ...", "adsCount : 0",
                                      "adsCount : 1", "Check for ads -Request ads ...",
                                      "adsCount : 2", "Check for ads -Show ads ..."}));
}

TEST_F(AdsFacade, EveryOpportunityShowsWithAdsEveryOneOrNow) {
  Ads* every = Make([](Ads& a) { a.adsEvery = 1; });
  EXPECT_EQ(ShowingOpportunities(*h, net->admob, every, 3), (std::vector<int>{1, 2, 3}));
  // With adsEvery at 1 the count returns to 0 after each show, so it does not build up.
  EXPECT_EQ(every->AdsCount(), 0);

  Fresh();
  Ads* now = Make([](Ads& a) { a.adsEvery = 5; });
  net->admob.LastInterstitial()->Answer(true);
  // Passing true skips the count, which would otherwise need five opportunities here, but the
  // one-second wait still applies.
  now->CheckForAds(true);
  EXPECT_TRUE(h->log.Contains("Show ads Now!!!"));
  EXPECT_EQ(net->admob.InterstitialShows(), 0);  // a second later
  h->RunSeconds(1.1);
  EXPECT_EQ(net->admob.InterstitialShows(), 1);
}

// The bounds 0 and -1 both become 1, which leaves 1 as the only value adsEvery can be drawn as.
TEST_F(AdsFacade, RandomShowBoundsAreRaisedToOne) {
  Ads* ads = Make([](Ads& a) {
    a.useRandomShow = true;
    a.randomShowFrom = 0;
    a.randomShowTo = -1;
  });
  EXPECT_EQ(ads->randomShowFrom, 1);
  EXPECT_EQ(ads->randomShowTo, 1);
  EXPECT_EQ(ads->adsEvery, 1);
}

TEST_F(AdsFacade, RandomShowRedrawsAdsEveryWithinItsBoundsAfterEachShow) {
  Ads* ads = Make([](Ads& a) {
    a.useRandomShow = true;
    a.randomShowFrom = 2;
    a.randomShowTo = 3;
  });
  // At most three opportunities pass per show, so the 29 calls before the last check cover several
  // redraws.
  for (int i = 0; i < 30; ++i) {
    EXPECT_GE(ads->adsEvery, 2);
    EXPECT_LE(ads->adsEvery, 3);
    ads->CheckForAds(false);
  }
}

TEST_F(AdsFacade, ShowAdsOtherShowsNothingUntilTheNextDraw) {
  Ads* ads = Make();
  net->unity.ready["video"] = true;
  net->admob.LastInterstitial()->Answer(true);
  // Both networks are ready, so nothing shown can only come from the type. ShowRandomAds uses the
  // stored type without drawing a new one, and Other therefore stays in force.
  ads->ShowAds(AdsType::Other);
  ads->ShowRandomAds();
  EXPECT_EQ(ads->CurrentAdsType(), AdsType::Other);
  EXPECT_EQ(net->admob.InterstitialShows() + static_cast<int>(net->unity.shown.size()), 0);
}

// ---- Banner ------------------------------------------------------------------------------------

TEST_F(AdsFacade, BannerWishMadeBeforeItLoadedIsNotRemembered) {
  Ads* ads = Make([](Ads& a) { a.useBanner = true; });
  fakes::FakeBanner* first = net->admob.LastBanner();
  // With no loaded banner the call destroys the pending one and requests another. The wish to show
  // is dropped, which is why the second banner loads hidden and needs another ShowBanner(true).
  ads->ShowBanner(true);  // not loaded yet: a new request
  EXPECT_TRUE(h->log.Contains("Call RequestBanner first!"));
  ASSERT_EQ(net->admob.banners.size(), 2u);
  EXPECT_TRUE(first->destroyed);
  fakes::FakeBanner* second = net->admob.LastBanner();
  second->Answer(true);
  EXPECT_TRUE(ads->BannerAdLoaded());
  EXPECT_FALSE(second->visible);
  ads->ShowBanner(true);
  EXPECT_TRUE(second->visible);
  EXPECT_TRUE(ads->BannerShowing());
  ads->ShowBanner(false);
  EXPECT_FALSE(second->visible);
  // A wish made while loaded is applied to the next banner that loads.
  ads->ShowBanner(true);
  // A failed refresh marks the banner as not loaded, although the wish to show it was made while
  // it was.
  second->Answer(false);
  EXPECT_FALSE(ads->BannerAdLoaded());
  EXPECT_TRUE(h->log.Contains("HandleFailedToReceiveAd event received with message: No fill"));
  // Leads to a new request. The banner that answers it appears at once because of the earlier
  // wish, made while a banner was loaded, and not because of this call.
  ads->ShowBanner(true);
  net->admob.LastBanner()->Answer(true);
  EXPECT_TRUE(net->admob.LastBanner()->visible);
}

TEST_F(AdsFacade, WithoutBannerShowBannerOnlyLogs) {
  Ads* ads = Make([](Ads& a) { a.useBanner = false; });
  ads->ShowBanner(true);
  EXPECT_TRUE(h->log.Contains("Show Admob Banner : True"));
  EXPECT_FALSE(h->log.Contains("Call RequestBanner first!"));
  EXPECT_TRUE(net->admob.banners.empty());
  // Without a banner the layout must not give up any space.
  EXPECT_EQ(Ads::BannerRoom(Ads::BannerPos::Bottom), 0);
}

TEST_F(AdsFacade, ChildDirectedRequestsAreTagged) {
  Make([](Ads& a) {
    a.forKid = true;
    a.useBanner = true;
    a.rewardAdsType = Network::Admob;
  });
  EXPECT_TRUE(net->admob.LastInterstitial()->lastRequest.tagForChildDirectedTreatment);
  EXPECT_TRUE(net->admob.LastBanner()->lastRequest.tagForChildDirectedTreatment);
  EXPECT_TRUE(net->admob.video.lastRequest.tagForChildDirectedTreatment);
  // One message for each of the three requests: interstitial, banner and rewarded video.
  EXPECT_EQ(h->log.Count("Game for Kid"), 3);
}

// ---- Rewarded videos ---------------------------------------------------------------------------

TEST_F(AdsFacade, AdmobVideoWatchedToTheRewardReportsRewardedThenSkipped) {
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::Admob;
    a.limitRewardAds = 3;
  });
  Listen(ads);
  net->admob.video.Answer(true);
  EXPECT_TRUE(ads->CanShowRewardAds());
  ads->ShowRewardedAds();
  EXPECT_EQ(net->admob.video.shows, 1);
  // The allowance is spent when the video is shown, from 3 to 2, before it is known whether the
  // player earns the reward.
  EXPECT_EQ(ads->RewardAdsCounter(), 2);
  EXPECT_EQ(h->prefs().GetInt("REWARD_COUNTER"), 2);
  net->admob.video.Watch(true);
  // Closing the video reports Skipped even after a reward, so a listener must not take that
  // Skipped as cancelling the Rewarded before it.
  EXPECT_EQ(reported, (std::vector<Reported>{{Result::Rewarded, Network::Admob},
                                             {Result::Skipped, Network::Admob}}));
  // Closed early: only the skip.
  reported.clear();
  net->admob.video.Answer(true);
  ads->ShowRewardedAds();
  net->admob.video.Watch(false);
  EXPECT_EQ(reported, (std::vector<Reported>{{Result::Skipped, Network::Admob}}));
}

// Only the reward, the close and a failed load are raised by every network's rewarded video;
// the opening and the start are not. Each video shown pays its own reward, once.
TEST_F(AdsFacade, EveryAdmobVideoPaysItsRewardWhicheverEventsItsNetworkRaises) {
  struct Events {
    const char* name;
    bool opening, started;
  };
  for (Events e : {Events{"opening and start", true, true}, Events{"start only", false, true},
                   Events{"reward, close and failed load only", false, false}}) {
    SCOPED_TRACE(e.name);
    Fresh();
    Ads* ads = Make([](Ads& a) {
      a.rewardAdsType = Network::Admob;
      a.limitRewardAds = 5;
    });
    Listen(ads);
    // The fake is told which optional events to raise, so the facade cannot rely on opening or
    // start to arm the next reward.
    net->admob.video.raisesOpening = e.opening;
    net->admob.video.raisesStarted = e.started;
    // Several videos in a row show that the once-only guard is reset for each one; a guard left
    // set would swallow the second reward.
    for (int video = 1; video <= 3; ++video) {
      reported.clear();
      net->admob.video.Answer(true);
      ads->ShowRewardedAds();
      net->admob.video.Watch(true);
      EXPECT_EQ(reported, (std::vector<Reported>{{Result::Rewarded, Network::Admob},
                                                 {Result::Skipped, Network::Admob}}))
          << "video " << video;
    }
    reported.clear();
    net->admob.video.Answer(true);
    ads->ShowRewardedAds();
    net->admob.video.Watch(false);  // closed before its reward
    EXPECT_EQ(reported, (std::vector<Reported>{{Result::Skipped, Network::Admob}}));
    // Three videos watched and one closed early use four of the allowance of 5.
    EXPECT_EQ(ads->RewardAdsCounter(), 1);
  }
}

TEST_F(AdsFacade, ANetworkThatReportsTwiceStillPaysOneReward) {
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::AdmobAndUnity;
    a.limitRewardAds = 3;
  });
  Listen(ads);
  net->admob.video.Answer(true);
  // Calls the AdMob route directly, since ShowRewardedAds would draw a network under this policy.
  ads->_ShowAdmobRewardedAds();
  // The events are raised by hand to send each one twice; the second reward and the second close
  // must both be ignored.
  net->admob.video.OnAdRewarded.Raise("coins", 3);
  net->admob.video.OnAdRewarded.Raise("coins", 3);
  net->admob.video.OnAdClosed.Raise();
  net->admob.video.OnAdClosed.Raise();
  EXPECT_EQ(reported, (std::vector<Reported>{{Result::Rewarded, Network::Admob},
                                             {Result::Skipped, Network::Admob}}));
  reported.clear();
  net->unity.ready["rewardedVideo"] = true;
  ads->_ShowUnityRewardAds();
  net->unity.Finish(ShowResult::Finished);
  net->unity.Finish(ShowResult::Finished);
  // Unlike AdMob, Unity gives one result per video, so no Skipped follows the reward.
  EXPECT_EQ(reported, (std::vector<Reported>{{Result::Rewarded, Network::Unity}}));
}

TEST_F(AdsFacade, UnityResultsMapOntoTheRewardEvent) {
  const std::pair<ShowResult, Reported> cases[] = {
      {ShowResult::Finished, {Result::Rewarded, Network::Unity}},
      {ShowResult::Skipped, {Result::Skipped, Network::Unity}},
      {ShowResult::Failed, {Result::Failed, Network::Unity}},
  };
  Ads* ads = Make([](Ads& a) { a.limitRewardAds = 10; });
  Listen(ads);
  net->unity.ready["rewardedVideo"] = true;
  // The three results are played in turn on one facade, so each also shows that the previous
  // result left nothing behind.
  for (auto& [result, expect] : cases) {
    reported.clear();
    ads->ShowRewardedAds();
    net->unity.Finish(result);
    EXPECT_EQ(reported, std::vector<Reported>{expect});
  }
  EXPECT_TRUE(h->log.Contains(LogLevel::Error, "Unity reward ads : The ad failed to be shown."));
  // Each of the three shows costs one, 10 - 3 = 7, including the skipped and the failed one.
  EXPECT_EQ(ads->RewardAdsCounter(), 7);
}

TEST_F(AdsFacade, AdmobAndUnityDrawsOddForUnityEvenForAdmob) {
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::AdmobAndUnity;
    a.limitRewardAds = 100;
  });
  net->unity.ready["rewardedVideo"] = true;
  for (int i = 0; i < 24; ++i) {
    // Both networks are stocked in each round, so neither falls back to the other and the draw
    // alone decides.
    net->admob.video.loaded = true;
    int a = NextDraw();
    // Totals are taken before the call, and a rise tells which network played in this round.
    size_t unityBefore = net->unity.shown.size();
    int admobBefore = net->admob.video.shows;
    ads->ShowRewardedAds();
    bool unity = net->unity.shown.size() > unityBefore;
    bool admob = net->admob.video.shows > admobBefore;
    EXPECT_EQ(unity, a % 2 == 1) << a;
    EXPECT_EQ(admob, a % 2 == 0) << a;
  }
}

TEST_F(AdsFacade, RewardedRoutesFallBackWhenTheirNetworkHasNothing) {
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::AdmobAndUnity;
    a.limitRewardAds = 10;
  });
  // AdMob first, nothing loaded: a new AdMob request and Unity Ads plays.
  net->unity.ready["rewardedVideo"] = true;
  int loads = net->admob.video.loads;
  // AdMob has nothing loaded, so the call both asks for the next video and lets Unity play in its
  // place.
  ads->_ShowAdmobRewardedAds();
  EXPECT_EQ(net->admob.video.loads, loads + 1);
  EXPECT_EQ(net->unity.shown, std::vector<std::string>{"rewardedVideo"});
  // Unity first, not ready: AdMob plays.
  net->unity.ready["rewardedVideo"] = false;
  net->admob.video.Answer(true);
  ads->_ShowUnityRewardAds();
  EXPECT_EQ(net->admob.video.shows, 1);
  // Neither: only a new AdMob request, and no callback.
  Listen(ads);
  loads = net->admob.video.loads;
  // Unity is not ready and the AdMob video was used up above. The route tries AdMob once, requests
  // a new video and stops, so the caller hears nothing back.
  ads->_ShowUnityRewardAds();
  EXPECT_EQ(net->admob.video.loads, loads + 1);
  EXPECT_TRUE(reported.empty());
}

TEST_F(AdsFacade, WithoutAnAllowanceOnlyUnityAdsPlaysAndNothingIsCounted) {
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::AdmobAndUnity;
    a.limitRewardAds = 0;
  });
  net->admob.video.Answer(true);
  net->unity.ready["rewardedVideo"] = true;
  EXPECT_FALSE(ads->CanShowRewardAds());
  // Both messages come from the CanShowRewardAds call above, which logs the limit and the counter
  // when it refuses.
  EXPECT_TRUE(h->log.Contains(LogLevel::Error, "limitRewardAds : 0"));
  EXPECT_TRUE(h->log.Contains(LogLevel::Warning, "rewardAdsCounter : 5"));
  // The AdMob route shows nothing although a video is loaded, because it needs a limit above 0;
  // the Unity route plays and leaves the counter at 5.
  ads->_ShowAdmobRewardedAds();
  EXPECT_EQ(net->admob.video.shows, 0);
  ads->_ShowUnityRewardAds();
  EXPECT_EQ(net->unity.shown.size(), 1u);
  EXPECT_EQ(ads->RewardAdsCounter(), 5);
  EXPECT_FALSE(h->prefs().HasKey("REWARD_COUNTER"));
}

TEST_F(AdsFacade, AnAllowanceUsedUpShowsNothingAndReportsNothing) {
  h->system.fixedDate = true;
  // Storing today's date makes start-up see the same day and keep the counter of 0; any earlier
  // date would refill it to 5.
  h->prefs().SetInt("YEAR", h->system.today.year);
  h->prefs().SetInt("MONTH", h->system.today.month);
  h->prefs().SetInt("DAY", h->system.today.day);
  h->prefs().SetInt("REWARD_COUNTER", 0);
  Ads* ads = Make([](Ads& a) {
    a.rewardAdsType = Network::AdmobAndUnity;
    a.limitRewardAds = 5;
  });
  Listen(ads);
  net->admob.video.Answer(true);
  net->unity.ready["rewardedVideo"] = true;
  EXPECT_FALSE(ads->CanShowRewardAds());
  // The network is drawn on each call, so several calls give both routes a chance to play.
  for (int i = 0; i < 6; ++i) ads->ShowRewardedAds();
  ads->ShowUnityRewardedAd();
  EXPECT_EQ(net->admob.video.shows, 0);
  EXPECT_TRUE(net->unity.shown.empty());
  EXPECT_TRUE(reported.empty());
}

TEST_F(AdsFacade, AFailedAdmobLoadIsReportedOnlyWhenUnityAdsCannotStepIn) {
  struct Case {
    Network policy;
    bool unityReady;
    bool reported;
  };
  // A failed load is reported when the policy is AdmobAndUnity and Unity is not ready. With Unity
  // ready it can take over, so nothing is reported, and under the Admob policy the failure is only
  // logged, even with Unity not ready.
  const Case cases[] = {{Network::AdmobAndUnity, false, true},
                        {Network::AdmobAndUnity, true, false},
                        {Network::Admob, false, false}};
  for (const Case& c : cases) {
    Fresh();
    reported.clear();
    // The policy must be set before waking, because the first video load is requested at start-up
    // and answered below.
    Ads* ads = Make([&](Ads& a) { a.rewardAdsType = c.policy; });
    Listen(ads);
    net->unity.ready["rewardedVideo"] = c.unityReady;
    net->admob.video.Answer(false);
    EXPECT_TRUE(h->log.Contains("Admob reward : OnAdFailedToLoad"));
    EXPECT_EQ(reported.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reported[0], (Reported{Result::Failed, Network::Admob}));
    }
  }
}

// ---- The reward event and diagnostics
// ------------------------------------------------------------

TEST_F(AdsFacade, HandlersAttachAndDetachSafelyFromManyThreads) {
  Ads* ads = Make();
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  // Each thread writes to a list of its own, so the facade's handler list is the only thing the
  // threads share.
  std::vector<std::vector<Ads::HandlerToken>> tokens(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        tokens[t].push_back(ads->AddRewardAdsHandler([&calls](Result, Network) { ++calls; }));
      // Half of the handlers leave again while other threads are still adding theirs, so each
      // token must keep pointing at its own handler.
      for (int i = 0; i < 100; ++i) ads->RemoveRewardAdsHandler(tokens[t][i]);
    });
  // All changes are finished before the event is raised, so the number of calls can be predicted
  // exactly.
  for (auto& th : threads) th.join();
  net->unity.ready["rewardedVideo"] = true;
  // A limit of 0 keeps the daily counter out of it, so the video is played whatever the counter
  // holds.
  ads->limitRewardAds = 0;
  ads->ShowUnityRewardedAd();
  net->unity.Finish(ShowResult::Finished);
  // Four threads each add 200 handlers and remove 100, which leaves 4 * 100 = 400 to be called
  // once each.
  EXPECT_EQ(calls.load(), 400);
  EXPECT_TRUE(ads->HasRewardAdsHandler());
  ads->ClearRewardAdsHandler();
  EXPECT_FALSE(ads->HasRewardAdsHandler());
}

TEST_F(AdsFacade, DebugInfoGrowsWithEveryCall) {
  Ads* ads = Make([](Ads& a) { a.limitRewardAds = 4; });
  std::string once = "limitRewardVideo : 4\nrewardVideoCounter : 4";
  EXPECT_EQ(ads->GetDebugInfoString(), once);
  // The text is appended to what earlier calls built, with no separator, so the second result is
  // the first one twice.
  EXPECT_EQ(ads->GetDebugInfoString(), once + once);
}

}  // namespace

namespace {

TEST_F(AdsFacade, TheLayoutLeavesRoomForTheBannerAtItsEdge) {
  // Position 1 puts the banner at the bottom and 0 at the top.
  for (int pos : {1, 0}) {
    SCOPED_TRACE(pos ? "bottom" : "top");
    Fresh();
    Make([pos](Ads& a) {
      a.useBanner = true;
      a.bannerPos = pos;
    });
    Node* root = Node::Create("HUD");
    Node* top = Node::Create("Top", root);
    // The anchor tells which edge a node keeps to: y = 1 is the top and y = 0 the bottom. Only
    // nodes at the banner's edge move, and they move inwards by the banner's height.
    top->ui.anchor = {0.5f, 1};
    top->localPosition = {0, -100, 0};
    Node* bottom = Node::Create("Bottom", root);
    bottom->ui.anchor = {1, 0};
    bottom->localPosition = {0, 170, 0};
    LeaveBannerRoom(root);
    // Moving inwards means a lower y at the top and a higher y at the bottom; the node at the
    // other edge keeps its position.
    EXPECT_EQ(top->localPosition.y, pos ? -100 : -100 - Zorvek::kSmartBannerHeight);
    EXPECT_EQ(bottom->localPosition.y, pos ? 170 + Zorvek::kSmartBannerHeight : 170);
    float shift = Ads::BannerWorldShift(Camera::Main());
    if (pos) {
      // Both sides are turned into screen pixels before comparing: the shift is in world units and
      // the banner height in canvas units.
      EXPECT_NEAR(shift * Camera::Main().PixelsPerUnit(),
                  Zorvek::kSmartBannerHeight * Canvas::ScaleFactor(), 0.01f);
    } else {
      // A banner at the top does not shift the world.
      EXPECT_EQ(shift, 0);
    }
  }
}

}  // namespace
