#include "scenes/game_scene.h"

#include "board/board_manager.h"
#include "effects/audio_manager.h"
#include "effects/fx_manager.h"
#include "game/drag_hint.h"
#include "game/game_keys.h"
#include "game/game_manager.h"
#include "game/tutorial_hints.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "ads/ads.h"
#include "scenes/ads_objects.h"
#include "scenes/game_objects.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_hud.h"
#include "scenes/ui_panels.h"
#include "ui/gui_ingame.h"

namespace {
constexpr size_t kPlayTweens = 1024;
}  // namespace

GameManager* BuildGameScene() {
  // The busiest moments of play (a 9 by 9 board's game-over sweep, a blast with its scores
  // and a chain) run a few hundred tweens at once: their room is made here, not in play.
  Engine::Get().tweens.Reserve(kPlayTweens);
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.orthographicSize = 4.5f;
  // The sounds of play are synthesised here, under the loading window, not by the frame
  // that first plays them.
  BuildAudioManager()->PreparePlayClips();
  BuildSharedPanels();
  Node* world = Node::Create("World");
  BoardManager* board = BuildBoard(world);
  FXManager* fx = BuildFx(world);
  BuildGameUtils(world);
  Node* gameOver = Node::Create("GameOverMark", world);
  GUIIngame* hud = BuildHud();
  BuildStarBar();
  // Floating points stop below the band the HUD takes along the top of the screen.
  fx->hudBandBottom = [] {
    GUIIngame* h = GUIIngame::Instance();
    return h ? h->TopBandBottom() : Camera::Main().pixelHeight;
  };
  LeaveBannerRoom(hud->node());
  Node* controller = Node::Create("GameManager");
  auto* game = controller->AddComponent<GameManager>();
  controller->AddComponent<GameKeys>();
  // The first-play hint: a hand dragging a see-through block, over everything on the board.
  auto* hint = controller->AddComponent<DragHint>();
  hint->pointer = Node::Create("Hint", world);
  Node* ghost = Node::Create("Ghost", hint->pointer);
  ghost->localPosition = hint->ghostOffset;  // above the finger, as a dragged block is
  hint->ghost = ghost->AddComponent<SpriteRenderer>();
  hint->ghost->sortingOrder = 29;
  Node* number = Node::Create("Number", ghost);
  hint->ghostNumber = number->AddComponent<WorldText>();
  hint->ghostNumber->fontSize = 0.42f;
  hint->ghostNumber->sortingOrder = 29;
  Node* hand = Node::Create("Hand", hint->pointer);
  hand->localPosition = {0.16f, -0.54f, 0};  // the fingertip (49, 6 of the sprite) on the node
  hint->hand = hand->AddComponent<SpriteRenderer>();
  hint->hand->sprite = Sprites::Find("hint_hand");
  hint->hand->sortingOrder = 30;
  hint->pointer->SetActive(false);
  // The first plays' lessons: a bubble over the panels, placed beside what it points at.
  auto* lessons = controller->AddComponent<TutorialHints>();
  Node* canvas = ui_kit::MakeCanvas("Hints", 15);
  Image* bubble = ui_kit::MakeImage("HintBubble", canvas, "panel", {0, 0}, {900, 190},
                                    Color::Hex(0x26303f, 0.95f), true);
  lessons->bubble = bubble->node();
  lessons->bottomRoom = Zorvek::Ads::BannerRoom(Zorvek::Ads::BannerPos::Bottom);
  lessons->text = ui_kit::MakeText("Words", bubble->node(), "", 44, {0, 16}, {840, 118},
                                   Color::White());
  ui_kit::MakeText("Skip", bubble->node(), "Tap to hide", 28, {0, -64}, {840, 34},
                   Color::Hex(0xb8c2d4));
  auto* skip = bubble->node()->AddComponent<Button>();
  skip->onClick.Add(Bind(lessons, [lessons] { lessons->Skip(); }));
  lessons->bubble->SetActive(false);
  lessons->marker = Node::Create("HintRing", world);
  SpriteRenderer* ring = lessons->marker->AddComponent<SpriteRenderer>();
  ring->sprite = Sprites::Find("highlight");
  ring->color = Color::Hex(0xffd23f);
  ring->sortingOrder = 2;  // over the cells, under the blocks
  lessons->marker->SetActive(false);
  game->boardManager = board;
  game->blockParent = board->blocksParent;
  game->gameOver = gameOver;
  return game;
}

void RegisterGameScene() {
  Engine::Get().RegisterScene("Game", [] { BuildGameScene(); });
}
