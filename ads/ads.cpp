// Advertising: the ads facade over the two ad networks (which network serves the next
// interstitial, the banner, the daily allowance of rewarded videos and their results), with
// the pacing of interstitials (my_ads.*), the networks' interfaces and our sandbox networks
// behind them (ad_networks.h, sandbox_networks.*), and the ads test screens (test_ads.*).
#include "ads/ads.h"

#include "platform/prefs.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace Zorvek {

namespace {

// These names are the stored form of the daily allowance. Rename one and the next start no longer
// finds its value, so Inits falls back to the defaults it passes to GetInt.
const char* const kRewardCounterKey = "REWARD_COUNTER";
const char* const kYearKey = "YEAR";
const char* const kMonthKey = "MONTH";
const char* const kDayKey = "DAY";

// A whole number from 1 to 6.
int DrawSix() { return Random::Current().Range(1, 7); }

// Compares strictly, the larger unit first: 1 January 2024 is later than 31 December 2023 because
// the year settles it before month and day are looked at. Equal dates give false, which is what
// keeps Inits from refilling the allowance twice in one day.
bool Later(const LocalDate& a, const LocalDate& b) {
  if (a.year != b.year) return a.year > b.year;
  if (a.month != b.month) return a.month > b.month;
  return a.day > b.day;
}

}  // namespace

const char* Ads::AdsTypeName(AdsType type) {
  switch (type) {
    case AdsType::Unity: return "Unity";
    case AdsType::Admob: return "Admob";
    case AdsType::Chartboost: return "Chartboost";
    case AdsType::Vungle: return "Vungle";
    case AdsType::Other: return "Other";
  }
  // Reached only by a value outside the enumerators, such as a cast integer, so a caller can build
  // a log line from the result without a null check.
  return "Other";
}

const char* Ads::RewardAdsTypeName(RewardAdsType type) {
  switch (type) {
    case RewardAdsType::Admob: return "Admob";
    case RewardAdsType::Unity: return "Unity";
    case RewardAdsType::AdmobAndUnity: return "AdmobAndUnity";
    case RewardAdsType::None: return "None";
  }
  return "None";
}

const char* Ads::RewardAdsResultName(RewardAdsResult result) {
  switch (result) {
    case RewardAdsResult::Rewarded: return "Rewarded";
    case RewardAdsResult::Skipped: return "Skipped";
    case RewardAdsResult::Failed: return "Failed";
  }
  return "Failed";
}

// Goes by the settings alone, not by whether a banner has loaded or is shown, so the room stays
// the same while banners come and go. With bannerPos 1, Bottom compares false with false and gets
// 130, while Top gets 0. As in RequestBanner, any code other than 0 means the bottom.
float Ads::BannerRoom(BannerPos edge) {
  Ads* ads = Instance();
  if (!ads || !ads->useBanner) return 0;
  return (ads->bannerPos == 0) == (edge == BannerPos::Top) ? kSmartBannerHeight : 0;
}

float Ads::BannerWorldShift(const Camera& camera) {
  // Only a bottom banner reaches the world (the spawn point sits low); a top banner takes
  // the room above the HUD, which moves down, and the board stays clear of both.
  float canvasUnits = BannerRoom(BannerPos::Bottom);
  // Two steps: canvas units to pixels, then pixels to world units. With a scale factor of 0.5 and
  // a camera at 100 pixels per unit, 130 canvas units become 65 pixels and then 0.65 world units.
  float pixels = canvasUnits * Canvas::ScaleFactor();
  return pixels / camera.PixelsPerUnit();
}

// An instance whose claim is refused skips Inits, so its network pointers stay null and no second
// start of the networks takes place.
void Ads::Awake() {
  if (ClaimPersistent(this)) Inits();
}

// ---- Start-up -------------------------------------------------------------------------------

