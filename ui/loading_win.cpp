#include "ui/loading_win.h"

#include <algorithm>
#include <string>

#include "platform/log.h"

void LoadingWin::Awake() { ClaimPersistent(this); }

void LoadingWin::Start() {
  if (txtPercent) {
    if (enableText)
      txtPercent->text = "0 %";
    else
      txtPercent->node()->SetActive(false);
  }
  if (imgPrecent) imgPrecent->SetFillAmount(0);
}

void LoadingWin::UpdateLoadingStatus(float percent) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  if (imgPrecent) imgPrecent->SetFillAmount(percent / 100.0f);
  if (enableText && txtPercent) txtPercent->text = std::to_string(static_cast<int>(percent)) + " %";
}

float LoadingWin::Alpha() const {
  auto* group = GetComponent<CanvasGroup>();
  return group ? group->alpha : 1.0f;
}

void LoadingWin::SetAlpha(float a) {
  if (auto* group = GetComponent<CanvasGroup>()) group->alpha = a;
}

void LoadingWin::Show(bool show) {
  SetAlpha(1);
  if (show) {
    shownAt_ = Time::time();
    shownFrame_ = Time::frameCount();
    node()->SetActive(true);
    return;
  }
  // A hidden window has nothing to fade.
  if (!IsActiveAndEnabled()) return;
  // What the window covered is built: a renderer makes it ready before it shows through.
  Engine::Get().RequestPrepare();
  StartRoutine(_Fade());
}

Routine LoadingWin::_Fade() {
  co_await NextFrame();
  // The window stays whole while the renderer rasterises what it covers (a second at most).
  for (int waited = 0; Engine::Get().renderPending && waited < kPrepareWaitFrames; ++waited)
    co_await NextFrame();
  upSeconds_ = Time::time() - shownAt_;
  upFrames_ = Time::frameCount() - shownFrame_;
  Log::Info("The loading window stood " + std::to_string(static_cast<int>(upSeconds_ * 1000)) +
            " ms (" + std::to_string(upFrames_) + " frames) before its fade");
  float a = 1;
  while (a > 0) {
    a -= Time::deltaTime();
    SetAlpha(a);
    co_await NextFrame();
  }
  node()->SetActive(false);
}
