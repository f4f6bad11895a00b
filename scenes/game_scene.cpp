#include "scenes/game_scene.h"

#include "board/board_manager.h"
#include "game/game_manager.h"
#include "platform/engine.h"
#include "scenes/ads_objects.h"
#include "scenes/game_objects.h"
#include "scenes/ui_hud.h"
#include "scenes/ui_panels.h"
#include "ui/gui_ingame.h"

GameManager* BuildGameScene() {
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.orthographicSize = 4.5f;
  BuildAudioManager();
  BuildSharedPanels();
  Node* world = Node::Create("World");
  BoardManager* board = BuildBoard(world);
  BuildFx(world);
  BuildGameUtils(world);
  Node* gameOver = Node::Create("GameOverMark", world);
  GUIIngame* hud = BuildHud();
  BuildStarBar();
  LeaveBannerRoom(hud->node());
  Node* controller = Node::Create("GameManager");
  auto* game = controller->AddComponent<GameManager>();
  game->boardManager = board;
  game->blockParent = board->blocksParent;
  game->gameOver = gameOver;
  return game;
}

void RegisterGameScene() {
  Engine::Get().RegisterScene("Game", [] { BuildGameScene(); });
}
