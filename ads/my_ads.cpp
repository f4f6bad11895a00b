/*
 * Counts whole seconds in a coroutine and lets an ad opportunity reach the Ads facade only once
 * the count has reached adsLimitTime.
 */
#include "ads/my_ads.h"

namespace Zorvek {

void MyAds::Awake() { claimed_ = ClaimPersistent(this); }

void MyAds::Start() {
  if (claimed_) StartRoutine(_Count());
}

Routine MyAds::_Count() {
  while (playing) {
    co_await Seconds(1);
    ++timer;
  }
}

void MyAds::ShowAds() {
  if (timer < adsLimitTime) {
    Log::Info("Not this time");
    return;
  }
  if (Ads* ads = Ads::Instance()) ads->CheckForAds(false);
  timer = 0;
  Log::Info("Show Ads now");
}

}  // namespace Zorvek
