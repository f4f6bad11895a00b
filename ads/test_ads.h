// Two test screens for trying the ads facade by hand: TestAds for interstitials, the
// facade's diagnostic text and a Unity Ads rewarded video with its own result handling;
// TestAds2 for the three rewarded-video routes and the reward event. Their handlers are
// bound to the buttons of the development scenes "TestAds" and "TestAds2". Every call into
// the facade is skipped when there is none.
#pragma once
#include <string>

#include "ads/ads.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace Zorvek {

class TestAds : public Component, public SingleInstance<TestAds> {
 public:
  Handle<Text> txtInfo;

  void bt_ShowAds_clicked();
  void bt_ShowAdmob_clicked();
  void bt_UnityAds_clicked();
  void bt_ChartBoostAds_clicked();
  void bt_ShowVungleAds_clicked();
  void bt_MoreApps_clicked();
  void btGetReward_clicked();
  void bt_TestChartBoost_clicked();
  void btPlayrefClear_clicked();

  // The delayed shows, 5 seconds after their button.
  void ShowAds();
  void ShowAdmob();
  void ShowUnityAds();
  void ShowChartBoost();
  void ShowVungle();
  void ShowMoreApps();

  // The result of the Unity Ads rewarded video shown by btGetReward_clicked.
  void HandleShowResult(ShowResult result);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void SetInfo(const std::string& text);
  void Later(void (TestAds::*show)());
  Routine _ShowInfo();
  bool claimed_ = false;
};

class TestAds2 : public Component {
 public:
  Selectable* btUnity = nullptr;
  Selectable* btAdmob = nullptr;
  Selectable* btUnityAndAdmob = nullptr;

  void btUnityRewardAds_clicked();
  void btAdmobRewardAds_clicked();
  void btUnityAndAdmobRewardAds_clicked();

 protected:
  void Start() override;

 private:
  Routine _SetButtons();
};

}  // namespace Zorvek
