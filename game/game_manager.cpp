/*
 * Drives one level as a chain of timed steps: a block waits at the spawn point, is dragged to a
 * cell, lands, merges with matching neighbours as long as it can, and then either the next block
 * spawns or the play ends. Tweens and board effects report back through Step values, which carry
 * the number of the play that made them. The pointer is obeyed only in Playing; from a release
 * until the next block can be picked up, the state is Wait. Pausing parks the interrupted state in
 * savedState, and steps that finish meanwhile change that saved state instead. A restart runs
 * Clear, then Play.
 */
#include "game/game_manager.h"

#include <cmath>

#include "ads/ads.h"
#include "ads/my_ads.h"
#include "board/board_manager.h"
#include "board/game_utils.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "effects/audio_manager.h"
#include "effects/fx_manager.h"
#include "effects/movements.h"
#include "game/number_generator.h"
#include "game/play_view.h"
#include "platform/input.h"
#include "platform/levelmap.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/system.h"
#include "progress/data_utils.h"
#include "progress/test_play.h"
#include "progress/texts.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/progress_bar.h"

namespace {
// The spawn point until a level has been read; FitView then replaces it with one worked out for
// the screen.
const Vec2 kStartPos{0, -3.75f};
// The blast of a 12: its points count up on the score, and the board shakes.
constexpr float kBlastCountSeconds = 0.6f;
constexpr float kBlastShake = 0.08f;  // world units
constexpr float kBlastShakeSeconds = 0.25f;

// Gives the origin for a null cell or one without data. Depth is dropped, so distances and tweens
// built on the result stay in the plane z = 0.
Vec3 CellPosition(const Hex* hex) {
  if (!hex || !hex->Data) return {};
  Vec3 p = hex->Data->node()->WorldPosition();
  return {p.x, p.y, 0};
}
}  // namespace

HexBlock* GameManager::SpawnedBlock() const { return spawnedBlock.get(); }
HexBlock* GameManager::DraggedBlock() const { return hexBlock.get(); }

void GameManager::Awake() { ClaimScene(this); }

// Only one earlier state is kept. Going from Playing to Pause saves Playing, but setting Pause
// twice in a row would save Pause itself and lose the state to return to.
void GameManager::SetState(State s) {
  savedState = state;
  state = s;
}

// Every wait that can end under an open panel has to finish through here. If a block finishes
// appearing while the game is paused, state stays Pause and savedState becomes Playing, so closing
// the panel hands input back.
void GameManager::EnterAfterWait(State s) {
  if (state == State::Pause) {
    savedState = s;  // the panel keeps control; resume returns here
    return;
  }
  SetState(s);
}

// ---- Scene start and play ------------------------------------------------------------------

void GameManager::Start() {
  if (GUIMain* gui = GUIMain::Instance())
    gui->ScenePanels({gui->optionsPanel, gui->rewardPanel, gui->gameOverPanel, gui->loadingPanel});
  startPos = kStartPos;
  // A test play from the editor plays its level without saving the player's progress.
  currentLevel = TestPlay::Requested() ? TestPlay::Begin(node()) : DataUtils::GetCurrentLevel();
  highscore = DataUtils::GetLevelHighScore(currentLevel);
  SetupUI();
}

// Ends a play in two ways, because its work lives in two places: the scope stops its routines, and
// the new period number disowns the steps already given to tweens. A step made in period 7 does
// nothing once the period is 8.
void GameManager::EndPlay() {
  play.End();
  period_ = ++periods_;
}

// The controller is looked up afresh instead of being captured, so a step may outlive it. Period
// numbers are shared by all controllers, which keeps a step from an earlier scene from acting on
// the controller of the next one.
void GameManager::Step::operator()() const {
  GameManager* g = Instance();
  if (!g || g->IsDestroying() || g->period_ != period) return;
  switch (op) {
    case Playable:
      g->EnterAfterWait(State::Playing);
      break;
    case Landed:
      g->OnLanded(hex);
      break;
    case MergeDone:
      g->StepDone();
      break;
    case MergedAway:
      g->boardManager->DestroyHexBlockAt(hex);
      break;
    case Blasted:
      g->BlastedAway(hex);
      break;
    case LevelRead:
      g->OnLevelRead();
      break;
    case LevelBuilt:
      g->OnLevelBuilt();
      break;
    case BoardSwept:
      g->OnBoardSwept();
      break;
    case ResultOpened:
      g->OnResultOpened();
      break;
    case PlayAgain:
      g->Play();
      break;
  }
}