void Ads::Inits() {
  // The services are looked up once and kept as plain pointers. A later AdNetworks::Set does not
  // reach this object, and the services must outlive its use of them.
  admob_ = &AdNetworks::Admob();
  unity_ = &AdNetworks::Unity();
  adsCount = 0;
  countTryCrossPromotion = 0;
  adsCPCount = 0;
  if (useRandomShow) {
    // The range is put in order before the draw: 0 to 0 becomes 1 to 1, and 3 to 2 becomes 3 to 3.
    // The draw then replaces whatever adsEvery was configured with.
    if (randomShowFrom <= 0) randomShowFrom = 1;
    if (randomShowTo < randomShowFrom) randomShowTo = randomShowFrom;
    RedrawAdsEvery();
  }
  // CheckForAds raises its count before comparing, so a spacing of 0 or less would never be met.
  // Spacing 1 means an interstitial at each opportunity.
  if (adsEvery <= 0) adsEvery = 1;

  if (limitRewardAds >= 1) {
    PrefStore* prefs = PrefStore::Current();
    // Without a preference store the allowance starts full on each run. With limitRewardAds below
    // 1 this whole block is skipped, and CanShowRewardAds then refuses whatever the counter holds.
    rewardAdsCounter = prefs ? prefs->GetInt(kRewardCounterKey, limitRewardAds) : limitRewardAds;
    LocalDate stored;
    if (prefs) {
      stored.year = prefs->GetInt(kYearKey, 1900);
      stored.month = prefs->GetInt(kMonthKey, 1);
      stored.day = prefs->GetInt(kDayKey, 1);
    }
    SystemServices* system = SystemServices::Current();
    // A stored date that is missing reads as 1 January 1900, so the first run counts as a new day
    // and writes its own date. With a limit of 5 and 2 videos left from yesterday the counter goes
    // back to 5; on the same day, or with the clock set back, it stays at 2.
    if (system && Later(system->Today(), stored)) {
      LocalDate today = system->Today();
      rewardAdsCounter = limitRewardAds;
      if (prefs) {
        prefs->SetInt(kYearKey, today.year);
        prefs->SetInt(kMonthKey, today.month);
        prefs->SetInt(kDayKey, today.day);
        prefs->SetInt(kRewardCounterKey, rewardAdsCounter);
      }
    }
  }

  InitUnityAds();
  InitAdmob();
}

void Ads::InitUnityAds() {
  if (UnityID_Android.empty()) {
    Log::Error("Failed to initialize Unity Ads. Game ID is null or empty.");
    return;
  }
  if (!unity_->IsSupported()) {
    Log::Warning("Unable to initialize Unity Ads. Platform not supported.");
    return;
  }
  // Covers a network that something else has started, or a second call of Inits; Initialize is not
  // repeated.
  if (unity_->IsInitialized()) {
    Log::Info("Unity Ads is already initialized.");
    return;
  }
  Log::Info("Initialize Unity Ads using Game ID " + UnityID_Android + " with Test Mode " +
            (enableTestMode ? "enabled" : "disabled") + ".");
  unity_->Initialize(UnityID_Android, enableTestMode);
}

void Ads::InitAdmob() {
  Log::Info("Init Admob ...");
  Log::Info("app ID: " + androidAppID);
  admob_->Initialize(androidAppID);
  Log::Info("Ads ID: " + androidAdmobInters);
  // With -1 the first request lands in slot 0.
  admobIntersCount = -1;
  RequestAdmobInterstitial();
  if (useBanner) RequestBanner();
  // Without AdMob in the reward policy no video is requested and admobRewardAds stays null, which
  // is why AdmobVideoLoaded tests the pointer first.
  if (PolicyHasAdmob()) RequestAdmobRewardedAds();
}

// The interstitial, banner and rewarded requests to AdMob are all built here, so the
// child-directed mark has a single place where it is set.
AdRequest Ads::BuildRequest() const {
  AdRequest request;
  if (forKid) {
    Log::Info("Game for Kid");
    request.tagForChildDirectedTreatment = true;
  }
  return request;
}

// The upper bound of Range is exclusive, hence the + 1: settings 1 and 2 draw from 1 and 2, just
// as Range(1, 7) in DrawSix gives 1 to 6.
void Ads::RedrawAdsEvery() { adsEvery = Random::Current().Range(randomShowFrom, randomShowTo + 1); }

// ---- Interstitials --------------------------------------------------------------------------

void Ads::RequestAdmobInterstitial() {
  Log::Info("Request Admob");
  Log::Info(androidAdmobInters);
  // The two slots alternate: -1 leads to 0, 0 to 1, and 1 back to 0. ShowRandomAds requests the
  // next ad right after showing one, and with a single slot that request would destroy the ad just
  // put on screen.
  int slot = admobIntersCount >= 1 ? 0 : admobIntersCount + 1;
  admobIntersCount = slot;
  if (interstitials[slot]) interstitials[slot]->Destroy();
  interstitials[slot] = admob_->CreateInterstitial(androidAdmobInters);
  interstitials[slot]->LoadAd(BuildRequest());
  // From here on the newest request is the one to be shown, even while it is still loading, so
  // users of this pointer ask IsLoaded first.
  interstitial = interstitials[slot];
  Log::Info("AdmobIntersCount : " + std::to_string(slot));
}

