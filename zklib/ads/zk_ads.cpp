/*
 * Loads, shows, hides and retries AdMob banners, interstitials and rewarded videos, and passes an
 * ad set's calls on to the units it has. ZKAdmob::Initialize starts the network, then its units;
 * each unit obtains its network ad, attaches callbacks and requests a first load. After that the
 * callbacks keep it going: a failed load leads to TryRequestAd, and closing an interstitial or
 * rewarded video requests the next one. A request or show made before this setup runs Initialize
 * instead, and the pointer to the network ad tells the two cases apart.
 */
#include "zklib/ads/zk_ads.h"

namespace ZKLib::Ads {

using Zorvek::AdPosition;
using Zorvek::AdRequest;
using Zorvek::AdSize;

// ---- ZKAdsUnit ------------------------------------------------------------------------------

std::string ZKAdsUnit::Name() const { return node() ? node()->name : std::string(); }

void ZKAdsUnit::Append(const std::string& text) const {
  if (ZKILog* log = logger.get()) log->LogAppend(Name() + text);
}

void ZKAdsUnit::Replace(const std::string& text) const {
  if (ZKILog* log = logger.get()) log->Log(Name() + text);
}

void ZKAdsUnit::Initialize() {
  // Refills the retry budget; a successful load does not, so failures add up until the next
  // Initialize.
  tryLoadAdCount = tryLoadAd;
  Append(": Initialize");
}

void ZKAdsUnit::RequestAds() { Append(": RequestAds"); }

void ZKAdsUnit::ShowAds() {
  show = true;
  Append(": ShowAds");
}

void ZKAdsUnit::HideAds() {
  show = false;
  Append(": HideAds");
}

// Spends one retry and calls the derived unit's RequestAds. With tryLoadAd at 5, the first load
// and five retries may fail; the sixth failure finds the count at 0 and only logs. Before
// Initialize the count is 0 too, so nothing is requested.
void ZKAdsUnit::TryRequestAd() {
  Append(": TryLoadAd");
  if (tryLoadAdCount >= 1) {
    --tryLoadAdCount;
    RequestAds();
  }
}

// ---- ZKAdmobBanner --------------------------------------------------------------------------

void ZKAdmobBanner::Initialize() {
  ZKAdsUnit::Initialize();
  std::string id = isTest ? kTestBannerId : androidAdId;
  if (id.empty()) Append(": adUnitId is null or empty");
  // A banner made again replaces the one before it on screen.
  if (bannerView) bannerView->Destroy();
  bannerView = Admob().CreateBanner(id, AdSize::SmartBanner,
                                    Position == 0 ? AdPosition::Top : AdPosition::Bottom);
  // The unit's wish, whatever a new view of the network starts as.
  if (show)
    bannerView->Show();
  else
    bannerView->Hide();
  // The callbacks hold a handle, not this, because the network may still call them after the
  // component is destroyed; each one checks it first.
  Handle<ZKAdmobBanner> self(this);
  bannerView->OnAdLoaded.Add([self] {
    if (auto* unit = self.get()) unit->Append(": OnAdLoaded");
  });
  bannerView->OnAdClosed.Add([self] {
    if (auto* unit = self.get()) unit->Append(": OnAdClosed");
  });
  bannerView->OnAdFailedToLoad.Add([self](const std::string&) {
    auto* unit = self.get();
    if (!unit) return;
    unit->TryRequestAd();
    unit->Append(": OnAdFailedToLoad");
  });
  // The view is set by now, so this loads an ad and does not come back into Initialize.
  RequestAds();
}

void ZKAdmobBanner::RequestAds() {
  ZKAdsUnit::RequestAds();
  if (!bannerView)
    Initialize();
  else
    bannerView->LoadAd(AdRequest{});
}

void ZKAdmobBanner::ShowAds() {
  ZKAdsUnit::ShowAds();
  if (!bannerView)
    Initialize();
  else
    bannerView->Show();
}

// Without a view this still builds one and loads an ad, but show is already false, so the new view
// starts hidden.
void ZKAdmobBanner::HideAds() {
  ZKAdsUnit::HideAds();
  if (!bannerView)
    Initialize();
  else
    bannerView->Hide();
}

// ---- ZKAdmobInterstitial ----------------------------------------------------------------------

void ZKAdmobInterstitial::Initialize() {
  ZKAdsUnit::Initialize();
  std::string id = isTest ? kTestInterstitialId : androidAdId;
  if (id.empty()) Append(": adUnitId is null or empty");
  if (interstitial) interstitial->Destroy();
  interstitial = Admob().CreateInterstitial(id);
  Handle<ZKAdmobInterstitial> self(this);
  interstitial->OnAdClosed.Add([self] {
    auto* unit = self.get();
    if (!unit) return;
    unit->Replace(": OnAdClosed");
    // Fetches the next ad as soon as this one closes, so that a later ShowAds can find one loaded.
    unit->RequestAds();
  });
  interstitial->OnAdFailedToLoad.Add([self](const std::string&) {
    auto* unit = self.get();
    if (!unit) return;
    unit->Replace(": OnAdFailedToLoad");
    unit->TryRequestAd();
  });
  interstitial->OnAdLoaded.Add([self] {
    if (auto* unit = self.get()) unit->Replace(": OnAdLoaded");
  });
  RequestAds();
}

void ZKAdmobInterstitial::RequestAds() {
  ZKAdsUnit::RequestAds();
  if (!interstitial)
    Initialize();
  else
    interstitial->LoadAd(AdRequest{});
}

// Shows only an ad that is already loaded. Otherwise the call starts a load and ends; OnAdLoaded
// only logs, so the ad appears at a later ShowAds.
void ZKAdmobInterstitial::ShowAds() {
  ZKAdsUnit::ShowAds();
  if (interstitial && interstitial->IsLoaded())
    interstitial->Show();
  else if (!interstitial)
    Initialize();
  else
    RequestAds();
}

// Drops the ad altogether, so the next request or show goes through Initialize, which also refills
// the retries.
void ZKAdmobInterstitial::HideAds() {
  ZKAdsUnit::HideAds();
  if (interstitial) {
    interstitial->Destroy();
    interstitial.reset();
  }
}

// ---- ZKAdmobRewarded ----------------------------------------------------------------------------

void ZKAdmobRewarded::Detach() {
  for (auto& undo : detach_) undo();
  detach_.clear();
}

void ZKAdmobRewarded::Initialize() {
  ZKAdsUnit::Initialize();
  // The video object is shared: take off what an earlier Initialize attached, so every
  // event is heard once.
  if (rewardBasedVideo) Detach();
  Zorvek::AdmobRewardedVideo* video = &Admob().RewardedVideo();
  rewardBasedVideo = video;
  Handle<ZKAdmobRewarded> self(this);
  auto closed = video->OnAdClosed.Add([self] {
    auto* unit = self.get();
    if (!unit) return;
    unit->RequestAds();
    unit->Replace(": OnAdClosed");
    // The result comes from the flag that OnAdRewarded set earlier in this showing; a close
    // without it counts as Skipped. The flag is cleared only after the listener has been told.
    if (unit->listener)
      unit->listener(unit->rewarded ? ZKRewardAdsResult::Rewarded : ZKRewardAdsResult::Skipped);
    unit->rewarded = false;
  });
  auto failed = video->OnAdFailedToLoad.Add([self](const std::string&) {
    auto* unit = self.get();
    if (!unit) return;
    unit->TryRequestAd();
    unit->Replace(": OnAdFailedToLoad");
    // Reported for every failed load, even when a retry has just been requested, so one run of
    // failures can call the listener several times.
    if (unit->listener) unit->listener(ZKRewardAdsResult::Failed);
  });
  auto reward = video->OnAdRewarded.Add([self](const std::string&, double) {
    auto* unit = self.get();
    if (!unit) return;
    unit->Replace(": OnAdRewarded");
    unit->rewarded = true;
  });
  auto loaded = video->OnAdLoaded.Add([self] {
    if (auto* unit = self.get()) unit->Replace(": OnAdLoaded");
  });
  auto started = video->OnAdStarted.Add([self] {
    auto* unit = self.get();
    if (!unit) return;
    unit->rewarded = false;
    unit->Replace(": OnAdStarted");
  });
  // Each entry removes one callback by the token Add returned. Any callback added above needs an
  // entry here, or it would stay on the shared video and run twice after another Initialize.
  detach_ = {[video, closed] { video->OnAdClosed.Remove(closed); },
             [video, failed] { video->OnAdFailedToLoad.Remove(failed); },
             [video, reward] { video->OnAdRewarded.Remove(reward); },
             [video, loaded] { video->OnAdLoaded.Remove(loaded); },
             [video, started] { video->OnAdStarted.Remove(started); }};
  RequestAds();
}

void ZKAdmobRewarded::RequestAds() {
  ZKAdsUnit::RequestAds();
  if (!rewardBasedVideo) {
    Initialize();
    return;
  }
  // Chosen at each load, so a change of test mode applies from the next request; the banner and
  // interstitial fix their id when they are created.
  std::string id = isTest ? kTestRewardedId : androidAdId;
  if (id.empty()) Replace(": adUnitId is null or empty");
  rewardBasedVideo->LoadAd(AdRequest{}, id);
}

void ZKAdmobRewarded::ShowAds() {
  ZKAdsUnit::ShowAds();
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded())
    rewardBasedVideo->Show();
  else if (!rewardBasedVideo)
    Initialize();
  else
    RequestAds();
}

