// The game scene "Game": the board, its pools and effects, the HUD and star bar, the
// shared panels and the controller that runs the turn loop.
#pragma once

class GameManager;

// Builds the scene's objects under the current scene root and returns its controller.
GameManager* BuildGameScene();
void RegisterGameScene();
