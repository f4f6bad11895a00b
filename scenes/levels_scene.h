// The level map scene "Levels": the scrolling map of level buttons, the top bar with the
// pass-turn count, rate, like and sound buttons, the shared panels and the scene controller.
#pragma once

class LevelMapManager;
class LevelMapView;

inline constexpr const char* kLevelsSceneName = "Levels";

// Builds the scene into the current scene and returns its controller.
LevelMapManager* BuildLevelsScene();
// The map canvas with its level buttons for `levelCount` levels.
LevelMapView* BuildLevelMap(int levelCount);
// Registers the scene "Levels" with the engine.
void RegisterLevelsScene();
