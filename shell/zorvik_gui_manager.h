// The launcher scene's windows: the maker's splash window, shown for a while and faded out
// before the game's first scene, and a loading window that can be switched on and off.
#pragma once
#include <functional>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace Zorvek {

class ZorvikGUIManager : public Component {
 public:
  using SplashWinDel = std::function<void()>;

  CanvasGroup* splashWin = nullptr;  // the splash window and its opacity
  Node* loadingWin = nullptr;

  // The manager created last (the launcher scene's).
  static ZorvikGUIManager* Instance() { return instance_.get(); }

  // Shows the splash window for `time` seconds, fades it out over one second, hides it and
  // calls `callback`. Without a splash window nothing happens (and `callback` is not called).
  void ShowSplashWin(float time, SplashWinDel callback);
  void ShowLoadingWin(bool show);

 protected:
  void Awake() override;

 private:
  Routine _ShowSplashWin(float time, SplashWinDel callback);
  inline static Handle<ZorvikGUIManager> instance_;
};

}  // namespace Zorvek
