// The level map scene "Levels": the scrolling map of level buttons laid out behind the
// loading window, the top bar with the
// pass-turn count, rate, like and sound buttons, the shared panels and the scene controller.
#pragma once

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
// The number of level files "Levels/1", "Levels/2", ... until the first one missing.
int CountLevelFiles();
// Registers the scene "Levels" with the engine.
void RegisterLevelsScene();