// Tries the network chosen in adsType and then the other one. When neither has an ad ready nothing
// is shown, and the game gets no signal of it.
void Ads::ShowRandomAds() {
  switch (adsType) {
    case AdsType::Unity:
      Log::Info("Show Unity Ads");
      if (unity_->IsReady()) {
        Log::Info("Showing ...Unity Ads");
        unity_->Show(unityPlaceID);
      } else if (interstitial && interstitial->IsLoaded()) {
        Log::Info("Showing ...AdMob instead");
        interstitial->Show();
      }
      break;
    case AdsType::Admob:
    // Chartboost and Vungle have no service of their own here, so they are served like Admob.
    case AdsType::Chartboost:
    case AdsType::Vungle:
      Log::Info("Show Admob ads");
      if (interstitial && interstitial->IsLoaded()) {
        Log::Info("Showing ...AdMob");
        interstitial->Show();
      } else if (unity_->IsReady()) {
        Log::Info("Showing ...Unity Ads instead");
        unity_->Show(unityPlaceID);
      }
      // Has to follow the Show above, because the request points interstitial at a new ad that is
      // not loaded yet. It runs even if nothing was shown, which gives a failed load another try.
      RequestAdmobInterstitial();
      break;
    case AdsType::Other: break;
  }
}

// Shows at once, past the delay and the count of CheckForAds. The chosen type stays in adsType
// until something sets it again.
void Ads::ShowAds(AdsType type) {
  adsType = type;
  ShowRandomAds();
}

void Ads::RequestAds(AdsType type) {
  Log::Info("Request ads ...");
  Log::Info(AdsTypeName(adsType));
  adsType = type;
  // Only AdMob is asked to load at this point; for Unity Ads readiness is simply tested when the
  // ad is about to be shown.
  if (type == AdsType::Admob) RequestAdmobInterstitial();
}

void Ads::RequestRadomAds() {
  int a = DrawSix();
  // Two of the six numbers, 2 and 4, choose Unity Ads; 1, 3, 5 and 6 choose AdMob. The choice is
  // only noted here, and no ad is loaded for it.
  adsType = (a == 2 || a == 4) ? AdsType::Unity : AdsType::Admob;
  Log::Info("Ads num : " + std::to_string(a));
  Log::Info(AdsTypeName(adsType));
}

void Ads::ScheduleDelayShow() {
  // The call comes a second later, when this object may be gone. The handle then yields null and
  // nothing happens, where a captured this would dangle.
  Handle<Ads> self(this);
  Invoke(1.0f, [self] {
    if (Ads* ads = self.get()) ads->DelayShow();
  });
}

// With adsDelay 0 and adsEvery 3, the first call only counts, the second draws the network, and
// the third schedules the show and sets the count back to 0. The delay is used up before anything
// else, so with adsDelay 2 the first two calls do nothing, even with now set.
void Ads::CheckForAds(bool now) {
  if (adsDelay >= 1) {
    Log::Info("Ads delay : " + std::to_string(adsDelay));
    --adsDelay;
    return;
  }
  if (now) {
    Log::Info("Show ads Now!!!");
    // The show runs a second later and reads adsType at that time, so the network drawn on the
    // next line is the one it uses.
    ScheduleDelayShow();
    RequestRadomAds();
    return;
  }
  Log::Info("adsCount : " + std::to_string(adsCount));
  // Spacing 1 needs its own branch: the count below would go straight to 1 and skip the value
  // adsEvery - 1, which is 0, so no network would be drawn.
  if (adsEvery == 1) {
    ScheduleDelayShow();
    RequestRadomAds();
    if (useRandomShow) RedrawAdsEvery();
    return;
  }
  ++adsCount;
  if (adsCount == adsEvery - 1) {
    RequestRadomAds();
    Log::Info("Check for ads -Request ads ...");
  } else if (adsCount == adsEvery) {
    ScheduleDelayShow();
    Log::Info("Check for ads -Show ads ...");
    adsCount = 0;
    // The new spacing is drawn when the count has just gone back to 0, so it applies to the whole
    // of the next round.
    if (useRandomShow) RedrawAdsEvery();
  }
}

