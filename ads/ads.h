// The ads facade: the one object through which the game shows advertisements. It drives
// AdMob (banner, interstitial, rewarded video) and Unity Ads (interstitial-style and
// rewarded videos) side by side: it draws which network serves the next interstitial,
// spaces interstitials by a count of opportunities, keeps a daily allowance of rewarded
// videos in the preference store, falls back from one network to the other, and reports
// every rewarded video's outcome through one event.
//
// One persistent instance lives for the whole run; game code reaches it through
// Instance() and skips its calls when there is none. Its settings are configured with the
// ads object before it wakes; it starts both networks when it wakes.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace Zorvek {

class Ads : public Component, public SingleInstance<Ads> {
 public:
  enum class AdsType : int { Unity = 0, Admob = 1, Chartboost = 2, Vungle = 3, Other = 4 };
  enum class RewardAdsType : int { Admob = 0, Unity = 1, AdmobAndUnity = 2, None = 3 };
  enum class RewardAdsResult : int { Rewarded = 0, Skipped = 1, Failed = 2 };
  enum class BannerPos : int { Top = 0, Bottom = 1 };
  using RewardAdsDelegate = std::function<void(RewardAdsResult, RewardAdsType)>;
  using HandlerToken = uint64_t;

  static constexpr const char* RewardedZoneId = "rewardedVideo";
  static constexpr const char* unityPlaceID = "video";

  // ---- Settings ------------------------------------------------------------------------
  bool forKid = false;
  bool enableTestMode = false;
  std::string UnityID_Android, UnityID_IOS;
  std::string androidAppID, iOSAppID;
  std::string androidAdmobBanner, androidAdmobInters, androidAdmobReward;
  std::string iosAdmobBanner, iosAdmobInters, iosAdmobReward;
  int adsEvery = 0;  // raised to 1 at start
  int adsDelay = 0;  // opportunities skipped at the start of a run
  bool useRandomShow = false;
  int randomShowFrom = 1, randomShowTo = 2;
  int limitRewardAds = 0;  // rewarded videos a day; 0 or less: no allowance
  RewardAdsType rewardAdsType = RewardAdsType::Unity;
  bool useBanner = false;
  int bannerPos = 1;  // the network's position code: 0 top, 1 bottom
  int adsCrossPromotionEvery = 0;
  std::string info;  // diagnostic text GetDebugInfoString appends to

  // ---- Operations ----------------------------------------------------------------------
  void Inits();
  void CheckForAds(bool now);
  void RequestRadomAds();
  void ShowRandomAds();
  void RequestAds(AdsType type);
  void ShowAds(AdsType type);
  void RequestBanner();
  virtual void ShowBanner(bool show);
  virtual void ShowRewardedAds();
  void _ShowAdmobRewardedAds();
  void _ShowUnityRewardAds();
  // An absent callback maps the result onto the reward event.
  void ShowUnityRewardedAd(std::function<void(ShowResult)> callback = nullptr);
  virtual bool CanShowRewardAds();
  bool CanShowUnityReward() const;
  bool CanShowAdmobReward() const;
  std::string GetDebugInfoString();
  void CacheMoreApps() {}
  void ShowMoreApps() {}
  void CacheCrossPromotionAds() {}
  void ShowCrossPromotionAds() {}
  void CheckForCrossPromotionAds() { Log::Info("Check For Cross Promotion ..."); }

  // The reward event. Attaching and detaching are safe from any thread: the list is
  // replaced by compare-and-swap. Handlers are called in the order attached.
  HandlerToken AddRewardAdsHandler(RewardAdsDelegate handler);
  void RemoveRewardAdsHandler(HandlerToken token);
  bool HasRewardAdsHandler() const;
  void ClearRewardAdsHandler();

  // ---- State, for the test screens and tests ---------------------------------------------
  AdsType CurrentAdsType() const { return adsType; }
  int AdsCount() const { return adsCount; }
  int AdmobIntersCount() const { return admobIntersCount; }
  int RewardAdsCounter() const { return rewardAdsCounter; }
  bool BannerShowing() const { return banner_showing; }
  bool BannerAdLoaded() const { return bannerAdLoaded; }
  const AdmobBannerView* BannerView() const { return bannerView.get(); }
  const AdmobInterstitial* Interstitial() const { return interstitial.get(); }
  const AdmobInterstitial* InterstitialSlot(int i) const { return interstitials[i & 1].get(); }

  // The canvas units the banner takes at one edge of the screen (0 when no banner goes
  // there), so that the layout can leave room for it.
  static float BannerRoom(BannerPos edge);
  // How far (world units) the camera's picture moves up so that the world stays clear of
  // a bottom banner: the banner's height at the camera's current size.
  static float BannerWorldShift(const Camera& camera);

  static const char* AdsTypeName(AdsType type);
  static const char* RewardAdsTypeName(RewardAdsType type);
  static const char* RewardAdsResultName(RewardAdsResult result);

 protected:
  void Awake() override;
  // Calls every attached handler, in the order of attachment.
  void ReportRewardAds(RewardAdsResult result, RewardAdsType type);

 private:
  struct HandlerEntry {
    HandlerToken token;
    RewardAdsDelegate fn;
  };
  using HandlerList = std::vector<HandlerEntry>;

  void InitUnityAds();
  void InitAdmob();
  void RequestAdmobInterstitial();
  void RequestAdmobRewardedAds();
  void DelayShow() { ShowRandomAds(); }
  void ScheduleDelayShow();
  AdRequest BuildRequest() const;
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const std::string& message);
  void HandleUnityShowResult(ShowResult result);
  void SaveRewardAdsInfo();
  void RedrawAdsEvery();
  bool PolicyHasAdmob() const;
  bool AdmobVideoLoaded() const;
  std::shared_ptr<const HandlerList> Handlers() const { return std::atomic_load(&handlers_); }

  AdmobService* admob_ = nullptr;
  UnityAdsService* unity_ = nullptr;

  std::array<std::shared_ptr<AdmobInterstitial>, 2> interstitials;
  int admobIntersCount = -1;
  std::shared_ptr<AdmobInterstitial> interstitial;
  AdsType adsType = AdsType::Unity;
  int adsCount = 0;
  int rewardAdsCounter = 5;
  AdmobRewardedVideo* admobRewardAds = nullptr;
  bool rewardHandlersAttached_ = false;
  // One shown AdMob video pays at most one reward and closes once, whatever the network
  // reports; both reset when the facade shows the next video.
  bool admobRewardPaid_ = false;
  bool admobClosed_ = false;
  std::shared_ptr<AdmobBannerView> bannerView;
  bool bannerAdLoaded = false;
  bool banner_showing = false;
  int countTryCrossPromotion = 0, adsCPCount = 0;

  // Only read and replaced through the atomic shared-pointer operations.
  std::shared_ptr<const HandlerList> handlers_ = std::make_shared<const HandlerList>();
  std::atomic<HandlerToken> nextToken_{0};
};

}  // namespace Zorvek