// The old play has to end before the routine starts, since StepOf stamps each step with the period
// current at that moment.
void GameManager::Play() {
  EndPlay();  // a new play owns its own steps
  ready = false;
  resultShown = false;
  loadFailed = false;
  SetState(State::Wait);
  if (auto* ads = Zorvek::Ads::Instance()) ads->ShowBanner(true);
  if (auto* pacing = Zorvek::MyAds::Instance()) pacing->ShowAds();
  StartRoutine(_Play(), play);
}

Routine GameManager::_Play() {
  co_await Seconds(0.1f);
  // A replay in this scene plays the level as it was read for the first play.
  boardManager->CreateLevel(currentLevel, blockParent, StepOf(Step::LevelRead),
                            StepOf(Step::LevelBuilt), levelBuilt_);
  // Set only after the call above, so the first play passes false and later ones in this scene
  // pass true.
  levelBuilt_ = true;
}

// Must run before OnLevelBuilt, which reads loadFailed. On a failure no block is spawned, ready
// stays false and the state stays Wait, so the pass and pause buttons and the pointer do nothing.
void GameManager::OnLevelRead() {
  const Level* level = boardManager->GetLevel();
  if (!level || !level->OK) {
    loadFailed = true;
    Log::Error("Level " + std::to_string(currentLevel) + " couldn't be loaded");
    if (auto* gui = GUIIngame::Instance()) gui->ShowLoadError(currentLevel);
    return;
  }
  if (auto* bar = ProgressBar::Instance())
    bar->Setup(level->Star1(), level->Star2(), level->Star3());
  // A value above zero also switches on the check for a changed screen in Update.
  viewCells_ = std::max(level->Col(), level->Row());
  FitView();
}

void GameManager::FitView() {
  Camera& cam = Camera::Main();
  // The world keeps clear of the banner's strip.
  float banner = Zorvek::Ads::BannerRoom(Zorvek::Ads::BannerPos::Bottom);
  PlayView view = FitPlayView(viewCells_, cam, banner);
  cam.orthographicSize = view.orthographicSize;
  cam.position.x = view.camera.x;
  cam.position.y = view.camera.y;
  // The old point is kept to tell whether the waiting block is resting on it.
  Vec2 was = startPos;
  startPos = view.startPos;
  viewFitted_ = {cam.pixelWidth, cam.pixelHeight, cam.safeArea, banner};
  // A block waiting at the spawn point moves with it; one in the player's hand or in flight
  // comes back to the new point when it returns.
  HexBlock* waiting = SpawnedBlock();
  if (waiting && waiting != DraggedBlock() && !(was == startPos)) {
    Vec3 p = waiting->node()->WorldPosition();
    // A block farther than a thousandth of a unit from the old point is being moved by something
    // else and is left alone.
    if (Vec2(p.x - was.x, p.y - was.y).Length() < 1e-3f)
      waiting->node()->SetWorldPosition({startPos.x, startPos.y, p.z});
  }
}

// Compares exactly, without tolerance: a change in any one of the four values makes Update fit the
// view again.
bool GameManager::ViewFitted::operator==(const ViewFitted& o) const {
  return width == o.width && height == o.height && safeArea == o.safeArea && banner == o.banner;
}

void GameManager::OnLevelBuilt() {
  if (loadFailed) return;
  CreateBlock();
  ready = true;
}

// Leaves the state alone: input opens only when the appearing effect completes and Playable runs.
// The board's highest power is read again for each block, and maxValue keeps it for a later pass.
void GameManager::CreateBlock() {
  maxValue = boardManager->FindMaxPower();
  int number = NumberGenerator::GeneratePower(maxValue + NumberGenerator::NumberForMerge - 1, 0);
  HexBlock* block = boardManager->CreateHexBlock(startPos.x, startPos.y, number);
  spawnedBlock = Handle<HexBlock>(block);
  Movements::PlayShowBlockEffect(block->node(), StepOf(Step::Playable));
}

