// Scene data of the game scene's HUD and star bar, laid out for a 1080x1920 portrait canvas
// around the board: buttons and scores along the top, the star bar under the scores, the
// pass-turn button in the bottom-right corner (the next block spawns at the bottom centre).
// Content (LoadContent) must be loaded first.
#pragma once

// The widest the HUD spreads on a wide screen (canvas units): a tablet's width.
inline constexpr float kPlayColumnWidth = 1440;

class Node;
class GUIIngame;
class ProgressBar;

// The HUD under `parent` (a UI node), or on a canvas of its own when `parent` is null.
GUIIngame* BuildHud(Node* parent = nullptr);
// The star bar with its three markers under `parent` (a UI node); when null, under the live
// HUD, or on a canvas of its own when there is none.
ProgressBar* BuildStarBar(Node* parent = nullptr);
