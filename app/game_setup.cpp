#include "app/game_setup.h"

#include <iostream>
#include <random>

#include "app/autoplay.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "scenes/scenes.h"

void GameSession::Boot() {
  LoadContent();
  RegisterAllScenes();
  // A new game each run unless a seed is given.
  Random::Current().Seed(options_.seed ? *options_.seed : std::random_device{}());
  if (options_.level > 0) {
    DataUtils::SetCurrentLevel(options_.level);
    if (PrefStore* prefs = PrefStore::Current()) prefs->Flush();
  }
  if (options_.autoplay) {
    Node* n = Node::Create("Autoplayer");
    DontDestroyOnLoad(n);
    auto* player = n->AddComponent<Autoplayer>();
    player->kind = options_.player;
    player->out = &std::cout;
    player_ = Handle<Autoplayer>(player);
  }
  std::string scene = options_.scene.empty() ? std::string(kFirstScene) : options_.scene;
  if (!Engine::Get().HasScene(scene)) {
    Log::Error("There is no scene named '" + scene + "'");
    bootFailed_ = true;
    return;
  }
  Engine::Get().LoadSceneNow(scene);
}

bool GameSession::Done() const {
  if (bootFailed_) return true;
  if (const Autoplayer* p = player_.get()) {
    playerFinished_ = p->finished;
    playerExitCode_ = p->exitCode;
  }
  return playerFinished_;
}

int GameSession::ExitCode() const {
  if (bootFailed_) return 2;
  if (options_.autoplay && !playerFinished_) return 1;
  return playerExitCode_;
}
