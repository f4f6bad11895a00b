// Scripted ad networks for tests: loads wait until the test answers them (filled or not),
// shows are recorded, and the test plays a shown video to its end or closes it early.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_networks.h"

namespace fakes {

using namespace Zorvek;

class FakeBanner : public AdmobBannerView {
 public:
  FakeBanner(std::string id, AdPosition pos) : unitId(std::move(id)), position(pos) {}
  void LoadAd(const AdRequest& r) override {
    ++loads;
    lastRequest = r;
  }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  void Destroy() override { destroyed = true; }
  void Answer(bool filled) {
    loaded = filled;
    if (filled)
      OnAdLoaded.Raise();
    else
      OnAdFailedToLoad.Raise("No fill");
  }
  // What a player sees: a banner that has an ad and has not been hidden.
  bool OnScreen() const { return visible && loaded && !destroyed; }
  std::string unitId;
  AdPosition position;
  AdRequest lastRequest;
  int loads = 0;
  bool visible = true;  // a new banner view shows until hidden, as the network's does
  bool loaded = false, destroyed = false;
};

class FakeInterstitial : public AdmobInterstitial {
 public:
  explicit FakeInterstitial(std::string id) : unitId(std::move(id)) {}
  void LoadAd(const AdRequest& r) override {
    ++loads;
    lastRequest = r;
  }
  // A destroyed ad counts as not loaded, even if it is answered later.
  bool IsLoaded() const override { return loaded && !destroyed; }
  void Show() override {
    ++shows;
    // An ad is used up by one show. The flag is cleared before the event, so a handler that asks
    // IsLoaded already gets false.
    loaded = false;
    OnAdOpening.Raise();
  }
  void Destroy() override { destroyed = true; }
  void Answer(bool filled) {
    loaded = filled;
    if (filled)
      OnAdLoaded.Raise();
    else
      OnAdFailedToLoad.Raise("No fill");
  }
  void Close() { OnAdClosed.Raise(); }
  std::string unitId;
  AdRequest lastRequest;
  int loads = 0, shows = 0;
  bool loaded = false, destroyed = false;
};

class FakeRewardedVideo : public AdmobRewardedVideo {
 public:
  void LoadAd(const AdRequest& r, const std::string& id) override {
    ++loads;
    lastRequest = r;
    lastUnitId = id;
  }
  bool IsLoaded() const override { return loaded; }
  void Show() override {
    ++shows;
    loaded = false;
    if (raisesOpening) OnAdOpening.Raise();
    if (raisesStarted) OnAdStarted.Raise();
  }
  void Answer(bool filled) {
    loaded = filled;
    if (filled)
      OnAdLoaded.Raise();
    else
      OnAdFailedToLoad.Raise("No fill");
  }
  // Plays the shown video: to the reward (then closed) or closed before it.
  void Watch(bool toTheEnd) {
    if (toTheEnd) OnAdRewarded.Raise("coins", 3);
    OnAdClosed.Raise();
  }
  AdRequest lastRequest;
  std::string lastUnitId;
  int loads = 0, shows = 0;
  bool loaded = false;
  // Not every network raises these; the reward, the close and a failed load always come.
  bool raisesOpening = true, raisesStarted = true;
};

// Shares ownership of each ad it creates, so tests can inspect those the facade has dropped. The
// lists only grow, in order of creation, so an index tells which request made the ad. Initialize
// appends too, which makes a repeated start-up visible.
class FakeAdmob : public AdmobService {
 public:
  void Initialize(const std::string& appId) override { initializedWith.push_back(appId); }
  std::shared_ptr<AdmobBannerView> CreateBanner(const std::string& id, AdSize,
                                                AdPosition pos) override {
    banners.push_back(std::make_shared<FakeBanner>(id, pos));
    return banners.back();
  }
  std::shared_ptr<AdmobInterstitial> CreateInterstitial(const std::string& id) override {
    interstitials.push_back(std::make_shared<FakeInterstitial>(id));
    return interstitials.back();
  }
  AdmobRewardedVideo& RewardedVideo() override { return video; }

  FakeInterstitial* LastInterstitial() const {
    return interstitials.empty() ? nullptr : interstitials.back().get();
  }
  FakeBanner* LastBanner() const { return banners.empty() ? nullptr : banners.back().get(); }
  int InterstitialShows() const {
    int n = 0;
    for (auto& i : interstitials) n += i->shows;
    return n;
  }

  std::vector<std::string> initializedWith;
  std::vector<std::shared_ptr<FakeBanner>> banners;
  std::vector<std::shared_ptr<FakeInterstitial>> interstitials;
  FakeRewardedVideo video;
};

class FakeUnityAds : public UnityAdsService {
 public:
  bool IsSupported() const override { return supported; }
  bool IsInitialized() const override { return initialized; }
  void Initialize(const std::string& gameId, bool testMode) override {
    initializedWith = gameId;
    testModeFlag = testMode;
    initialized = true;
  }
  bool IsReady() const override { return IsReady("video"); }
  bool IsReady(const std::string& placement) const override {
    // A placement without an entry is not ready, so tests opt in through the map. Show neither
    // checks nor clears readiness, and a placement stays ready over several shows.
    auto it = ready.find(placement);
    return it != ready.end() && it->second;
  }
  void Show(const std::string& placement) override { Show(placement, nullptr); }
  void Show(const std::string& placement, std::function<void(ShowResult)> cb) override {
    shown.push_back(placement);
    // Only the latest callback is kept. A show without one stores null, and Finish then does
    // nothing.
    pending = std::move(cb);
  }
  // Ends the video shown last with `result`.
  void Finish(ShowResult result) {
    // Runs a copy, because the callback may start another show and so replace pending while it
    // runs. Pending is not cleared, so a second Finish repeats the result.
    auto cb = pending;
    if (cb) cb(result);
  }

  bool supported = true, initialized = false, testModeFlag = false;
  std::string initializedWith;
  std::map<std::string, bool> ready;
  std::vector<std::string> shown;
  std::function<void(ShowResult)> pending;
};

// Installs a pair of fakes for the lifetime of the object.
struct FakeNetworks {
  // AdNetworks receives the addresses of the members, so this object must stay in place and
  // outlive the engine that uses it. Only one may live at a time, since its destructor clears the
  // registration.
  FakeNetworks() { AdNetworks::Set(&admob, &unity); }
  ~FakeNetworks() { AdNetworks::Set(nullptr, nullptr); }
  FakeAdmob admob;
  FakeUnityAds unity;
};

}  // namespace fakes
