// The ad pacing: the time gate in front of the facade's interstitials, and the banner
// switch passed on to the facade. Its timer is not wired yet: an interstitial request is
// logged and forwarded to nothing.
#pragma once
#include "ads/ads.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace Zorvek {

class MyAds : public Component, public SingleInstance<MyAds> {
 public:
  // Asks for an interstitial if one is due.
  virtual void ShowAds() { Log::Info("Interstitial requested"); }
  virtual void ShowBanner(bool show) {
    if (Ads* ads = Ads::Instance()) ads->ShowBanner(show);
  }

 protected:
  void Awake() override { ClaimPersistent(this); }
};

}  // namespace Zorvek