// Asked only after a landing that merged nothing, as a merge frees at least one cell.
void GameManager::CheckForGameOver() {
  if (boardManager->CheckForGameOver())
    GameOver();
  else
    CreateBlock();
}

// ---- Input ---------------------------------------------------------------------------------

void GameManager::Update() {
  // A resized or rotated screen: the board, the spawn point and the waiting block move to
  // their places in the new shape.
  if (viewCells_ > 0) {
    const Camera& cam = Camera::Main();
    ViewFitted now{cam.pixelWidth, cam.pixelHeight, cam.safeArea,
                   Zorvek::Ads::BannerRoom(Zorvek::Ads::BannerPos::Bottom)};
    if (!(now == viewFitted_)) FitView();
  }
  // The order of the three calls matters. Moving comes before pressing, so a block just picked up
  // starts its lift from where it lay, and before releasing, so the drop uses the pointer's last
  // position. A press and release within one frame still picks the block up and lets it go.
  if (state != State::Playing) return;
  TouchMove();
  TouchDown();
  TouchUp();
}

Vec3 GameManager::PointerWorld() const {
  Vec2 p = Input::PointerPosition();
  return Camera::Main().ScreenToWorldPoint({p.x, p.y, 0});
}

void GameManager::TouchDown() {
  if (!Input::GetPointerDown()) return;
  Vec3 w = PointerWorld();
  Collider2D* hit = Physics2D::OverlapPoint(w.xy());
  if (!hit) return;
  HexBlock* block = nullptr;
  // The collider may sit on a child node, so the search climbs the parents until one carries a
  // HexBlock.
  for (Node* n = hit->node(); n && !block; n = n->Parent()) block = n->GetComponent<HexBlock>();
  if (!block) return;
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockPick();
  hexBlock = Handle<HexBlock>(block);
  block->Select();
  if (auto* utils = GameUtils::Instance())
    utils->HLSprite = utils->NumberToSprite(block->Value() - 1);
  // The lift finishes through Playable, so a pause opened during its 0.06 seconds is kept and
  // Playing is only saved for the resume.
  pickMove = Tween::Move(block->node(), {w.x, w.y + deltaPos.y, 0}, 0.06f)
                 .SetEase(Ease::Linear)
                 .OnComplete(StepOf(Step::Playable));
}

void GameManager::TouchMove() {
  HexBlock* block = DraggedBlock();
  // The release frame too: the block is let go where the finger left the screen.
  if (!block || !(Input::GetPointer() || Input::GetPointerUp())) return;
  Vec3 w = PointerWorld();
  // The block hangs off the fingertip by deltaPos, and the cell is looked up under the block, not
  // under the finger. With the default offset of (0, 1), a pointer at (2, -1) puts the block at
  // (2, 0) and tests the cell there.
  block->node()->SetWorldPosition({w.x + deltaPos.x, w.y + deltaPos.y, 0});
  Vec3 p = block->node()->WorldPosition();
  Hex* hex = boardManager->GetHexAt(p.x, p.y);
  if (hex && boardManager->CanPlaceBlockAt(hex->q, hex->r))
    boardManager->HighlightAt(hex);
  else
    boardManager->UnHighlightAt(hex);
}

void GameManager::TouchUp() {
  HexBlock* block = DraggedBlock();
  if (!block) return;
  bool released = Input::GetPointerUp();
  // A finger lifted while the game was held (behind a full-screen ad, or paused) was never
  // seen here: the block it left goes back to wait, it does not land where it hung.
  if (!released && Input::GetPointer()) return;
  // A quick release ends the lift at once: its completion must not hand input back.
  pickMove.Cancel();
  Vec3 p = block->node()->WorldPosition();
  Hex* hex = boardManager->GetHexAt(p.x, p.y);
  boardManager->UnHighlightAt(hex);
  // After a valid drop the dragged handle is kept, because OnLanded finds the block through it. A
  // block sent back is forgotten at once.
  if (released && hex && boardManager->CanPlaceBlockAt(hex->q, hex->r)) {
    MoveToHex(hex, block, StepOf(Step::Landed, hex));
  } else {
    MoveBackToStart(block);
    hexBlock.reset();
  }
}

