/*
 * Animates a panel open and shut. Opening grows the backdrop, then starts the controls one after
 * another; closing shrinks the controls first and the backdrop last. Show starts the _ShowUI
 * routine, whose tweens report back through Step values, and these lead on to the next stage until
 * Finish runs the caller's action. While animating is set a further Show is ignored; CloseNow
 * breaks off at any stage and leaves the panel hidden.
 */
#include "ui/gui_panel.h"

#include <vector>

#include "platform/engine.h"
#include "platform/lifetime.h"
#include "platform/tween.h"

namespace {
constexpr Vec3 kTiny{0.001f, 0.001f, 1};
constexpr Vec3 kFull{1, 1, 1};
constexpr Vec3 kTinyAll{0.001f, 0.001f, 0.001f};
}  // namespace

void GUIPanel::Awake() {
  for (Node* control : animatedControls)
    if (control) control->SetActive(false);
  if (background) background->SetActive(false);
  if (dim) {
    // Fades overwrite the colour's alpha, so the one set in the scene data is kept here as the
    // level to fade back to.
    dimAlpha_ = dim->color.a;
    dim->node()->SetActive(false);
  }
}

bool GUIPanel::IsOpen() const {
  if (animating) return showing;
  return background && background->ActiveSelf();
}

// Only the sign of `to` counts: with a kept alpha of 0.6, passing 1 fades from 0 to 0.6, and
// passing 0 fades out.
void GUIPanel::FadeDim(float to, float time) {
  if (!dim) return;
  // A negative dimAlpha_ means that the alpha has not been recorded yet.
  if (dimAlpha_ < 0) dimAlpha_ = dim->color.a;
  Node* n = dim->node();
  Tween::CancelAll(n);
  n->SetActive(true);
  if (to > 0) dim->color.a = 0;
  Tween::Alpha(dim, to > 0 ? dimAlpha_ : 0, time).SetEase(Ease::Linear);
}

// The routine and the tweens go first, so no later stage can switch things back on. The waiting
// action is dropped without being run, and the dim's alpha and the controls' scale return to their
// resting values.
void GUIPanel::CloseNow() {
  StopAllRoutines();
  if (background) {
    Tween::CancelAll(background);
    background->SetActive(false);
  }
  if (dim) {
    Tween::CancelAll(dim->node());
    if (dimAlpha_ >= 0) dim->color.a = dimAlpha_;
    dim->node()->SetActive(false);
  }
  for (Node* control : animatedControls)
    if (control) {
      Tween::CancelAll(control);
      control->localScale = kFull;
      control->SetActive(false);
    }
  pending_ = nullptr;
  animating = false;
  showing = false;
}

namespace {
// Every panel in existence, for the animation steps to find theirs.
std::vector<const GUIPanel*>& Panels() {
  static std::vector<const GUIPanel*> panels;
  return panels;
}
}  // namespace

GUIPanel::GUIPanel() { Panels().push_back(this); }

GUIPanel::~GUIPanel() { std::erase(Panels(), this); }

// The address is looked up in the list before anything is read through it, so a pointer to a
// deleted panel is never followed. The serial tells a panel apart from a later one built at the
// same address.
bool GUIPanel::Live(const GUIPanel* panel, uint32_t serial) {
  for (const GUIPanel* p : Panels())
    if (p == panel) return p->serial_ == serial && !p->IsDestroying();
  return false;
}

void GUIPanel::Step::operator()() const {
  if (!Live(panel, serial)) return;
  switch (op) {
    case BackdropShown:
      panel->ShowControls();
      break;
    case ControlShowing: {
      if (index < panel->animatedControls.size())
        if (Node* control = panel->animatedControls[index]) control->SetActive(true);
      // Opening counts as finished when the last control starts to grow, not when it reaches full
      // size. With 4 controls that is index 3, as 3 + 1 >= 4.
      if (index + 1u >= panel->animatedControls.size()) panel->Finish();
      if (panel->onControlShowListener) {
        // Called through a copy, so a listener that replaces itself doesn't destroy the function
        // while it runs.
        Action fn = panel->onControlShowListener;
        fn();
      }
      break;
    }
    case ControlHiding:
      if (panel->onControlHideListener) {
        Action fn = panel->onControlHideListener;
        fn();
      }
      break;
    case ControlHidden:
      if (index < panel->animatedControls.size())
        if (Node* control = panel->animatedControls[index]) control->SetActive(false);
      // The backdrop starts to shrink only once the last control is gone.
      if (index + 1u >= panel->animatedControls.size()) panel->FinishHide();
      break;
    case BackdropHidden:
      panel->background->SetActive(false);
      if (panel->dim) panel->dim->node()->SetActive(false);
      panel->Finish();
      break;
  }
}

