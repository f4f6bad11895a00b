// The game's buttons: ButtonX takes one click at a time (click sound, a short pop, then
// its listener), optionally staying locked after the click. ButtonEffect (the pop) and
// ButtonSound (asks the sound player for the click sound) sit on the same node.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "effects/audio_interface.h"
#include "platform/routine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class ButtonX : public Button {
 public:
  using Listener = std::function<void(ButtonX*)>;

  // True while a click is played out, and while a one-time button stays locked.
  bool clicked = false;
  Listener listener;
  // Stay locked after the click until reset, re-enabled or the cool-down has passed.
  bool oneTime = false;
  // Seconds after which a locked one-time button unlocks; 0 or less: no cool-down.
  float canClickAgainAfter = 0;

  // Bound to the button's onClick by the scene data.
  virtual void OnClicked();
  virtual void BeginClick() {}
  virtual void EndClick() {}

  void SetListener(Listener fn) {
    listener = std::move(fn);
    ++listenerSets_;
  }
  void ResetClicked() { clicked = false; }
  void EnableOneTimeClick(bool enable) { oneTime = enable; }

 protected:
  void OnEnable() override;
  void Update() override;
  // The pop's callback points at this button: it ends with it.
  void OnDestroy() override { pop_.Cancel(); }
  // Busy only while it pops (a tween, which runs frames anyway).
  double UpdateDueIn() const override { return popping_ ? 0 : kNotDue; }

 private:
  void FinishClick();
  Routine _Unlock(float seconds);
  bool popping_ = false;
  Tween pop_ = Tween::Null();
  uint64_t listenerSets_ = 0;  // SetListener calls so far
};

// The pop of a clicked button: out to 1.2 and back.
class ButtonEffect : public Component {
 public:
  float time = 0.1f;  // each half of the pop
  Tween OnClicked(std::function<void()> action);
};

// A reference to the click-sound listener that reads empty once the object behind it
// (the sound player, a scene object) is gone.
class ClickAudioListenerRef {
 public:
  ClickAudioListenerRef() = default;
  ClickAudioListenerRef(AudioInterface::ButtonClickAudioListener* l);  // NOLINT: implicit
  AudioInterface::ButtonClickAudioListener* get() const;
  explicit operator bool() const { return get() != nullptr; }

 private:
  AudioInterface::ButtonClickAudioListener* ptr_ = nullptr;
  std::weak_ptr<char> token_;
  bool tracked_ = false;
};

// Tells the sound player that its button was clicked.
class ButtonSound : public Component {
 public:
  ClickAudioListenerRef listener;
  void OnClicked();
};