// Without a block the callback never runs and the state does not change. Otherwise input stays
// closed until the steps that follow the landing bring up the next block.
void GameManager::MoveToHex(Hex* hex, HexBlock* block, std::function<void()> callback) {
  if (!block) return;
  SetState(State::Wait);
  boardManager->PlaceHexBlockAt(block, hex, std::move(callback));
}

void GameManager::MoveBackToStart(HexBlock* block) {
  if (!block) return;
  SetState(State::Wait);
  Vec3 p = block->node()->WorldPosition();
  // The flight takes 0.04 seconds per unit, so the speed is the same from anywhere: 5 units take
  // 0.2 seconds.
  float d = Vec2(p.x - startPos.x, p.y - startPos.y).Length();
  Tween::Move(block->node(), {startPos.x, startPos.y, 0}, d * 0.04f)
      .OnComplete(StepOf(Step::Playable));
}

void GameManager::OnLanded(Hex* hex) {
  HexBlock* block = DraggedBlock();
  if (!block) return;
  HexRing neighbors = boardManager->NeighborsForMerge(hex, block->Value());
  // Too few matches end the turn here. Otherwise the chain depth restarts at 0, and Merge raises
  // it to 1 before the first step is scored.
  if (neighbors.size() < NumberGenerator::NumberForMerge) {
    CheckForGameOver();
  } else {
    mergeDeep = 0;
    Merge(hex, neighbors);
  }
  hexBlock.reset();
}

// ---- Merging and scoring ------------------------------------------------------------------------

void GameManager::Merge(Hex* hex, const HexRing& neighbors) {
  // Plays one step of the chain. The first neighbour's tween carries MergeDone and so moves the
  // chain on, while each of the others only removes its own block on arrival. StepDone removes the
  // first one.
  if (neighbors.empty()) return;
  HexBlock* first = neighbors[0]->Data->Block;
  first->Select();
  ++mergeDeep;
  // CalcScore reads mergeDeep, so the depth has to be raised first. The total grows here, but the
  // HUD shows it only when StepDone calls UpdateScore.
  int64_t points = CalcScore(first, neighbors.size());
  score += points;
  // Stored before the tweens start, because MergeDone carries no cell and StepDone takes
  // everything from here.
  merge_ = {hex, neighbors, CellPosition(hex), points};
  MoveHexBlockTo(first->node(), hex, StepOf(Step::MergeDone));
  for (int i = 1; i < neighbors.size(); ++i) {
    Hex* n = neighbors[i];
    HexBlock* b = n->Data->Block;
    b->Select();
    MoveHexBlockTo(b->node(), hex, StepOf(Step::MergedAway, n));
  }
}

void GameManager::MoveHexBlockTo(Node* transform, Hex* hex, std::function<void()> callback) {
  Vec3 to = CellPosition(hex);
  Vec3 from = transform->WorldPosition();
  // Travel time is 0.2 seconds per unit, so a block half a unit away arrives after 0.1 seconds.
  float d = Vec2(to.x - from.x, to.y - from.y).Length();
  Tween::Move(transform, to, d * 0.2f).OnComplete(std::move(callback));
}

void GameManager::StepDone() {
  // Copied, because a further Merge below overwrites merge_ while this step is still being worked
  // on.
  const PendingMerge step = merge_;
  Hex* hex = step.hex;
  Vec3 firstPos = step.target;
  int64_t points = step.points;
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockMerge();
  if (auto* fx = FXManager::Instance()) {
    fx->PlayFXScore(firstPos, points);
    if (mergeDeep >= 3) fx->PlayFXChain(firstPos, mergeDeep);
  }
  boardManager->DestroyHexBlockAt(step.neighbors[0]);
  HexBlock* placed = hex->Data ? hex->Data->Block : nullptr;
  if (!placed) return;
  placed->Grow();
  UpdateScore();
  // The search uses the grown value, so each step of a chain looks for neighbours of the new
  // number. The top number is considered only when nothing more can merge.
  HexRing next = boardManager->NeighborsForMerge(hex, placed->Value());
  if (next.size() >= NumberGenerator::NumberForMerge) {
    Merge(hex, next);
  } else if (placed->Value() != NumberGenerator::MaxPower) {
    CreateBlock();  // a merge always frees a cell, so the board cannot be full
  } else {
    ReachMaxPowerBlock(hex, placed);
  }
}

