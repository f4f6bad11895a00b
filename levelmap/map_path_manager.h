// Lays the level map out: repeats one page of level positions upwards for every level
// button, stacks the background pages behind them one per frame, drops a coin marker beside
// the levels whose first completion pays the pass-turn bonus, fits the camera to the map's
// width and bounds its scrolling. The level loop yields every (levels / 100 + 2) levels and
// feeds the loading window, so a map of thousands of levels builds without a stalled frame.
#pragma once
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
