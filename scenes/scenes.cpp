/*
 * Runs the registration function of each scene module in turn; a scene module left out here is not
 * registered by this call.
 */
#include "scenes/scenes.h"

#include "editor/test_scenes.h"
#include "scenes/ads_scenes.h"
#include "scenes/editor_scene.h"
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
  RegisterEditorScene();
}