// Also draws for a pass turn, so call it once per step. If NumberForMerge is 2, three blocks of
// value 4 give (3 + 2 - 1) * 2^1 * (4 + 1) = 40 on the first step and 4 * 3^2 * 5 = 180 on the
// second.
int64_t GameManager::CalcScore(HexBlock* block, int num) {
  Vec3 p = block->node()->WorldPosition();
  CalcPassTurn({p.x, p.y}, num);
  // Stays at zero or above as long as num is at least NumberForMerge and the depth at least 1. A
  // negative exponent would give a fraction, which the cast to an integer turns into 0, and the
  // step would score nothing.
  float exponent = static_cast<float>(num - 1 + mergeDeep - NumberGenerator::NumberForMerge);
  auto power = static_cast<int64_t>(std::pow(static_cast<float>(mergeDeep + 1), exponent));
  return static_cast<int64_t>(num + NumberGenerator::NumberForMerge - 1) * power *
         static_cast<int64_t>(block->Value() + 1);
}

// A draw of 0 wins a turn, and bigger merges and deeper chains narrow the range: 3 blocks on the
// first step draw with a bound of 18, 5 blocks on the third with 14. A first step with two blocks
// or fewer never draws.
void GameManager::CalcPassTurn(Vec2 from, int num) {
  if (num <= 2 && mergeDeep <= 1) return;
  int bound = 22 - num - mergeDeep;
  int draw = bound <= 1 ? 0 : Random::Current().Range(0, bound);
  if (draw != 0) return;
  FXManager* fx = FXManager::Instance();
  GUIIngame* gui = GUIIngame::Instance();
  if (!fx || !gui) return;
  // The turn is added by the effect's callback, not here. The callback looks the HUD up again
  // because it may be gone by then.
  fx->PlayFXPassTurn({from.x, from.y, 0}, gui->PassTurnPos(), [] {
    if (auto* hud = GUIIngame::Instance()) hud->IncreaseTurn();
  });
}

void GameManager::UpdateScore(float countSeconds) {
  if (auto* gui = GUIIngame::Instance()) {
    if (countSeconds > 0)
      gui->CountScore(score, countSeconds);
    else
      gui->UpdateScore(score);
  }
  const Level* level = boardManager ? boardManager->GetLevel() : nullptr;
  // Progress is measured against the third star's score: 500 points with Star3 at 2000 give 0.25.
  // The division is done in double because a float cannot hold every large score exactly.
  if (auto* bar = ProgressBar::Instance(); bar && level)
    bar->SetProgress(
        static_cast<float>(static_cast<double>(score) / static_cast<double>(level->Star3())));
}

void GameManager::ReachMaxPowerBlock(Hex* hex, HexBlock* block) {
  // Started in the play's scope, so a restart during the blast stops it before it can spawn a
  // block.
  StartRoutine(_ReachMaxPowerBlock(hex, block), play);
}

Routine GameManager::_ReachMaxPowerBlock(Hex* hex, HexBlock* block) {
  // Twice the cube of the number: a 12 scores 2 * 1728 = 3456.
  int64_t points = 2 * static_cast<int64_t>(std::pow(static_cast<float>(block->Value()), 3.0f));
  if (auto* fx = FXManager::Instance()) fx->PlayFXScore(CellPosition(hex), points);
  score += points;
  UpdateScore(kBlastCountSeconds);
  if (auto* audio = AudioManager::Instance()) audio->PlayReachMaxPower();
  co_await NextFrame();
  HexRing around = boardManager->RealNeighbors(hex);
  co_await NextFrame();
  boardManager->DestroyHexBlockAt(hex);
  // The 12 bursts where it stood, and the board takes the jolt.
  if (auto* fx = FXManager::Instance()) {
    fx->PlayFXBlast(CellPosition(hex));
    fx->PlayFXShake(boardManager->node(), kBlastShake, kBlastShakeSeconds);
  }
  for (Hex* n : around) {
    // The block is looked up when its turn comes, since the routine has been waiting in between.
    // Empty cells are skipped but still take their 0.1 seconds.
    HexBlock* b = n->Data ? n->Data->Block : nullptr;
    if (b) {
      Movements::PlayDestroyBlockEffect(b->node(), StepOf(Step::Blasted, n));
    }
    co_await Seconds(0.1f);
  }
  Vec3 at = CellPosition(hex);
  // Counts as a merge of 11, so the odds are good: after a chain of depth 3 the bound is 22 - 11 -
  // 3 = 8.
  CalcPassTurn({at.x, at.y}, 11);
  co_await Seconds(0.5f);
  CreateBlock();
}

