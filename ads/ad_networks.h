// What the game needs of the two ad networks, AdMob (banner, interstitial, rewarded video)
// and Unity Ads (placements of interstitial-style and rewarded videos). The ads facade and
// the in-house ad units speak only to these interfaces; the sandbox networks and the tests'
// scripted networks implement them.
//
// Threads: every call is made on the frame loop, and every event is raised on the frame
// loop (a network with a thread of its own queues its events to the start of a frame).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zorvek {

// A list of handlers; Raise calls each in the order added. A handler may remove itself (or
// another) while the event is being raised.
template <class... A>
class AdEvent {
 public:
  using Token = uint64_t;
  Token Add(std::function<void(A...)> fn) {
    handlers_.push_back({++next_, std::move(fn)});
    return next_;
  }
  void Remove(Token token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == token) {
        handlers_.erase(it);
        return;
      }
  }
  void Raise(A... a) const {
    auto copy = handlers_;
    for (auto& h : copy)
      if (h.second) h.second(a...);
  }
  size_t Count() const { return handlers_.size(); }

 private:
  std::vector<std::pair<Token, std::function<void(A...)>>> handlers_;
  Token next_ = 0;
};

// ---- AdMob ----------------------------------------------------------------------------

struct AdRequest {
  bool tagForChildDirectedTreatment = false;
};

// Banner sizes; only the full-width smart banner is used. Its height on the 1080 x 1920
// reference canvas of a phone held upright:
enum class AdSize { SmartBanner };
inline constexpr float kSmartBannerHeight = 130;

// The network's position codes: 0 top, 1 bottom.
enum class AdPosition : int { Top = 0, Bottom = 1 };

class AdmobBannerView {
 public:
  virtual ~AdmobBannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;  // the network's message
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;
};

class AdmobInterstitial {
 public:
  virtual ~AdmobInterstitial() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
};

// The network's one shared rewarded-video object.
class AdmobRewardedVideo {
 public:
  virtual ~AdmobRewardedVideo() = default;
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdStarted;
  AdEvent<const std::string&, double> OnAdRewarded;  // reward type and amount
  AdEvent<> OnAdClosed;
};

class AdmobService {
 public:
  virtual ~AdmobService() = default;
  virtual void Initialize(const std::string& appId) = 0;
  virtual std::shared_ptr<AdmobBannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                        AdPosition position) = 0;
  virtual std::shared_ptr<AdmobInterstitial> CreateInterstitial(const std::string& adUnitId) = 0;
  virtual AdmobRewardedVideo& RewardedVideo() = 0;
};

// ---- Unity Ads ------------------------------------------------------------------------

enum class ShowResult : int { Failed = 0, Skipped = 1, Finished = 2 };

class UnityAdsService {
 public:
  virtual ~UnityAdsService() = default;
  virtual bool IsSupported() const = 0;
  virtual bool IsInitialized() const = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  // The default placement.
  virtual bool IsReady() const = 0;
  virtual bool IsReady(const std::string& placementId) const = 0;
  virtual void Show(const std::string& placementId) = 0;
  // `resultCallback` receives the outcome once the video has gone.
  virtual void Show(const std::string& placementId,
                    std::function<void(ShowResult)> resultCallback) = 0;
};

// ---- The networks in use ----------------------------------------------------------------

// The services the facade and the ad units take when they start; set by the program (or a
// test) before the ads objects are created. Unset, a network that never fills and a Unity
// Ads that is not supported stand in.
class AdNetworks {
 public:
  static AdmobService& Admob();
  static UnityAdsService& Unity();
  static void Set(AdmobService* admob, UnityAdsService* unity);
};

}  // namespace Zorvek
