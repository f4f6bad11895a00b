#include "scenes/game_scene.h"

#include "board/board_manager.h"
#include "game/game_keys.h"
#include "game/game_manager.h"
#include "platform/engine.h"
#include "scenes/game_objects.h"
#include "scenes/ui_hud.h"
#include "scenes/ui_panels.h"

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
  BuildHud();
  BuildStarBar();
  Node* controller = Node::Create("GameManager");
  auto* game = controller->AddComponent<GameManager>();
  controller->AddComponent<GameKeys>();
  game->boardManager = board;
  game->blockParent = board->blocksParent;
  game->gameOver = gameOver;
  return game;
}

void RegisterGameScene() {
  Engine::Get().RegisterScene("Game", [] { BuildGameScene(); });
}
