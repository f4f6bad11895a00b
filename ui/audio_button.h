// The sound on/off toggle: a ButtonX that flips its state and icon at the click; its
// listener (set by the scene) passes the new state to the sound player.
#pragma once
#include "platform/graphics.h"
#include "ui/button_x.h"

class AudioButton : public ButtonX {
 public:
  Node* icon = nullptr;  // carries the Image that shows the state
  SpriteId iconOn = kNoSprite;
  SpriteId iconOff = kNoSprite;
  bool mute = false;

  bool Mute() const { return mute; }
  void SwitchState();
  // Shows a state without telling anyone (used when a panel opens).
  void SetMute(bool value);
  void BeginClick() override { SwitchState(); }

 private:
  void ShowIcon();
};
