#include "ui/gui_panel.h"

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
    dimAlpha_ = dim->color.a;
    dim->node()->SetActive(false);
  }
}

bool GUIPanel::IsOpen() const {
  if (animating) return showing;
  return background && background->ActiveSelf();
}

void GUIPanel::FadeDim(float to, float time) {
  if (!dim) return;
  if (dimAlpha_ < 0) dimAlpha_ = dim->color.a;
  Node* n = dim->node();
  Tween::CancelAll(n);
  n->SetActive(true);
  if (to > 0) dim->color.a = 0;
  Tween::Alpha(dim, to > 0 ? dimAlpha_ : 0, time).SetEase(Ease::Linear);
}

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
  animating = false;
  showing = false;
}

void GUIPanel::Show(bool show, Action action, float delay) {
  if (animating) return;
  node()->SetActive(true);
  StartRoutine(_ShowUI(show, std::move(action), delay));
}

Routine GUIPanel::_ShowUI(bool show, Action action, float delay) {
  animating = true;
  showing = show;
  co_await NextFrame();
  if (show && onShowListener) {
    PanelListener fn = onShowListener;
    fn(this);
  }
  if (delay > 0) co_await Seconds(delay);
  if (!background) {
    if (show)
      ShowControls(std::move(action));
    else
      HideControls(std::move(action));
    co_return;
  }
  background->SetActive(true);
  if (show) {
    FadeDim(1, backgroundAnimTime);
    background->localScale = kTiny;
    Tween::Scale(background, kFull, backgroundAnimTime)
        .SetEase(Ease::Linear)
        .OnComplete(Bind(this, [this, action] { ShowControls(action); }));
  } else {
    background->localScale = kFull;
    if (dim) {
      Tween::CancelAll(dim->node());
      dim->node()->SetActive(true);
      if (dimAlpha_ >= 0) dim->color.a = dimAlpha_;
    }
    HideControls(std::move(action));
  }
}

void GUIPanel::ShowControls(Action action) {
  size_t n = animatedControls.size();
  float delay = 0;
  for (size_t k = 0; k < n; ++k, delay += timeBetweenAnimations) {
    if (k + 1 < n) {
      ShowControl(animatedControls[k], animatedTime, delay, nullptr);
    } else {
      ShowControl(animatedControls[k], animatedTime, delay, Bind(this, [this, action] {
                    if (action) action();
                    animating = false;
                  }));
    }
  }
}

void GUIPanel::HideControls(Action action) {
  size_t n = animatedControls.size();
  float delay = 0;
  for (size_t k = 0; k < n; ++k, delay += timeBetweenAnimations) {
    if (k + 1 < n)
      HideControl(animatedControls[k], animatedTime, delay, nullptr);
    else
      HideControl(animatedControls[k], animatedTime, delay,
                  Bind(this, [this, action] { FinishHide(action); }));
  }
}

void GUIPanel::FinishHide(Action action) {
  if (!background) {
    if (action) action();
    animating = false;
    return;
  }
  FadeDim(0, backgroundAnimTime);
  Tween::Scale(background, kTinyAll, backgroundAnimTime)
      .SetEase(Ease::Linear)
      .OnComplete(Bind(this, [this, action] {
        background->SetActive(false);
        if (dim) dim->node()->SetActive(false);
        if (action) action();
        animating = false;
      }));
}

void GUIPanel::ShowControl(Node* transform, float time, float delay, Action action) {
  if (!transform) return;
  transform->localScale = kTiny;
  Tween::Scale(transform, kFull, time)
      .SetEase(Ease::OutBack)
      .SetDelay(delay)
      .OnStart(Bind(this, [this, transform, action] {
        transform->SetActive(true);
        if (action) action();
        if (onControlShowListener) {
          Action fn = onControlShowListener;
          fn();
        }
      }));
}

void GUIPanel::HideControl(Node* transform, float time, float delay, Action action) {
  if (!transform) return;
  transform->SetActive(true);
  transform->localScale = kFull;
  Tween::Scale(transform, kTinyAll, time)
      .SetEase(Ease::InBack)
      .SetDelay(delay)
      .OnStart(Bind(this,
                    [this] {
                      if (onControlHideListener) {
                        Action fn = onControlHideListener;
                        fn();
                      }
                    }))
      .OnComplete([transform, action] {
        transform->SetActive(false);
        if (action) action();
      });
}

void GUIPanel::SetButtonListenerAt(int index, ButtonX::Listener listener) {
  if (ButtonX* b = GetButtonAt(index)) b->SetListener(std::move(listener));
}

ButtonX* GUIPanel::GetButtonAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= buttons.size()) return nullptr;
  return buttons[static_cast<size_t>(index)];
}

void GUIPanel::ClearButtonListeners() {
  for (ButtonX* b : buttons)
    if (b) b->SetListener(nullptr);
}

void GUIPanel::SetButtonSoundListener(AudioInterface::ButtonClickAudioListener* listener) {
  for (ButtonX* b : buttons)
    if (b)
      if (auto* sound = b->GetComponent<ButtonSound>()) sound->listener = listener;
}
