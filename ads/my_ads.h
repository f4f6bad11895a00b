// The ad pacing: the time gate in front of the facade's interstitials. The game calls
// ShowAds at every natural break; a call is let through to the facade's opportunity count
// only when `adsLimitTime` whole seconds of game time have passed since the last call let
// through. Banner wishes are passed on to the facade.
#pragma once
#include "ads/ads.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace Zorvek {

class MyAds : public Component, public SingleInstance<MyAds> {
 public:
  int adsLimitTime = 120;  // seconds between two calls let through

  virtual void ShowAds();
  virtual void ShowBanner(bool show) {
    if (Ads* ads = Ads::Instance()) ads->ShowBanner(show);
  }
  void ResetAds() { timer = 0; }
  int Timer() const { return timer; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  Routine _Count();
  int timer = 0;
  bool playing = true;
  bool claimed_ = false;
};

}  // namespace Zorvek
