// The controller of the game scene: the turn loop of a level (spawn, drag, place, land),
// the merge chain with its scoring and pass turns, the top-number blast, the pass
// button, pause and the reward offer, and the end of play.
#pragma once
#include <cstdint>
#include <vector>

#include "board/board_manager.h"
#include "geometry/hex.h"
#include "platform/engine.h"
#include "platform/tween.h"

class BoardManager;
class HexBlock;
class ButtonX;

class GameManager : public Component, public SingleInstance<GameManager> {
 public:
  enum class State { Wait = 0, Playing = 1, GameOver = 2, Pause = 3 };

  // Scene data
  BoardManager* boardManager = nullptr;
  Node* blockParent = nullptr;
  Node* gameOver = nullptr;
  Vec2 deltaPos{0, 1};

  void Play();
  void CreateBlock();
  void CheckForGameOver();
  void MoveToHex(Hex* hex, HexBlock* block, std::function<void()> callback);
  void MoveBackToStart(HexBlock* block);

  // Merges the blocks of `neighbors` into the block on `hex`, one step of the chain.
  void Merge(Hex* hex, const HexRing& neighbors);
  void MoveHexBlockTo(Node* transform, Hex* hex, std::function<void()> callback);
  int64_t CalcScore(HexBlock* hexBlock, int num);
  void CalcPassTurn(Vec2 from, int num);
  // Shows the score on the HUD and the star bar; with `countSeconds` the HUD counts up to it.
  void UpdateScore(float countSeconds = 0);
  void ReachMaxPowerBlock(Hex* hex, HexBlock* hexBlock);
  void OnPassTurnClicked(ButtonX* button);

  void SetupUI();
  void Pause();
  void Resume();
  void ShowReward(bool show);
  void GameOver();
  void Clear();

  // Read by the HUD, the built-in player and tests.
  State GameState() const { return state; }
  State SavedState() const { return savedState; }
  int64_t Score() const { return score; }
  int64_t Highscore() const { return highscore; }
  int CurrentLevel() const { return currentLevel; }
  int PassTurnsWon() const { return passTurns; }
  bool Ready() const { return ready; }
  bool LoadFailed() const { return loadFailed; }
  HexBlock* SpawnedBlock() const;
  HexBlock* DraggedBlock() const;
  Vec2 StartPos() const { return startPos; }
  int MergeDeep() const { return mergeDeep; }
  // True once the game-over panel has fully shown for the current play.
  bool ResultShown() const { return resultShown; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  // Only the pointer moves the game on (frames run while it is held); the rest is tweens.
  double UpdateDueIn() const override { return kNotDue; }
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  // The scene ends: its banner goes with it, whichever scene comes next.
  void OnDestroy() override;

 private:
  void SetState(State s);
  // A wait that ends while a panel holds the game paused hands its state to the resume.
  void EnterAfterWait(State s);
  void TouchDown();
  void TouchMove();
  void TouchUp();
  void OnLanded(Hex* hex);
  void StepDone();
  // A neighbour of a top-number block has shrunk away: it scores its number.
  void BlastedAway(Hex* n);
  void OnRewardAdsResult(int result, int network);
  void CheckForHighscore();
  void CheckForRewardHints();
  Routine _Play();
  Routine _ReachMaxPowerBlock(Hex* hex, HexBlock* hexBlock);
  Routine _ShowGameOverPanel();
  void OnLevelRead();
  void OnLevelBuilt();
  void OnBoardSwept();
  void OnResultOpened();
  Vec3 PointerWorld() const;
  // Fits the camera and the spawn point to the screen's shape (see play_view.h).
  void FitView();

  State state = State::Wait;
  State savedState = State::Wait;
  int64_t score = 0;
  int64_t highscore = 0;
  Vec2 startPos{0, -3.75f};
  // The level's larger side, once read, and the screen the view was fitted to.
  int viewCells_ = 0;
  struct ViewFitted {
    float width = 0, height = 0;
    Insets safeArea;
    float banner = 0;
    bool operator==(const ViewFitted& o) const;
  } viewFitted_;
  Handle<HexBlock> hexBlock;
  Handle<HexBlock> spawnedBlock;
  int mergeDeep = 0;
  int maxValue = 0;
  bool ready = false;
  int currentLevel = 1;
  int passTurns = 1;
  bool loadFailed = false;
  bool rewardedInScene = false;
  bool resultShown = false;
  bool levelBuilt_ = false;  // a play of this scene has built the board
  Tween pickMove{Tween::Null()};

  // A step of the current play handed to a tween: small enough for std::function to hold
  // in place, so handing it out allocates nothing. Like play.Bind, it does nothing once the
  // play has ended (Clear(), a new Play()) or the controller is gone.
  struct Step {
    enum Op : uint32_t {
      Playable,
      Landed,
      MergeDone,
      MergedAway,
      Blasted,
      LevelRead,     // the level has been read: the star bar and the camera follow it
      LevelBuilt,    // the board stands: the first block spawns
      BoardSwept,    // the game-over sweep has run: the result panel opens
      ResultOpened,  // the result panel has shown
      PlayAgain,     // a panel has closed on a restart: a new play begins
    };
    uint32_t period;
    Op op;
    Hex* hex;
    void operator()() const;
  };
  Step StepOf(Step::Op op, Hex* hex = nullptr) const { return {period_, op, hex}; }
  // Ends the current play's scope and the steps it handed out.
  void EndPlay();
  inline static uint32_t periods_ = 0;  // across controllers: an old step never matches
  uint32_t period_ = ++periods_;
  // The merge step under way (a chain merges one step at a time): its cell, the blocks that
  // merge into it, where they meet and what the step scores.
  struct PendingMerge {
    Hex* hex = nullptr;
    HexRing neighbors;
    Vec3 target;
    int64_t points = 0;
  } merge_;
  // The current play: its routines and every callback it hands out end with Clear(), a new
  // Play() or the controller itself.
  Scope play{this};
};
