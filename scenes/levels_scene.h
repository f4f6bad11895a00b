// The level map scene "Levels": the scrolling map of level buttons laid out behind the
// loading window, the top bar with the
// pass-turn count, rate, like and sound buttons, the shared panels and the scene controller.
#pragma once
#include <string>
#include <vector>

class LevelMapManager;
class LoadingWin;
class MapLevelsHelper;

inline constexpr const char* kLevelsSceneName = "Levels";

// Builds the scene into the current scene and returns its controller.
LevelMapManager* BuildLevelsScene();
// The map for `levelCount` levels: its pages, buttons, character and builder, which shows
// `loading` (may be empty) while it lays the map out.
MapLevelsHelper* BuildLevelMap(int levelCount, LoadingWin* loading);
// The loading window (persistent: build it only when LoadingWin::Instance() is empty).
LoadingWin* BuildLoadingWin();
// The levels on the map: 1 to the highest numbered level file "Levels/N" (N at most
// kMaxMapLevel); `missing` lists, in order, the numbers below it that have no file (a gap
// in the middle: the map shows them as missing and goes on to the levels after them).
struct LevelFiles {
  int count = 0;
  std::vector<int> missing;
};
inline constexpr int kMaxMapLevel = 100000;
// Finds them (one listing of the folder, or a file at a time until the first one missing
// when the store can't list it) and logs each gap with its level numbers.
LevelFiles FindLevelFiles();
// FindLevelFiles().count.
int CountLevelFiles();
// Why level `number` can't be played, as a tap on its button says ("" when it can): its
// file is missing, or damaged (logged with the level number and the reader's verdict).
std::string CheckLevelFile(int number);
// Registers the scene "Levels" with the engine.
void RegisterLevelsScene();