// Runs when the shrinking effect has finished. The value is read before the cell is cleared, as
// the block is destroyed at the end.
void GameManager::BlastedAway(Hex* n) {
  HexBlock* gone = n->Data ? n->Data->Block : nullptr;
  if (!gone) return;
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockBlop();
  int v = gone->Value();
  if (auto* fx = FXManager::Instance()) fx->PlayFXScore(CellPosition(n), v);
  score += v;
  UpdateScore();
  boardManager->DestroyHexBlockAt(n);
}

// With no turns left the button opens the reward offer, even during a wait; the swap itself needs
// Playing.
void GameManager::OnPassTurnClicked(ButtonX* /*button*/) {
  if (!ready) return;
  GUIIngame* gui = GUIIngame::Instance();
  if (!gui) return;
  if (!gui->CanPassTurn()) {
    ShowReward(true);
    return;
  }
  // A pass only costs a turn when there is a waiting block to swap.
  HexBlock* waiting = SpawnedBlock();
  if (state != State::Playing || !waiting) return;
  gui->UpdatePassTurns(-1);
  waiting->Value(NumberGenerator::GeneratePower(maxValue, waiting->Value()));
  // The swap answers at once: the new number pops with a short sound.
  waiting->PlaySwapPop();
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockBlop();
}

// ---- Panels, pause, reward, end of play
// ----------------------------------------------------------

void GameManager::SetupUI() {
  GUIIngame* gui = GUIIngame::Instance();
  GUIMain* main = GUIMain::Instance();
  // The shared panels and the ads facade outlive this scene: their listeners hold a weak
  // handle and do nothing once the controller is gone.
  Handle<GameManager> self(this);
  if (gui) {
    gui->SetPassTurnListener([self](ButtonX* b) {
      if (auto* g = self.get()) g->OnPassTurnClicked(b);
    });
    gui->SetPauseButtonListener([self](ButtonX*) {
      // Pausing is refused until the first block has been created, and so also after a failed
      // load.
      if (auto* g = self.get(); g && g->ready) g->Pause();
    });
    gui->SetLevelsButtonListener(
        [](ButtonX*) { SceneManager::LoadScene(TestPlay::ExitScene("Levels")); });
    gui->SetButtonSoundListener(AudioManager::Instance());
    gui->UpdateHighscore(highscore);
  }
  if (main) {
    PanelOptions* options = main->optionsPanel;
    options->SetResumeButtonListener([self, options](ButtonX*) {
      // A second tap while the panel is closing must be ignored: Resume swaps the two states, so
      // running it twice would pause the game again.
      if (auto* g = self.get(); g && !options->Animating()) g->Resume();
    });
    options->SetExitButtonListener([self, options](ButtonX*) {
      GameManager* g = self.get();
      if (!g || options->Animating()) return;
      // Clear has to come before StepOf. It raises the period, and a PlayAgain step made earlier
      // would count as stale and never start the new play.
      g->Clear();
      options->Show(false, g->StepOf(Step::PlayAgain), 0);
    });

    PanelReward* reward = main->rewardPanel;
    reward->SetExitButtonListener([self, reward](ButtonX*) {
      GameManager* g = self.get();
      if (!g || reward->Animating()) return;
      g->ShowReward(false);
      if (auto* hud = GUIIngame::Instance()) hud->ResetBtPass();
    });
    reward->SetWatchButtonListener([](ButtonX*) {
      if (auto* ads = Zorvek::Ads::Instance()) ads->ShowRewardedAds();
    });
    // Whether an ad can be shown is asked at each opening of the panel, as the answer may change
    // during a play.
    reward->SetOnShowListener([reward](GUIPanel*) {
      auto* ads = Zorvek::Ads::Instance();
      reward->ShowRewardAdsUI(ads && ads->CanShowRewardAds());
    });

    PanelGameOver* over = main->gameOverPanel;
    over->SetButtonListenerAt(0, [over](ButtonX*) {
      over->Show(
          false, [] { SceneManager::LoadScene(TestPlay::ExitScene("Levels")); }, 0);
    });
    over->SetButtonListenerAt(1, [self, over](ButtonX*) {
      GameManager* g = self.get();
      if (!g || over->Animating()) return;
      // As with the options panel, the restart step is made only after Clear has moved to the new
      // period.
      g->Clear();
      over->Show(false, g->StepOf(Step::PlayAgain), 0);
    });
  }
  if (auto* ads = Zorvek::Ads::Instance()) {
    // The handler left by an earlier scene is taken off before this scene's own is added.
    if (ads->HasRewardAdsHandler()) ads->ClearRewardAdsHandler();
    ads->AddRewardAdsHandler(
        [self](Zorvek::Ads::RewardAdsResult result, Zorvek::Ads::RewardAdsType type) {
          if (auto* g = self.get())
            g->OnRewardAdsResult(static_cast<int>(result), static_cast<int>(type));
        });
  }
  if (gameOver) gameOver->SetActive(false);
  // With a loading panel, play begins from the callback of its closing; without one it begins at
  // once.
  if (main && main->loadingPanel)
    main->loadingPanel->Show(
        false,
        [self] {
          if (auto* g = self.get()) g->Play();
        },
        1.0f);
  else
    Play();
}

