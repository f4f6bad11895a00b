// Lays the level map out: makes the level buttons still to be made, repeats one page of level
// positions upwards for every level button, stacks the background pages behind them, drops a
// coin marker beside the levels whose first completion pays the pass-turn bonus, fits the
// camera to the map's width and bounds its scrolling. Behind the loading window the steps
// run back to back, a frame's share at a time (kSliceSteps), and the window's bar moves
// through the whole build; a build that nothing covers keeps to a page a frame and yields every
// (levels / 100 + 2) levels. The order of the steps and their events is the same either way.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/levelmap.h"
#include "platform/pool.h"
#include "platform/routine.h"

class LoadingWin;

class MapPathManager : public Component, public SingleInstance<MapPathManager> {
 public:
  std::vector<Node*> LevelTemplate;        // one page of level positions
  std::vector<Node*> BackgroundsTemplate;  // one background page each, copied in turn
  Node* LevelParent = nullptr;             // the level buttons, child 0 is level 1
  // Level buttons the build makes under LevelParent, after those already there, numbered on
  // from them: made in slices behind the loading window, so that a map of thousands of
  // levels never spends one long frame on them.
  int levelsToMake = 0;
  std::function<void(Node* button, int number)> dressNewLevel;
  Node* LevelMapParent = nullptr;          // where background copies and coin markers go
  float stepHeight = 0;                    // height of one page (computed)
  NodeTemplate coinTemplate;               // builds a coin marker under the given parent
  int startCoinLevel = 10;
  int coinStep = 5;
  Vec3 coinPositionDelta;
  float deltaX = 0;
  float deltaY = 0;
  float Width = 7.5f;
  int TestMaxLevel = 20;
  bool infiniteMap = false;
  int PixelPerUnit = 100;
  int addedNumBackground = 0;
  float deltaHeight = 0;
  Handle<LoadingWin> winLoading;
  Vec3 startPos;           // computed
  int levelNum = 0;        // computed
  int numBackgrounds = 0;  // computed: one more than the pages built

  bool UseInfiniteMap() const { return infiniteMap; }
  int StartCoinLevel() const { return startCoinLevel; }
  int CoinStep() const { return coinStep; }

  // Runs the build again.
  void InitMapBackgrounds();
  void OnMapLevelReached(LevelMap* sender, int level);

  // Whether the build routine is running.
  bool Building() const { return building_; }
  // Steps of the build (a button made, a page copied, a level placed) a covered frame takes:
  // a few milliseconds' worth on a phone, counted rather than timed so that a recorded game
  // replays with the same frames.
  static constexpr int kSliceSteps = 3000;
  // A page copy weighs this many steps (it copies a sprite node).
  static constexpr int kPageSteps = 8;

 protected:
  void Awake() override { ClaimScene(this); }
  void Start() override;
  void OnDestroy() override;

 private:
  Routine _InitMapBackgrounds();
  void ShowLoading(bool show);
  int reachedToken_ = 0;
  bool building_ = false;
  bool loadingShown_ = false;  // this builder showed the window and has not hidden it yet
};
