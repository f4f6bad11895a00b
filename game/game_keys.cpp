#include "game/game_keys.h"

#include "platform/input.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"

namespace {

void Tap(ButtonX* button) {
  if (button && button->IsActiveAndEnabled()) button->OnClicked();
}

}  // namespace

void GameKeys::Update() {
  bool back = Input::GetKeyDown(Key::Escape);
  bool pause = Input::GetKeyDown(Key::P) || Input::GetKeyDown(Key::Space);
  if (!back && !pause) return;
  GUIMain* main = GUIMain::Instance();
  GUIIngame* hud = GUIIngame::Instance();
  if (!main || !hud) return;
  PanelOptions* options = main->optionsPanel;
  PanelReward* reward = main->rewardPanel;
  PanelGameOver* over = main->gameOverPanel;
  // A key waits, as a tap would, until the panel on screen has finished moving.
  const GUIPanel* panels[] = {options, reward, over, main->loadingPanel};
  for (const GUIPanel* panel : panels)
    if (panel && panel->Animating()) return;

  if (options && options->IsOpen()) {
    Tap(options->btResume);
  } else if (reward && reward->IsOpen()) {
    if (back) Tap(reward->btExit);
  } else if (over && over->IsOpen()) {
    if (back) Tap(over->GetButtonAt(0));  // back from the result is back to the map
  } else {
    Tap(hud->btPause);
  }
}