// A finished ad gives 3 pass turns. Once one has been rewarded in this scene, a skipped ad no
// longer replaces the message. Whatever the result, the watch button is hidden.
void GameManager::OnRewardAdsResult(int result, int /*network*/) {
  GUIMain* main = GUIMain::Instance();
  PanelReward* reward = main ? main->rewardPanel : nullptr;
  if (result == static_cast<int>(Zorvek::Ads::RewardAdsResult::Rewarded)) {
    rewardedInScene = true;
    if (auto* gui = GUIIngame::Instance()) gui->UpdatePassTurns(3);
    if (reward) reward->SetRewardInfo(Texts::RewardAdsCongrats, true);
  } else if (result == static_cast<int>(Zorvek::Ads::RewardAdsResult::Skipped)) {
    if (!rewardedInScene && reward) reward->SetRewardInfo(Texts::RewardAdsSkipped, false);
  } else if (reward) {
    reward->SetRewardInfo(Texts::RewardAdsFailed, false);
  }
  if (reward) reward->ShowWatchButton(false);
}

void GameManager::Pause() {
  SetState(State::Pause);
  if (auto* main = GUIMain::Instance()) main->optionsPanel->Show(true, nullptr, 0);
}

// The swap returns to whatever savedState holds by now, which need not be the state that was
// interrupted: a wait that ended during the pause has left its own result there.
void GameManager::Resume() {
  std::swap(state, savedState);
  if (auto* main = GUIMain::Instance())
    main->optionsPanel->Show(
        false,
        [] {
          if (auto* pacing = Zorvek::MyAds::Instance()) pacing->ShowAds();
        },
        0);
}

void GameManager::ShowReward(bool show) {
  GUIMain* main = GUIMain::Instance();
  if (show) {
    SetState(State::Pause);
    if (main) main->rewardPanel->Show(true, nullptr, 0);
  } else {
    // Works as in Resume, so it must be called only while the offer holds the game paused.
    std::swap(state, savedState);
    if (main) main->rewardPanel->Show(false, nullptr, 0);
  }
}

void GameManager::CheckForHighscore() {
  GUIMain* main = GUIMain::Instance();
  if (main) main->gameOverPanel->SetScore(score);
  DataUtils::RecordPlayScore(score);
  // The panel is told before highscore is raised, or the comparison would always be false.
  // Equalling the old best does not count as a new one.
  if (main) main->gameOverPanel->SetNewBest(score > highscore);
  if (score > highscore) {
    highscore = score;
    DataUtils::SetLevelHighScore(currentLevel, score);
    if (auto* gui = GUIIngame::Instance()) gui->UpdateHighscore(score);
  }
}

