/*
 * Drives the ads object by hand from buttons and shows the outcome in a text field or the log.
 * Most buttons in the first component work in two steps: ask a network for an ad, then call the
 * matching show method five seconds later through one shared delay helper. The rewarded ad skips
 * the delay and reports back through a callback. The second component enables its reward buttons
 * from what the ads object says it can show, and its results go to the log.
 */
#include "ads/test_ads.h"

#include "platform/prefs.h"

namespace Zorvek {

namespace {
// The 5s in this text repeats the delay in Later; change both together.
constexpr const char* kWait = "Wait for 5s";
}

// ---- TestAds ----------------------------------------------------------------------------------

void TestAds::Awake() { claimed_ = ClaimPersistent(this); }

void TestAds::Start() {
  // An instance whose claim failed leaves the info text alone.
  if (claimed_) StartRoutine(_ShowInfo());
}

Routine TestAds::_ShowInfo() {
  co_await Seconds(2);
  // The text and the ads object are looked up after the wait, because either may have gone during
  // those two seconds.
  if (Text* t = txtInfo.get())
    if (Ads* ads = Ads::Instance()) t->text = ads->GetDebugInfoString();
}

void TestAds::SetInfo(const std::string& text) {
  if (Text* t = txtInfo.get()) t->text = text;
}

void TestAds::Later(void (TestAds::*show)()) {
  // The callback holds a handle instead of this, so if the component is gone after five seconds
  // the lookup gives null and nothing is shown.
  Handle<TestAds> self(this);
  Invoke(5.0f, [self, show] {
    if (TestAds* t = self.get()) (t->*show)();
  });
}

void TestAds::bt_ShowAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->RequestRadomAds();
  SetInfo(kWait);
  Later(&TestAds::ShowAds);
}

void TestAds::bt_ShowAdmob_clicked() {
  if (Ads* ads = Ads::Instance()) ads->RequestAds(Ads::AdsType::Admob);
  SetInfo(kWait);
  Later(&TestAds::ShowAdmob);
}

void TestAds::bt_UnityAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->RequestAds(Ads::AdsType::Unity);
  SetInfo(kWait);
  Later(&TestAds::ShowUnityAds);
}

void TestAds::bt_ChartBoostAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->RequestAds(Ads::AdsType::Chartboost);
  SetInfo(kWait);
  Later(&TestAds::ShowChartBoost);
}

void TestAds::bt_ShowVungleAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->RequestAds(Ads::AdsType::Vungle);
  SetInfo(kWait);
  Later(&TestAds::ShowVungle);
}

void TestAds::bt_MoreApps_clicked() {
  // Nothing is requested here; the click only waits and then shows.
  SetInfo(kWait);
  Later(&TestAds::ShowMoreApps);
}

void TestAds::btGetReward_clicked() {
  Ads* ads = Ads::Instance();
  if (!ads) return;
  Handle<TestAds> self(this);
  ads->ShowUnityRewardedAd([self](ShowResult result) {
    if (TestAds* t = self.get()) t->HandleShowResult(result);
  });
}

void TestAds::bt_TestChartBoost_clicked() { SceneManager::LoadScene("ChartboostExample"); }

void TestAds::btPlayrefClear_clicked() {
  if (PrefStore* prefs = PrefStore::Current()) {
    // This empties the whole preference store, not just the ad settings.
    prefs->DeleteAll();
    prefs->Flush();
  }
}

void TestAds::ShowAds() {
  if (Ads* ads = Ads::Instance()) ads->ShowRandomAds();
}
void TestAds::ShowAdmob() {
  if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Admob);
}
void TestAds::ShowUnityAds() {
  if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Unity);
}
void TestAds::ShowChartBoost() {
  if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Chartboost);
}
void TestAds::ShowVungle() {
  if (Ads* ads = Ads::Instance()) ads->ShowAds(Ads::AdsType::Vungle);
}
void TestAds::ShowMoreApps() {
  if (Ads* ads = Ads::Instance()) ads->ShowMoreApps();
}

void TestAds::HandleShowResult(ShowResult result) {
  std::string message;
  const char* name = nullptr;
  switch (result) {
    case ShowResult::Failed:
      message = "The ad failed to be shown.";
      name = "Failed";
      Log::Error(message);
      break;
    case ShowResult::Skipped:
      message = "The ad was skipped before reaching the end.";
      name = "Skipped";
      Log::Info(message);
      break;
    case ShowResult::Finished:
      message = "The ad was successfully shown.";
      name = "Finished";
      Log::Info(message);
      break;
    default: return;
  }
  // name is set on every path that reaches this line, because the default case returns early.
  SetInfo(message + name);
}

// ---- TestAds2 ---------------------------------------------------------------------------------

void TestAds2::Start() {
  if (Ads* ads = Ads::Instance()) {
    // Clearing first keeps a repeated Start from logging each result twice, but it also drops
    // handlers added elsewhere. The new handler captures nothing, so it can outlive this
    // component.
    ads->ClearRewardAdsHandler();
    ads->AddRewardAdsHandler([](Ads::RewardAdsResult result, Ads::RewardAdsType) {
      Log::Info(Ads::RewardAdsResultName(result));
    });
  }
  StartRoutine(_SetButtons());
}

Routine TestAds2::_SetButtons() {
  co_await Seconds(5);
  Ads* ads = Ads::Instance();
  if (!ads) co_return;
  // Availability is read once, so an ad that loads later does not enable its button.
  if (btUnity) btUnity->interactable = ads->CanShowUnityReward();
  if (btAdmob) btAdmob->interactable = ads->CanShowAdmobReward();
  if (btUnityAndAdmob) btUnityAndAdmob->interactable = ads->CanShowRewardAds();
}

void TestAds2::btUnityRewardAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->_ShowUnityRewardAds();
}
void TestAds2::btAdmobRewardAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->_ShowAdmobRewardedAds();
}
void TestAds2::btUnityAndAdmobRewardAds_clicked() {
  if (Ads* ads = Ads::Instance()) ads->ShowRewardedAds();
}

}  // namespace Zorvek
