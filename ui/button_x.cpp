#include "ui/button_x.h"

#include "platform/node.h"
#include "platform/object.h"
#include "platform/tween.h"
#include "ui/audio_button.h"

void ButtonX::OnClicked() {
  if (clicked) return;
  clicked = true;
  BeginClick();
  if (auto* sound = GetComponent<ButtonSound>()) sound->OnClicked();
  if (auto* effect = GetComponent<ButtonEffect>()) {
    popping_ = true;
    pressed = true;  // drawn darker while it pops
    // One pointer, held in place (no allocation); the pop is cancelled if the button goes
    // before it ends (OnDestroy), and ends with the node in any case.
    pop_ = effect->OnClicked([this] { FinishClick(); });
  }
  EndClick();
}

void ButtonX::FinishClick() {
  popping_ = false;
  pressed = false;
  // Called from where it is kept (no copy); a listener that replaces itself keeps the
  // replacement.
  uint64_t set = listenerSets_;
  Listener fn = std::move(listener);
  listener = nullptr;
  if (fn) fn(this);
  if (listenerSets_ == set && !listener) listener = std::move(fn);
  clicked = oneTime;
  if (oneTime && canClickAgainAfter > 0 && IsActiveAndEnabled())
    StartRoutine(_Unlock(canClickAgainAfter));
}

Routine ButtonX::_Unlock(float seconds) {
  co_await Seconds(seconds);
  clicked = false;
}

void ButtonX::OnEnable() {
  clicked = false;
  // A pop cut short while the button was away (its panel closed at once) is over.
  popping_ = false;
  pressed = false;
}

void ButtonX::Update() {
  // A press and release elsewhere during the pop clears the engine's flag; keep the look.
  if (popping_) pressed = true;
}

Tween ButtonEffect::OnClicked(std::function<void()> action) {
  Tween pop = Tween::Scale(node(), {1.2f, 1.2f, 1.2f}, time);
  pop.SetLoops(2).OnComplete(std::move(action));
  return pop;
}

ClickAudioListenerRef::ClickAudioListenerRef(AudioInterface::ButtonClickAudioListener* l)
    : ptr_(l) {
  if (auto* obj = dynamic_cast<Object*>(l)) {
    token_ = obj->Token();
    tracked_ = true;
  }
}

AudioInterface::ButtonClickAudioListener* ClickAudioListenerRef::get() const {
  if (!ptr_ || (tracked_ && token_.expired())) return nullptr;
  return ptr_;
}

void ButtonSound::OnClicked() {
  if (auto* l = listener.get()) l->OnButtonClicked();
}

void AudioButton::SwitchState() {
  mute = !mute;
  ShowIcon();
}

void AudioButton::SetMute(bool value) {
  mute = value;
  ShowIcon();
}

void AudioButton::ShowIcon() {
  if (!icon) return;
  if (auto* image = icon->GetComponent<Image>()) image->sprite = mute ? iconOff : iconOn;
}