// Records the stars and decides the pass turns for the result. Only the first completion of a
// level above the highest one stored pays: a replay or a result without stars sets passTurns to 0,
// which OnResultOpened takes as nothing to give.
void GameManager::CheckForRewardHints() {
  GUIMain* main = GUIMain::Instance();
  PanelGameOver* over = main ? main->gameOverPanel : nullptr;
  ProgressBar* bar = ProgressBar::Instance();
  int stars = bar ? bar->StarsCount() : 0;
  if (stars > 0) LevelMap::CompleteLevel(currentLevel, stars);
  if (over) over->SetStars(stars);
  PrefStore* prefs = PrefStore::Current();
  int unlocked = prefs ? prefs->GetInt(DataUtils::UnlockedLevel, 0) : 0;
  if (over) {
    // What the score earned: the stars, the level a first completion opens (if there is
    // one), or what the first star still needs.
    ResourceStore* res = ResourceStore::Current();
    bool opens = stars > 0 && unlocked < currentLevel && res &&
                 res->Has("Levels/" + std::to_string(currentLevel + 1));
    const Level* lv = boardManager ? boardManager->GetLevel() : nullptr;
    over->SetEarned(stars, score, lv ? lv->Star1() : 0, opens ? currentLevel + 1 : 0);
  }
  if (unlocked >= currentLevel || stars == 0) {
    passTurns = 0;
    if (over) over->SetPassTurns(false, 0);
    return;
  }
  if (prefs) prefs->SetInt(DataUtils::UnlockedLevel, currentLevel);
  passTurns = 1;
  // A first completion gives 1 turn, or 3 on every CoinLevelStep-th level from StartCoinLevel on.
  // With a start of 10 and a step of 5, level 15 would give 3 and level 16 would give 1.
  if (currentLevel >= DataUtils::StartCoinLevel && currentLevel % DataUtils::CoinLevelStep == 0)
    passTurns = 3;
}

// Scores and stars are settled before the sweep starts, so the result panel already has its
// contents when it opens.
void GameManager::GameOver() {
  CheckForHighscore();
  CheckForRewardHints();
  EnterAfterWait(State::GameOver);
  Log::Info("Game Over");
  boardManager->PlayGameOverEffect(StepOf(Step::BoardSwept));
}

void GameManager::OnBoardSwept() {
  if (auto* pacing = Zorvek::MyAds::Instance()) pacing->ShowAds();
  StartRoutine(_ShowGameOverPanel(), play);
}

Routine GameManager::_ShowGameOverPanel() {
  // A pause opened during the sweep keeps the screen until it is closed.
  while (state == State::Pause) co_await NextFrame();
  GUIMain* main = GUIMain::Instance();
  if (!main) co_return;
  main->gameOverPanel->Show(true, StepOf(Step::ResultOpened), 0.2f);
}

void GameManager::OnResultOpened() {
  GUIMain* m = GUIMain::Instance();
  // The turns are handed over only once the panel has fully shown, so leaving or restarting before
  // then forfeits them.
  if (passTurns > 0) {
    if (auto* gui = GUIIngame::Instance()) gui->UpdatePassTurns(passTurns);
    if (m) m->gameOverPanel->SetPassTurns(true, passTurns);
  }
  resultShown = true;
}

void GameManager::Clear() {
  // Must come first, so that no routine or step of the old play can act on a board that is being
  // emptied.
  EndPlay();  // whatever the previous play still had under way stops here
  boardManager->StopAllRoutines();
  boardManager->ClearLevel();
  hexBlock.reset();
  spawnedBlock.reset();
  if (gameOver) gameOver->SetActive(false);
  // Zeroed before UpdateScore below, which sends it to the HUD and the star bar. The state is left
  // as it is; Play sets it to Wait.
  score = 0;
  if (auto* bar = ProgressBar::Instance()) bar->ResetProgress();  // empties with the score
  UpdateScore();
}

void GameManager::OnApplicationPause(bool paused) {
  if (paused) Log::Info("OnApplicationPause");
}

void GameManager::OnApplicationQuit() { Log::Info("OnApplicationQuit"); }

void GameManager::OnDestroy() {
  if (auto* ads = Zorvek::Ads::Instance(); ads && ads->BannerShowing()) ads->ShowBanner(false);
}
