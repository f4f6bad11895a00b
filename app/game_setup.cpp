#include "app/game_setup.h"

#include <csignal>
#include <iostream>
#include <random>

#include "ads/sandbox_networks.h"
#include "app/autoplay.h"
#if HEXFUSE_EDITOR
#include "app/editor_measurer.h"
#else
class ReportLevelMeasurer {};  // no editor, nothing to measure for
#endif
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "progress/data_utils.h"
#include "scenes/ads_objects.h"
#include "scenes/scenes.h"

namespace {
// Tells the session when the run ends (the window closed, a signal, the frames ran out),
// while the game is still there to be asked. The session outlives the engine, so the
// pointer stays good for as long as this component lives.
class RunEndWatch : public Component {
 public:
  GameSession* session = nullptr;

 protected:
  void OnApplicationQuit() override {
    if (session) session->RunEnding();
  }
};
}  // namespace

GameSession::GameSession(GameOptions options) : options_(std::move(options)) {}

GameSession::~GameSession() {
#if HEXFUSE_EDITOR
  if (measurer_ && LevelMeasurer::Current() == measurer_.get()) LevelMeasurer::SetCurrent(nullptr);
#endif
  if (replayResources_ && ResourceStore::Current() == replayResources_.get())
    ResourceStore::SetCurrent(nullptr);
}

void GameSession::Boot() {
  LoadContent();
  RegisterAllScenes();
#if HEXFUSE_EDITOR
  measurer_ = std::make_unique<ReportLevelMeasurer>(options_.measureProgram, options_.measure);
  LevelMeasurer::SetCurrent(measurer_.get());
#endif
  if (options_.replay) {
    const Recording& rec = *options_.replay;
    options_.seed = rec.seed;
    options_.level = rec.level;
    options_.scene = rec.scene;
    options_.autoplay = false;
    options_.ads = rec.ads;
    // What the game saves as a level file (the level editor) stays in memory.
    replayResources_ = std::make_unique<ReplayResources>(ResourceStore::Current());
    ResourceStore::SetCurrent(replayResources_.get());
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
    n->AddComponent<RunEndWatch>()->session = this;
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
    record_.safeArea = Camera::Main().safeArea;
    record_.date = heldDate_.date;
    record_.startPrefs = SnapshotPrefs();
    recorder_ = std::make_unique<InputRecorder>();
    // Once the frame has its input: the built-in player's (if any) and the queued events.
    InputRecorder* rec = recorder_.get();
    Engine::Get().inputReady = [rec] { rec->Capture(Engine::Get().frameCount); };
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
    ads.networkThread = options_.threads;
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
    // Taken again only when the progress changed: a store can hold a great many values.
    const PrefStore* prefs = PrefStore::Current();
    if (prefs != watchedPrefs_ || (prefs && prefs->Revision() != watchedRevision_)) {
      lastPrefs_ = SnapshotPrefs();
      watchedPrefs_ = prefs;
      watchedRevision_ = prefs ? prefs->Revision() : 0;
    }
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

void GameSession::RunEnding() {
  if (!options_.autoplay) return;
  Done();  // what the player reported last
  if (playerFinished_) return;
  GameManager* game = GameManager::Instance();
  if (game && game->ResultShown()) {
    // The game has ended; the player was only letting the result panel settle.
    stoppedResult_ = ResultLine(game);
    playerFinished_ = true;
    playerExitCode_ = 0;
    return;
  }
  stoppedResult_ = ResultLine(game);
}

int GameSession::ExitCode() const {
  if (bootFailed_) return 2;
  // Stopped by a signal, the run ends as every run stopped so does; otherwise a player that
  // did not finish (the frames ran out, the window was closed) is a failed run.
  if (options_.autoplay && !playerFinished_) return quitSignal_ != 0 ? 0 : 1;
  return playerExitCode_;
}

namespace {
std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}
}  // namespace

bool GameSession::Finish(std::ostream& out, std::ostream& err) {
  if (bootFailed_) return false;
  // Where the game stood when the run ended before the player had printed its result.
  if (!stoppedResult_.empty()) out << stoppedResult_ << "\n";
  if (options_.autoplay && !playerFinished_) {
    if (quitSignal_ != 0)
      err << "The built-in player was stopped by " << SignalName(quitSignal_)
          << " before the game ended\n";
    else
      err << "The run ended before the built-in player finished the game\n";
  }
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
