#include "app/game_setup.h"

#include <iostream>
#include <random>

#include "ads/sandbox_networks.h"
#include "app/autoplay.h"
#include "app/editor_measurer.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "game/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "scenes/ads_objects.h"
#include "scenes/scenes.h"

GameSession::GameSession(GameOptions options) : options_(std::move(options)) {}

GameSession::~GameSession() {
  if (measurer_ && LevelMeasurer::Current() == measurer_.get()) LevelMeasurer::SetCurrent(nullptr);
}

void GameSession::Boot() {
  LoadContent();
  RegisterAllScenes();
  measurer_ = std::make_unique<ReportLevelMeasurer>(options_.measureProgram, options_.measure);
  LevelMeasurer::SetCurrent(measurer_.get());
  if (options_.replay) {
    const Recording& rec = *options_.replay;
    options_.seed = rec.seed;
    options_.level = rec.level;
    options_.scene = rec.scene;
    options_.autoplay = false;
    options_.ads = rec.ads;
    if (options_.replayInMemory) {
      // The player's own progress stays out of it.
      replayPrefs_ = std::make_unique<MemoryPrefs>();
      PrefStore::SetCurrent(replayPrefs_.get());
    } else if (PrefStore* prefs = PrefStore::Current();
               prefs && !prefs->All().empty() && SnapshotPrefs() != rec.startPrefs) {
      Log::Error("The data folder already holds other progress; replay into an empty one");
      bootFailed_ = true;
      return;
    }
    RestorePrefs(rec.startPrefs);
  } else if (!options_.recordFile.empty() && !options_.seed) {
    options_.seed = std::random_device{}();
  }
  if (options_.replay || !options_.recordFile.empty()) {
    heldDate_.inner = SystemServices::Current();
    heldDate_.date = options_.replay   ? options_.replay->date
                     : heldDate_.inner ? heldDate_.inner->Today()
                                       : LocalDate{};
    SystemServices::SetCurrent(&heldDate_);
  }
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
    player->seed = options_.seed ? *options_.seed : std::random_device{}();
    player->out = &std::cout;
    player_ = Handle<Autoplayer>(player);
  }
  if (!options_.recordFile.empty()) {
    record_.version = options_.version;
    record_.seed = *options_.seed;
    record_.level = options_.level;
    record_.scene = options_.scene;
    record_.ads = options_.ads;
    record_.adsAutoClose = options_.autoplay;
    record_.width = static_cast<int>(Camera::Main().pixelWidth);
    record_.height = static_cast<int>(Camera::Main().pixelHeight);
    record_.date = heldDate_.date;
    record_.startPrefs = SnapshotPrefs();
    recorder_ = std::make_unique<InputRecorder>();
    // After the built-in player (if any) has given the frame its input.
    std::function<void()> inner = Engine::Get().preFrame;
    InputRecorder* rec = recorder_.get();
    Engine::Get().preFrame = [inner, rec] {
      if (inner) inner();
      rec->Capture(Engine::Get().frameCount);
    };
  }
  if (options_.replay) {
    player_input_ = std::make_unique<InputPlayer>(*options_.replay);
    InputPlayer* p = player_input_.get();
    Engine::Get().preFrame = [p] { p->Apply(Engine::Get().frameCount); };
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
    // A recorded game keeps its ads in step with the frames, so that a replay sees the same.
    bool recorded = options_.replay || !options_.recordFile.empty();
    ads.lockstep = options_.headless || recorded;
    ads.autoClose = options_.replay ? options_.replay->adsAutoClose : options_.autoplay;
    ads.seed = options_.seed ? *options_.seed : std::random_device{}();
    adNetworks_ = std::make_unique<Zorvek::SandboxAdNetworks>(ads);
    adNetworks_->Install();
    BuildAdsObjects();
  }
  Engine::Get().LoadSceneNow(scene);
}

bool GameSession::Done() const {
  if (bootFailed_) return true;
  if (options_.replay || recorder_) {
    lastFrame_ = Engine::Get().frameCount;
    lastResult_ = ResultLine(GameManager::Instance());
    lastPrefs_ = SnapshotPrefs();
  }
  if (options_.replay) {
    replayDone_ = player_input_ && player_input_->Finished(lastFrame_);
    return replayDone_;
  }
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

bool GameSession::Finish(std::ostream& out, std::ostream& err) {
  if (bootFailed_) return false;
  if (recorder_) {
    record_.frames = std::move(recorder_->frames);
    record_.endFrame = lastFrame_;
    record_.result = lastResult_;
    record_.endPrefs = lastPrefs_;
    std::string why;
    if (!SaveRecording(record_, options_.recordFile, why)) {
      err << why << "\n";
      return false;
    }
    err << "Recorded " << record_.endFrame << " frames to " << options_.recordFile << "\n";
  }
  if (options_.replay) {
    const Recording& rec = *options_.replay;
    out << lastResult_ << "\n";
    out.flush();
    if (!replayDone_) {
      err << "The replay was stopped at frame " << lastFrame_ << " of " << rec.endFrame << "\n";
      return false;
    }
    if (lastResult_ != rec.result) {
      err << "The replay ended differently: recorded '" << rec.result << "'\n";
      return false;
    }
    if (lastPrefs_ != rec.endPrefs) {
      err << "The replay stored different progress than the recorded game\n";
      return false;
    }
    err << "The replay matches the recording (" << rec.endFrame << " frames)\n";
  }
  return true;
}
