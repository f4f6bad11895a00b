// The menu scene "Menu": the shared panels, the sound manager, the store links and the
// starter that opens the main panel.
#pragma once

inline constexpr const char* kMenuSceneName = "Menu";

// Registers the scene "Menu" with the engine.
void RegisterMenuScene();
// Builds the menu scene into the current scene (what the registered builder runs).
void BuildMenuScene();
