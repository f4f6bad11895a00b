// Small scene widgets whose operations the scene data binds to controls: a reward coin, a
// rewarded-video offer for coins, and an info button with its panel and loading mark.
#pragma once
#include "platform/node.h"

class MenuComplete : public Component {
 public:
  Node* rewardCoin = nullptr;
  void ShowGift(bool show);

 protected:
  void Start() override { ShowGift(false); }
};

class GemsShop : public Component {
 public:
  Node* txtInfo = nullptr;  // carries a Text; its first child shows with the offer
  Node* btVideo = nullptr;
  void EnableRewardVideo(bool enable);
};

class btInfo : public Component {
 public:
  Node* panelInfo = nullptr;
  Node* Loading = nullptr;
  void btInfo_clicked() { ShowInfoPanel(true); }
  void ShowInfoPanel(bool show);
  void ClosePanelInfo() { ShowInfoPanel(false); }
  void ShowLoading(bool show);

 protected:
  void Start() override;
};
