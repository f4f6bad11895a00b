#include "scenes/scenes.h"

#include "editor/test_scenes.h"
#include "scenes/editor_scene.h"
#include "scenes/game_scene.h"
#include "scenes/levels_scene.h"
#include "scenes/ui_menu.h"

void RegisterAllScenes() {
  RegisterMenuScene();
  RegisterLevelsScene();
  RegisterGameScene();
  RegisterTestScenes();
  RegisterEditorScene();
}