// Runs the animation's action, then takes the next Show.
void GUIPanel::Finish() {
  // Taken out before the call, so the action can't run twice. A Show of this same panel from
  // inside the action still finds animating set and is ignored.
  Action action = std::move(pending_);
  pending_ = nullptr;
  if (action) action();
  animating = false;
}

// When ignored during an animation, the call's action is dropped as well and never runs.
void GUIPanel::Show(bool show, Action action, float delay) {
  if (animating) return;
  node()->SetActive(true);
  pending_ = std::move(action);
  StartRoutine(_ShowUI(show, delay));
}

Routine GUIPanel::_ShowUI(bool show, float delay) {
  animating = true;
  // Set before the first wait, so IsOpen already gives the new direction during it.
  showing = show;
  co_await NextFrame();
  if (show && onShowListener) {
    PanelListener fn = onShowListener;
    fn(this);
  }
  // The listener has run by now, so the panel's contents are up to date before the delay and the
  // first visible step.
  if (delay > 0) co_await Seconds(delay);
  if (!background) {
    if (show)
      ShowControls();
    else
      HideControls();
    co_return;
  }
  background->SetActive(true);
  if (show) {
    FadeDim(1, backgroundAnimTime);
    background->localScale = kTiny;
    Tween::Scale(background, kFull, backgroundAnimTime)
        .SetEase(Ease::Linear)
        .OnComplete(StepOf(Step::BackdropShown));
  } else {
    background->localScale = kFull;
    // The dim stays at its full level while the controls shrink; FinishHide fades it together with
    // the backdrop.
    if (dim) {
      Tween::CancelAll(dim->node());
      dim->node()->SetActive(true);
      if (dimAlpha_ >= 0) dim->color.a = dimAlpha_;
    }
    HideControls();
  }
}

// Each control starts timeBetweenAnimations after the one before: with 0.1, three controls start
// at 0, 0.1 and 0.2 seconds.
void GUIPanel::ShowControls() {
  size_t n = animatedControls.size();
  float delay = 0;
  for (size_t k = 0; k < n; ++k, delay += timeBetweenAnimations)
    ShowControl(k, animatedTime, delay);
}

void GUIPanel::HideControls() {
  size_t n = animatedControls.size();
  float delay = 0;
  for (size_t k = 0; k < n; ++k, delay += timeBetweenAnimations)
    HideControl(k, animatedTime, delay);
}

void GUIPanel::FinishHide() {
  if (!background) {
    Finish();
    return;
  }
  FadeDim(0, backgroundAnimTime);
  Tween::Scale(background, kTinyAll, backgroundAnimTime)
      .SetEase(Ease::Linear)
      .OnComplete(StepOf(Step::BackdropHidden));
}

void GUIPanel::ShowControl(size_t index, float time, float delay) {
  Node* transform = index < animatedControls.size() ? animatedControls[index] : nullptr;
  if (!transform) return;
  // Made tiny before the tween's start step switches it on, so it doesn't flash at full size.
  transform->localScale = kTiny;
  Tween::Scale(transform, kFull, time)
      .SetEase(Ease::OutBack)
      .SetDelay(delay)
      .OnStart(StepOf(Step::ControlShowing, index));
}

void GUIPanel::HideControl(size_t index, float time, float delay) {
  Node* transform = index < animatedControls.size() ? animatedControls[index] : nullptr;
  if (!transform) return;
  transform->SetActive(true);
  transform->localScale = kFull;
  Tween::Scale(transform, kTinyAll, time)
      .SetEase(Ease::InBack)
      .SetDelay(delay)
      .OnStart(StepOf(Step::ControlHiding, index))
      .OnComplete(StepOf(Step::ControlHidden, index));
}

// An index out of range or an empty slot is passed over, and the listener is discarded.
void GUIPanel::SetButtonListenerAt(int index, ButtonX::Listener listener) {
  if (ButtonX* b = GetButtonAt(index)) b->SetListener(std::move(listener));
}

ButtonX* GUIPanel::GetButtonAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= buttons.size()) return nullptr;
  return buttons[static_cast<size_t>(index)];
}

// Setting an empty listener still counts as a set, so a button whose listener is running at this
// moment doesn't put the old one back afterwards.
void GUIPanel::ClearButtonListeners() {
  for (ButtonX* b : buttons)
    if (b) b->SetListener(nullptr);
}

// Buttons without a ButtonSound are passed over; a null listener leaves the others without a click
// sound.
void GUIPanel::SetButtonSoundListener(AudioInterface::ButtonClickAudioListener* listener) {
  for (ButtonX* b : buttons)
    if (b)
      if (auto* sound = b->GetComponent<ButtonSound>()) sound->listener = listener;
}