// Only records the wish: the video is shared and is neither closed nor released here.
void ZKAdmobRewarded::HideAds() { ZKAdsUnit::HideAds(); }

// ---- ZKAds ------------------------------------------------------------------------------------

void ZKAds::SetIsTest(bool value) {
  isTest = value;
  for (ZKAdsUnit* unit : {banner, interstitial, rewarded})
    if (unit) unit->SetIsTest(value);
}

void ZKAds::ShowBanner() {
  if (banner) banner->ShowAds();
}
void ZKAds::HideBanner() {
  if (banner) banner->HideAds();
}
void ZKAds::ShowInterstitial() {
  if (interstitial) interstitial->ShowAds();
}
void ZKAds::LoadInterstitial() {
  if (interstitial) interstitial->RequestAds();
}
// Counts against the unit's retry budget, unlike LoadInterstitial, which requests a load
// regardless.
void ZKAds::TryLoadInterstitial() {
  if (interstitial) interstitial->TryRequestAd();
}
void ZKAds::ShowRewarded() {
  if (rewarded) rewarded->ShowAds();
}
void ZKAds::SetRewaredListener(std::function<void(ZKRewardAdsResult)> fn) {
  if (rewarded) rewarded->SetListener(std::move(fn));
}

void ZKAdmob::Initialize() {
  std::string appId = isTest ? kTestAppId : androidAppId;
  ZKILog* log = logger.get();
  // Without an app id neither the network nor any unit is started.
  if (appId.empty()) {
    if (log) log->LogAppend("#### appID is invalid!!! ####");
    return;
  }
  if (log) log->LogAppend("admob appID: " + appId);
  Zorvek::AdNetworks::Admob().Initialize(appId);
  for (ZKAdsUnit* unit : {banner, interstitial, rewarded})
    if (unit) unit->Initialize();
}

}  // namespace ZKLib::Ads
