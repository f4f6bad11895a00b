/*
 * Keeps the two process-wide service pointers and hands out do-nothing fallbacks while they are
 * null, so callers get a usable reference and need no null check. The fallbacks raise no events
 * and report nothing as loaded, ready or supported. The pointers are borrowed: whoever calls Set
 * must keep the services alive for as long as anyone uses them.
 */
#include "ads/ad_networks.h"

namespace Zorvek {

namespace {

// Stand-ins for an unset network: nothing ever loads and nothing is ever ready.
class NoBanner : public AdmobBannerView {
 public:
  void LoadAd(const AdRequest&) override {}
  void Show() override {}
  void Hide() override {}
  void Destroy() override {}
};

class NoInterstitial : public AdmobInterstitial {
 public:
  void LoadAd(const AdRequest&) override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Destroy() override {}
};

class NoRewardedVideo : public AdmobRewardedVideo {
 public:
  void LoadAd(const AdRequest&, const std::string&) override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
};

class NoAdmob : public AdmobService {
 public:
  void Initialize(const std::string&) override {}
  std::shared_ptr<AdmobBannerView> CreateBanner(const std::string&, AdSize, AdPosition) override {
    return std::make_shared<NoBanner>();
  }
  std::shared_ptr<AdmobInterstitial> CreateInterstitial(const std::string&) override {
    return std::make_shared<NoInterstitial>();
  }
  AdmobRewardedVideo& RewardedVideo() override { return video_; }

 private:
  // A member, because RewardedVideo returns a reference that the caller keeps; it lives as long as
  // the service itself.
  NoRewardedVideo video_;
};

class NoUnityAds : public UnityAdsService {
 public:
  bool IsSupported() const override { return false; }
  bool IsInitialized() const override { return false; }
  void Initialize(const std::string&, bool) override {}
  bool IsReady() const override { return false; }
  bool IsReady(const std::string&) const override { return false; }
  void Show(const std::string&) override {}
  void Show(const std::string&, std::function<void(ShowResult)>) override {}
};

AdmobService* g_admob = nullptr;
UnityAdsService* g_unity = nullptr;

}  // namespace

AdmobService& AdNetworks::Admob() {
  static NoAdmob none;
  return g_admob ? *g_admob : none;
}

UnityAdsService& AdNetworks::Unity() {
  static NoUnityAds none;
  return g_unity ? *g_unity : none;
}

// Null for either argument brings back that network's fallback. References handed out earlier
// still point at the former service.
void AdNetworks::Set(AdmobService* admob, UnityAdsService* unity) {
  g_admob = admob;
  g_unity = unity;
}

}  // namespace Zorvek
