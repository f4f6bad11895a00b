/*
 * Hands the scene load to the splash manager as a callback; without a manager no scene is loaded.
 */
#include "shell/zorvik_win_main.h"

#include "platform/log.h"
#include "shell/zorvik_gui_manager.h"

namespace Zorvek {

void ZorvikWinMain::Start() {
  ZorvikGUIManager* gui = ZorvikGUIManager::Instance();
  if (!gui) {
    Log::Error("The launcher has no splash window manager");
    return;
  }
  // The callback owns this copy, so it does not need the component to be alive.
  std::string scene = loadSceneName;
  gui->ShowSplashWin(kSplashTime, [scene] { SceneManager::LoadScene(scene); });
}

}  // namespace Zorvek