// ---- Banner ---------------------------------------------------------------------------------

void Ads::RequestBanner() {
  // A replaced banner goes away, so only one strip is ever on screen.
  if (bannerView) bannerView->Destroy();
  bannerView = admob_->CreateBanner(androidAdmobBanner, AdSize::SmartBanner,
                                    bannerPos == 0 ? AdPosition::Top : AdPosition::Bottom);
  // The new banner has nothing to show until its own load event. Left true from the old banner,
  // the flag would let ShowBanner act on an empty view.
  bannerAdLoaded = false;
  Handle<Ads> self(this);
  bannerView->OnAdLoaded.Add([self] {
    if (Ads* ads = self.get()) ads->HandleAdLoaded();
  });
  bannerView->OnAdFailedToLoad.Add([self](const std::string& message) {
    if (Ads* ads = self.get()) ads->HandleAdFailedToLoad(message);
  });
  bannerView->OnAdOpening.Add([] { Log::Info("HandleAdOpened event received"); });
  bannerView->OnAdClosed.Add([] { Log::Info("HandleAdClosed event received"); });
  bannerView->OnAdLeavingApplication.Add(
      [] { Log::Info("HandleAdLeftApplication event received"); });
  bannerView->LoadAd(BuildRequest());
  // A new banner view appears by itself as soon as it has an ad. Hidden here, it waits until
  // HandleAdLoaded or ShowBanner shows it.
  bannerView->Hide();
}

void Ads::HandleAdLoaded() {
  bannerAdLoaded = true;
  // banner_showing still holds the last wish given to a loaded banner, so a replacement requested
  // while the banner was on comes up without another call.
  if (banner_showing && bannerView) bannerView->Show();
  Log::Info("HandleAdLoaded event received.");
}

void Ads::HandleAdFailedToLoad(const std::string& message) {
  // With the flag down, the next ShowBanner requests a new banner, which is how a failed load is
  // tried again.
  bannerAdLoaded = false;
  Log::Info("HandleFailedToReceiveAd event received with message: " + message);
}

void Ads::ShowBanner(bool show) {
  Log::Info(std::string("Show Admob Banner : ") + (show ? "True" : "False"));
  if (!useBanner) return;
  if (bannerView && bannerAdLoaded) {
    banner_showing = show;
    if (show)
      bannerView->Show();
    else
      bannerView->Hide();
  } else {
    Log::Info("Call RequestBanner first!");
    RequestBanner();
  }
}

// ---- Rewarded videos ------------------------------------------------------------------------

bool Ads::PolicyHasAdmob() const {
  return rewardAdsType == RewardAdsType::Admob || rewardAdsType == RewardAdsType::AdmobAndUnity;
}

bool Ads::AdmobVideoLoaded() const { return admobRewardAds && admobRewardAds->IsLoaded(); }

bool Ads::CanShowUnityReward() const {
  bool policy =
      rewardAdsType == RewardAdsType::Unity || rewardAdsType == RewardAdsType::AdmobAndUnity;
  return policy && unity_ && unity_->IsReady(RewardedZoneId);
}

bool Ads::CanShowAdmobReward() const { return PolicyHasAdmob() && AdmobVideoLoaded(); }

bool Ads::CanShowRewardAds() {
  // Both conditions are needed: a limit of 0 or less refuses here, and so does a counter that has
  // run down to 0. Only then does it matter whether a video is loaded, on AdMob first and on Unity
  // Ads second.
  if (limitRewardAds >= 1 && rewardAdsCounter >= 1) {
    if (PolicyHasAdmob() && AdmobVideoLoaded()) return true;
    return CanShowUnityReward();
  }
  Log::Error("limitRewardAds : " + std::to_string(limitRewardAds));
  Log::Warning("rewardAdsCounter : " + std::to_string(rewardAdsCounter));
  return false;
}

void Ads::ShowRewardedAds() {
  Log::Info(std::string("Reward ads type : ") + RewardAdsTypeName(rewardAdsType));
  switch (rewardAdsType) {
    case RewardAdsType::Admob: _ShowAdmobRewardedAds(); break;
    case RewardAdsType::Unity: _ShowUnityRewardAds(); break;
    case RewardAdsType::AdmobAndUnity: {
      int a = DrawSix();
      Log::Info(std::to_string(a));
      // 1, 3 and 5 start with Unity Ads, 2, 4 and 6 with AdMob. This only sets who is asked first,
      // since both methods turn to the other network when they have no video.
      if (a % 2 == 1)
        _ShowUnityRewardAds();
      else
        _ShowAdmobRewardedAds();
      break;
    }
    case RewardAdsType::None: break;
  }
}

