/*
 * Builds the opening splash and the two objects that act on it: a GUI manager holding the splash's
 * canvas group, and a launcher holding the menu's name as the scene to load next. BuildStoreLinks
 * stands apart from the splash because the levels scene calls it too, when no helper is alive yet.
 */
#include "scenes/launcher_scene.h"

#include "platform/engine.h"
#include "platform/ui.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_menu.h"
#include "shell/zorvik_gui_manager.h"
#include "shell/zorvik_helper.h"
#include "shell/zorvik_win_main.h"

using namespace ui_kit;

Node* BuildStoreLinks() {
  Node* links = Node::Create("ZorvikHelper");
  auto* helper = links->AddComponent<Zorvek::ZorvikHelper>();
  helper->androidLikeUs = "https://www.facebook.com/zorvekgames";
  helper->androidDefaultMoreGames = "https://play.google.com/store/apps/developer?id=Zorvek";
  return links;
}

void BuildLauncherScene() {
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.background = Color::Hex(0x12152a);
  BuildStoreLinks();

  Node* canvas = MakeCanvas("Splash", 100);
  Node* splash = MakeFill("SplashWin", canvas);
  auto* group = splash->AddComponent<CanvasGroup>();
  Backdrop(MakeImage("Backdrop", splash, "", {0, 0}, {4000, 4000}, Color::Hex(0x12152a), true)
               ->node());
  MakeImage("Glow", splash, "map_glow", {0, 120}, {1100, 1100}, Color(0.6f, 0.8f, 1, 0.25f));
  MakeImage("Mark", splash, "maker_mark", {0, 140}, {560, 560});
  MakeText("Maker", splash, "ZORVEK GAMES", 96, {0, -260}, {1000, 120}, Color::Hex(0xffd24a));
  MakeText("Tagline", splash, "puzzles with a twist", 46, {0, -360}, {900, 70},
           Color(1, 1, 1, 0.6f));

  // Its settings are in place before it wakes.
  Node* manager = Node::Create("ZorvikGUIManager");
  // A component added to an active node would wake at once, with splashWin still unset. Keep any
  // new setting between the two SetActive calls.
  manager->SetActive(false);
  auto* gui = manager->AddComponent<Zorvek::ZorvikGUIManager>();
  gui->splashWin = group;
  manager->SetActive(true);

  auto* launcher = Node::Create("ZorvikWinMain")->AddComponent<Zorvek::ZorvikWinMain>();
  launcher->loadSceneName = kMenuSceneName;
}

void RegisterLauncherScene() {
  Engine::Get().RegisterScene(kLauncherSceneName, BuildLauncherScene);
}
