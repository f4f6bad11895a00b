#include "scenes/ads_objects.h"

#include "ads/ads.h"
#include "ads/my_ads.h"
#include "platform/node.h"

Zorvek::Ads* BuildAdsObjects() {
  using Zorvek::Ads;
  if (Ads* live = Ads::Instance()) return live;
  Node* n = Node::Create("Ads");
  // Built inactive: the facade starts the networks when it wakes, with these settings.
  n->SetActive(false);
  auto* ads = n->AddComponent<Ads>();
  // The networks' published test identifiers: these never serve real ads.
  ads->androidAppID = "ca-app-pub-3940256099942544~3347511713";
  ads->androidAdmobBanner = "ca-app-pub-3940256099942544/6300978111";
  ads->androidAdmobInters = "ca-app-pub-3940256099942544/1033173712";
  ads->androidAdmobReward = "ca-app-pub-3940256099942544/5224354917";
  ads->iOSAppID = ads->androidAppID;
  ads->iosAdmobBanner = ads->androidAdmobBanner;
  ads->iosAdmobInters = ads->androidAdmobInters;
  ads->iosAdmobReward = ads->androidAdmobReward;
  ads->UnityID_Android = "hexfuse-sandbox";
  ads->UnityID_IOS = "hexfuse-sandbox";
  ads->enableTestMode = true;
  // Pacing: an interstitial at every second break let through.
  ads->adsEvery = 2;
  ads->adsDelay = 0;
  // Ten rewarded videos a day, from either network.
  ads->limitRewardAds = 10;
  ads->rewardAdsType = Ads::RewardAdsType::AdmobAndUnity;
  ads->useBanner = true;
  ads->bannerPos = 1;
  auto* pacing = n->AddComponent<Zorvek::MyAds>();
  pacing->adsLimitTime = 60;  // seconds between two breaks let through
  n->SetActive(true);
  return ads;
}

void LeaveBannerRoom(Node* root) {
  using Zorvek::Ads;
  if (!root) return;
  float top = Ads::BannerRoom(Ads::BannerPos::Top);
  float bottom = Ads::BannerRoom(Ads::BannerPos::Bottom);
  if (top == 0 && bottom == 0) return;
  for (size_t i = 0; i < root->ChildCount(); ++i) {
    Node* child = root->Child(i);
    if (child->ui.anchor.y >= 1) child->localPosition.y -= top;
    if (child->ui.anchor.y <= 0) child->localPosition.y += bottom;
  }
}
