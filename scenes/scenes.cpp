/*
 * Gives the engine the name and builder of each scene in one call; registering builds nothing yet.
 * The editor scene is included and registered only when HEXFUSE_EDITOR is set.
 */
#include "scenes/scenes.h"

#include "editor/test_scenes.h"
#include "scenes/ads_scenes.h"
#if HEXFUSE_EDITOR
#include "scenes/editor_scene.h"
#endif
#include "scenes/game_scene.h"
#include "scenes/launcher_scene.h"
#include "scenes/levels_scene.h"
#include "scenes/ui_menu.h"

void RegisterAllScenes() {
  RegisterLauncherScene();
  RegisterMenuScene();
  RegisterLevelsScene();
  RegisterGameScene();
  RegisterTestScenes();
  RegisterAdsScenes();
#if HEXFUSE_EDITOR
  RegisterEditorScene();  // a desktop tool: not in the browser build
#endif
}
