// The menu's question before the game closes. Buttons: 0 stay, 1 quit. The back action
// (Escape, Android's back) opens it over the menu's main panel, and closes it again while
// it is open.
#pragma once
#include "platform/ui.h"
#include "ui/gui_panel.h"

class PanelQuit : public GUIPanel {
 public:
  void Stay();
  void Quit();

 protected:
  void Awake() override;
  void Update() override;
  double UpdateDueIn() const override { return kNotDue; }  // the back key only
};
