// Every scene of the game, registered by name with the engine.
#pragma once

// The scene the program opens when no other is asked for.
inline constexpr const char* kFirstScene = "Launcher";

void RegisterAllScenes();
