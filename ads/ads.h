// The ads facade: the one object through which the game asks for banners and rewarded
// videos, and the reward event that reports each rewarded video's outcome. This build has
// no ad network connected yet: nothing can be shown, so no reward result is ever reported.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace Zorvek {

class Ads : public Component, public SingleInstance<Ads> {
 public:
  enum class RewardAdsResult : int { Rewarded = 0, Skipped = 1, Failed = 2 };
  enum class RewardAdsType : int { Admob = 0, Unity = 1, AdmobAndUnity = 2, None = 3 };
  using RewardAdsDelegate = std::function<void(RewardAdsResult, RewardAdsType)>;

  // Whether a rewarded video can be offered now: never, with no network connected.
  virtual bool CanShowRewardAds() { return false; }
  // Asks for a rewarded video; with nothing to show no result is reported.
  virtual void ShowRewardedAds() { Log::Info("Rewarded video requested: no video to show"); }
  virtual void ShowBanner(bool show) {
    Log::Info(show ? "Banner requested: no banner to show" : "Banner hidden");
  }

  // The reward event. Handlers may be attached and removed from any thread.
  void AddRewardAdsHandler(RewardAdsDelegate handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    handlers_.push_back(std::move(handler));
  }
  bool HasRewardAdsHandler() const {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    return !handlers_.empty();
  }
  void ClearRewardAdsHandler() {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    handlers_.clear();
  }

 protected:
  void Awake() override { ClaimPersistent(this); }
  // Calls every attached handler, in the order of attachment.
  void ReportRewardAds(RewardAdsResult result, RewardAdsType type) {
    std::vector<RewardAdsDelegate> copy;
    {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      copy = handlers_;
    }
    for (auto& h : copy)
      if (h) h(result, type);
  }

 private:
  mutable std::mutex handlersMutex_;
  std::vector<RewardAdsDelegate> handlers_;
};

}  // namespace Zorvek
