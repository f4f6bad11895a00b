#include "app/game_setup.h"

#include <iostream>
#include <random>

#include "ads/sandbox_networks.h"
#include "app/autoplay.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "scenes/ads_objects.h"
#include "scenes/scenes.h"

GameSession::GameSession(GameOptions options) : options_(std::move(options)) {}

GameSession::~GameSession() = default;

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
    player->out = &std::cout;
    player_ = Handle<Autoplayer>(player);
  }
  std::string scene = options_.scene.empty() ? std::string(kFirstScene) : options_.scene;
  if (!Engine::Get().HasScene(scene)) {
    Log::Error("There is no scene named '" + scene + "'");
    bootFailed_ = true;
    return;
  }
  if (options_.ads != "off") {
    // The sandbox networks and the ads objects come with the first scene, whichever it is.
    Zorvek::SandboxSettings ads;
    ads.fill = options_.ads == "nofill"  ? Zorvek::SandboxFill::NoFill
               : options_.ads == "flaky" ? Zorvek::SandboxFill::Flaky
                                         : Zorvek::SandboxFill::Fill;
    ads.lockstep = options_.headless;
    ads.autoClose = options_.autoplay;
    ads.seed = options_.seed ? *options_.seed : std::random_device{}();
    adNetworks_ = std::make_unique<Zorvek::SandboxAdNetworks>(ads);
    adNetworks_->Install();
    BuildAdsObjects();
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