void Ads::_ShowAdmobRewardedAds() {
  Log::Info("Show Admob Reward Ads");
  if (PolicyHasAdmob() && AdmobVideoLoaded()) {
    if (limitRewardAds >= 1 && rewardAdsCounter >= 1) {
      // A new video pays its reward and closes once. Reset here, on our show: the networks
      // do not all raise an opening event.
      admobRewardPaid_ = admobClosed_ = false;
      admobRewardAds->Show();
      // The allowance is charged on showing, so a video closed early costs as much as one watched
      // to its end.
      SaveRewardAdsInfo();
    }
    // Also reached when the allowance is used up. There is no turn to Unity Ads then, as its
    // videos draw on the same counter.
    return;
  }
  if (PolicyHasAdmob()) RequestAdmobRewardedAds();
  // The two show methods call each other only after checking that the other network has a video
  // ready, so the calls cannot go round in a circle. The AdMob request above is for a later try.
  if (CanShowUnityReward()) _ShowUnityRewardAds();
}

void Ads::_ShowUnityRewardAds() {
  Log::Info("Show Unity Reward Ads");
  if (CanShowUnityReward()) {
    ShowUnityRewardedAd(nullptr);
    return;
  }
  if (PolicyHasAdmob() && AdmobVideoLoaded()) {
    _ShowAdmobRewardedAds();
    return;
  }
  if (PolicyHasAdmob()) RequestAdmobRewardedAds();
}

// The callback runs only for a video that was handed to the network. When the placement is not
// ready, or the allowance is used up, the method returns without calling it.
void Ads::ShowUnityRewardedAd(std::function<void(ShowResult)> callback) {
  if (!unity_->IsReady(RewardedZoneId)) {
    Log::Info(std::string("Ads not ready for zone '") + RewardedZoneId + "'");
    return;
  }
  if (!callback) {
    Handle<Ads> self(this);
    callback = [self](ShowResult result) {
      if (Ads* ads = self.get()) ads->HandleUnityShowResult(result);
    };
  }
  // One outcome per shown video, even if the network reports twice.
  auto reported = std::make_shared<bool>(false);
  // The flag sits behind a shared pointer because copying a std::function copies its captures;
  // with a plain bool each copy would allow a result of its own.
  auto once = [reported, callback](ShowResult result) {
    if (*reported) {
      Log::Warning("Unity reward ads : a second result for one video was ignored");
      return;
    }
    *reported = true;
    // The flag is already set, so a further result that arrives while the callback runs is dropped
    // too.
    callback(result);
  };
  // With no allowance configured the video is shown uncounted.
  if (limitRewardAds <= 0) {
    unity_->Show(RewardedZoneId, once);
    return;
  }
  if (rewardAdsCounter <= 0) return;
  unity_->Show(RewardedZoneId, once);
  SaveRewardAdsInfo();
}

// The two enums number their outcomes differently: Finished is 2 while Rewarded is 0. A cast would
// mix them up, so each case is mapped by name.
void Ads::HandleUnityShowResult(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      Log::Error("Unity reward ads : The ad failed to be shown.");
      ReportRewardAds(RewardAdsResult::Failed, RewardAdsType::Unity);
      break;
    case ShowResult::Skipped:
      Log::Info("Unity reward ads : The ad was skipped before reaching the end.");
      ReportRewardAds(RewardAdsResult::Skipped, RewardAdsType::Unity);
      break;
    case ShowResult::Finished:
      Log::Info("Unity reward ads : The ad was successfully shown.");
      ReportRewardAds(RewardAdsResult::Rewarded, RewardAdsType::Unity);
      break;
  }
}

