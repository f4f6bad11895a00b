// The game scene's keys: the back action (Escape, and Android's back) opens the pause panel
// or closes the panel that is open; P and Space pause and resume. Each key presses the
// button a player would tap, so it plays the same sound and pop and obeys the same rules.
#pragma once
#include "platform/engine.h"

class GameKeys : public Component {
 protected:
  void Update() override;
  double UpdateDueIn() const override { return kNotDue; }  // keys only
};
