// The in-house ad library: an ad set (ZKAds, and ZKAdmob for AdMob) that owns up to three ad
// units (banner, interstitial, rewarded video). Each unit loads, shows, hides and retries
// one kind of ad and reports what happens to an optional on-screen logger. It is a second
// route to AdMob beside the ads facade and shares no state with it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "platform/engine.h"
#include "zklib/helper/zk_log.h"

namespace ZKLib::Ads {

using ZKLib::Helper::ZKILog;

enum class ZKAdsType : int { Banner = 0, Interstitial = 1, Rewarded = 2 };
enum class ZKAdsProvider : int { Unity = 0, Admob = 1, UnityAndAdmob = 2 };
enum class ZKRewardAdsResult : int { Rewarded = 0, Skipped = 1, Failed = 2 };

// The networks' published test identifiers, used while a unit or set is in test mode.
inline constexpr const char* kTestAppId = "ca-app-pub-3940256099942544~3347511713";
inline constexpr const char* kTestBannerId = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* kTestInterstitialId = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* kTestRewardedId = "ca-app-pub-3940256099942544/5224354917";

class ZKIAds {
 public:
  virtual ~ZKIAds() = default;
  virtual void Initialize() = 0;
  virtual void RequestAds() = 0;
  virtual void ShowAds() = 0;
  virtual void HideAds() = 0;
};

// One ad unit; its messages start with the name of the object that carries it.
class ZKAdsUnit : public Component, public ZKIAds {
 public:
  std::string androidAdId;
  std::string iOSAdId;
  int tryLoadAd = 5;  // retries granted at each Initialize

  bool IsTest() const { return isTest; }
  void SetIsTest(bool value) { isTest = value; }
  void SetListener(std::function<void(ZKRewardAdsResult)> fn) { listener = std::move(fn); }
  ZKAdsType AdsType() const { return adsType; }
  void SetLogger(ZKILog* log) { logger = log; }

  void Initialize() override;
  void RequestAds() override;
  void ShowAds() override;
  void HideAds() override;
  virtual void TryRequestAd();

  std::string Name() const;
  int TryLoadAdCount() const { return tryLoadAdCount; }
  bool Showing() const { return show; }

 protected:
  void Start() override { StartStep(); }
  virtual void StartStep() {}
  void Append(const std::string& text) const;   // the unit's name, then text, as a new line
  void Replace(const std::string& text) const;  // the same, replacing what is shown
  Zorvek::AdmobService& Admob() const { return Zorvek::AdNetworks::Admob(); }

  bool isTest = true;
  Helper::ZKLogRef logger;
  std::function<void(ZKRewardAdsResult)> listener;
  ZKAdsType adsType = ZKAdsType::Banner;
  bool show = false;
  int tryLoadAdCount = 0;
};

class ZKAdmobBanner : public ZKAdsUnit {
 public:
  int Position = 1;  // the network's position code: 0 top, 1 bottom
  void Initialize() override;
  void RequestAds() override;
  void ShowAds() override;
  void HideAds() override;
  const Zorvek::AdmobBannerView* BannerView() const { return bannerView.get(); }

 private:
  std::shared_ptr<Zorvek::AdmobBannerView> bannerView;
};

class ZKAdmobInterstitial : public ZKAdsUnit {
 public:
  void Initialize() override;
  void RequestAds() override;
  void ShowAds() override;
  void HideAds() override;
  const Zorvek::AdmobInterstitial* InterstitialAd() const { return interstitial.get(); }

 private:
  std::shared_ptr<Zorvek::AdmobInterstitial> interstitial;
};

class ZKAdmobRewarded : public ZKAdsUnit {
 public:
  void Initialize() override;
  void RequestAds() override;
  void ShowAds() override;
  void HideAds() override;

 private:
  void Detach();
  Zorvek::AdmobRewardedVideo* rewardBasedVideo = nullptr;
  bool rewarded = false;
  // What this unit attached to the shared video, so that a new Initialize replaces it.
  std::vector<std::function<void()>> detach_;
};

class ZKUnityInterstitial : public ZKAdsUnit {};
class ZKUnityRewarded : public ZKAdsUnit {};

// The ad set. Any unit may be absent; an operation that needs an absent unit does nothing.
class ZKAds : public Component {
 public:
  ZKAdsUnit* banner = nullptr;
  ZKAdsUnit* interstitial = nullptr;
  ZKAdsUnit* rewarded = nullptr;

  void SetLogger(ZKILog* log) { logger = log; }  // not passed on to the units
  bool IsTest() const { return isTest; }
  void SetIsTest(bool value);

  virtual void Initialize() {}
  virtual void ShowBanner();
  virtual void HideBanner();
  virtual void ShowInterstitial();
  virtual void LoadInterstitial();
  virtual void TryLoadInterstitial();
  virtual void ShowRewarded();
  virtual void SetRewaredListener(std::function<void(ZKRewardAdsResult)> fn);

 protected:
  void Start() override { StartStep(); }
  virtual void StartStep() {}
  bool isTest = true;
  Helper::ZKLogRef logger;
};

class ZKAdmob : public ZKAds {
 public:
  std::string androidAppId;
  std::string iOSAppId;
  void Initialize() override;
};

// Holds the first manager created for the whole run; later ones remove themselves.
class ZKAdsManager : public Component, public SingleInstance<ZKAdsManager> {
 protected:
  void Awake() override { ClaimPersistent(this); }
};

}  // namespace ZKLib::Ads