void Ads::RequestAdmobRewardedAds() {
  admobRewardAds = &admob_->RewardedVideo();
  AdRequest request = BuildRequest();
  if (!rewardHandlersAttached_) {
    // The network has one shared video object, so its handlers are added once. Added with every
    // request, they would report one failed load as many times as there had been requests.
    rewardHandlersAttached_ = true;
    Handle<Ads> self(this);
    admobRewardAds->OnAdRewarded.Add([self](const std::string&, double) {
      Ads* ads = self.get();
      if (!ads) return;
      if (ads->admobRewardPaid_) {
        Log::Warning("Admob reward : a second reward for one video was ignored");
        return;
      }
      ads->admobRewardPaid_ = true;
      Log::Info("Admob reward : VideoRewarded");
      ads->ReportRewardAds(RewardAdsResult::Rewarded, RewardAdsType::Admob);
    });
    admobRewardAds->OnAdClosed.Add([self] {
      Ads* ads = self.get();
      if (!ads || ads->admobClosed_) return;
      ads->admobClosed_ = true;
      Log::Info("Admob reward : VideoClosed");
      ads->ReportRewardAds(RewardAdsResult::Skipped, RewardAdsType::Admob);
    });
    admobRewardAds->OnAdFailedToLoad.Add([self](const std::string&) {
      Ads* ads = self.get();
      if (!ads) return;
      Log::Info("Admob reward : OnAdFailedToLoad");
      // When both networks are in the policy, a failed AdMob load is reported only if Unity Ads
      // has no video either, since otherwise a video can still be shown.
      if (ads->rewardAdsType == RewardAdsType::AdmobAndUnity &&
          !ads->unity_->IsReady(RewardedZoneId))
        ads->ReportRewardAds(RewardAdsResult::Failed, RewardAdsType::Admob);
    });
  }
  admobRewardAds->LoadAd(request, androidAdmobReward);
}

void Ads::SaveRewardAdsInfo() {
  if (limitRewardAds < 1) return;
  // Both callers check that the counter is at least 1, so it does not go below 0. It is written
  // back at each step, so a restart on the same day goes on with what is left.
  --rewardAdsCounter;
  if (PrefStore* prefs = PrefStore::Current()) prefs->SetInt(kRewardCounterKey, rewardAdsCounter);
}

std::string Ads::GetDebugInfoString() {
  Ads* live = Instance() ? Instance() : this;
  // The text is added to what info already holds, so it grows with each call.
  live->info += "limitRewardVideo : " + std::to_string(limitRewardAds) + "\n";
  live->info += "rewardVideoCounter : " + std::to_string(rewardAdsCounter);
  return live->info;
}

// ---- The reward event -------------------------------------------------------------------------

Ads::HandlerToken Ads::AddRewardAdsHandler(RewardAdsDelegate handler) {
  // Tokens come from an atomic counter and begin at 1, so two threads attaching at once get
  // different ones.
  HandlerToken token = ++nextToken_;
  auto cur = Handlers();
  while (true) {
    auto next = std::make_shared<HandlerList>(*cur);
    // The handler is copied, not moved, because a failed exchange builds the list again and needs
    // it once more.
    next->push_back({token, handler});
    std::shared_ptr<const HandlerList> replacement = std::move(next);
    // On failure cur is loaded with the list now in place, and the next round builds on that, so a
    // handler another thread has just attached is not lost. The weak form may also fail for no
    // reason, which the loop absorbs.
    if (std::atomic_compare_exchange_weak(&handlers_, &cur, replacement)) break;
  }
  return token;
}

void Ads::RemoveRewardAdsHandler(HandlerToken token) {
  auto cur = Handlers();
  while (true) {
    // Lists are never changed once published; the ones to keep are copied into a new list. An
    // unknown token simply publishes an equal one.
    auto next = std::make_shared<HandlerList>();
    for (const HandlerEntry& e : *cur)
      if (e.token != token) next->push_back(e);
    std::shared_ptr<const HandlerList> replacement = std::move(next);
    if (std::atomic_compare_exchange_weak(&handlers_, &cur, replacement)) break;
  }
}

bool Ads::HasRewardAdsHandler() const { return !Handlers()->empty(); }

void Ads::ClearRewardAdsHandler() {
  // No loop is needed, because the new list does not depend on the old one.
  std::atomic_store(&handlers_,
                    std::shared_ptr<const HandlerList>(std::make_shared<HandlerList>()));
}

void Ads::ReportRewardAds(RewardAdsResult result, RewardAdsType type) {
  // The list taken here stays alive and unchanged for the whole round. A handler attached during
  // the round is first called in the next one, and a handler removed during it may still get this
  // report.
  auto list = Handlers();
  for (const HandlerEntry& e : *list)
    if (e.fn) e.fn(result, type);
}

}  // namespace Zorvek
