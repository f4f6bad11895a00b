/*
 * Puts the menu scene together from code: camera, faded number blocks, sound manager, store links,
 * panels and starter. Registering hands BuildMenuScene to the engine under the scene's name, and
 * the builder then creates its objects in an order that puts the panels before the object that
 * opens one of them.
 */
#include "scenes/ui_menu.h"

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "scenes/game_objects.h"
#include "scenes/ui_panels.h"
#include "shell/zorvik_helper.h"
#include "ui/gui_main.h"

namespace {

// Numbered blocks scattered behind the menu.
void BuildMenuBackdrop() {
  struct Deco {
    int number;
    Vec3 pos;
    float scale;
  };
  const Deco decos[] = {{1, {-3.2f, 6.3f}, 1.2f},  {3, {3.1f, 5.6f}, 1.0f},
                        {5, {-3.6f, -5.9f}, 1.1f}, {8, {3.3f, -6.6f}, 1.3f},
                        {2, {0.4f, 7.6f}, 0.8f},   {6, {-0.6f, -7.8f}, 0.9f}};
  Node* root = Node::Create("Backdrop");
  for (const Deco& d : decos) {
    Node* n = Node::Create("Block" + std::to_string(d.number), root);
    n->localPosition = d.pos;
    n->localScale = {d.scale, d.scale, 1};
    auto* sr = n->AddComponent<SpriteRenderer>();
    sr->sprite = Sprites::Find("block_" + std::to_string(d.number));
    sr->color = {1, 1, 1, 0.35f};
    sr->fixedSprite = true;  // a decoration: its number never changes
  }
}

}  // namespace

void BuildMenuScene() {
  Camera& cam = Camera::Main();
  cam.orthographicSize = 8;
  cam.position = {0, 0, -10};
  BuildMenuBackdrop();
  BuildAudioManager();
  Node* links = Node::Create("ZorvikHelper");
  auto* helper = links->AddComponent<Zorvek::ZorvikHelper>();
  helper->androidLikeUs = "https://www.facebook.com/zorvekgames";
  helper->androidDefaultMoreGames = "https://play.google.com/store/apps/developer?id=Zorvek";
  BuildSharedPanels();
  // The quit panel is left out only when a system service exists and reports that it cannot quit;
  // with no service at all it is still built.
  if (SystemServices* system = SystemServices::Current(); !system || system->canQuit)
    BuildQuitPanel();
  Node::Create("Main")->AddComponent<Main>();
}

void RegisterMenuScene() { Engine::Get().RegisterScene(kMenuSceneName, BuildMenuScene); }
