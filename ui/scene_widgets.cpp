/*
 * Switches the nodes of small menu widgets on and off, skipping references that are not set.
 */
#include "ui/scene_widgets.h"

#include "platform/ui.h"

void MenuComplete::ShowGift(bool show) {
  if (rewardCoin) rewardCoin->SetActive(show);
}

void GemsShop::EnableRewardVideo(bool enable) {
  if (btVideo) btVideo->SetActive(enable);
  // Without the text node there is no first child to switch either, so only the button changes.
  if (!txtInfo) return;
  if (auto* label = txtInfo->GetComponent<Text>())
    label->text =
        enable ? "Watch Video and get 10 coins" : "Out of coins. Please comeback tomorrow";
  if (Node* first = txtInfo->Child(0)) first->SetActive(enable);
}

void btInfo::Start() {
  ShowInfoPanel(false);
  ShowLoading(false);
}

void btInfo::ShowInfoPanel(bool show) {
  if (panelInfo) panelInfo->SetActive(show);
}

void btInfo::ShowLoading(bool show) {
  if (Loading) Loading->SetActive(show);
}
