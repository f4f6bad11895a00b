/*
 * Switches the launcher's windows on and off and runs the splash as a routine that waits, fades
 * and then calls back.
 */
#include "shell/zorvik_gui_manager.h"

namespace Zorvek {

void ZorvikGUIManager::Awake() {
  instance_ = Handle<ZorvikGUIManager>(this);
  if (splashWin) splashWin->node()->SetActive(true);
  if (loadingWin) loadingWin->SetActive(false);
}

void ZorvikGUIManager::ShowSplashWin(float time, SplashWinDel callback) {
  StartRoutine(_ShowSplashWin(time, std::move(callback)));
}

void ZorvikGUIManager::ShowLoadingWin(bool show) {
  if (loadingWin) loadingWin->SetActive(show);
}

Routine ZorvikGUIManager::_ShowSplashWin(float time, SplashWinDel callback) {
  if (!splashWin) co_return;
  // The window may be destroyed during a wait, so uses after one go through the handle and skip a
  // lost window; the callback still runs.
  Handle<CanvasGroup> win(splashWin);
  win->node()->SetActive(true);
  co_await Seconds(time);
  float remaining = 1;
  if (CanvasGroup* w = win.get()) w->alpha = 1;
  while (remaining > 0) {
    remaining -= Time::deltaTime();
    if (CanvasGroup* w = win.get()) w->alpha = remaining;
    co_await NextFrame();
  }
  if (CanvasGroup* w = win.get()) w->node()->SetActive(false);
  if (callback) callback();
}

}  // namespace Zorvek
