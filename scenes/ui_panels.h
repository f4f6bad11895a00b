// Scene data of the shared panels: the main, options, reward, pre-play, loading and
// game-over panels under one persistent GUIMain canvas, laid out for a 1080x1920 portrait
// canvas. Content (LoadContent) must be loaded first.
#pragma once

class Node;
class PanelMain;
class PanelOptions;
class PanelReward;
class PanelPreplay;
class LoadingPanel;
class PanelGameOver;
class PanelQuit;

// Creates GUIMain with its six panels. Used by the menu and the game scene; when a GUIMain
// already lives, the new copy removes itself at the end of the frame.
void BuildSharedPanels();

// The single panels, each under `parent` (a node of a canvas), hidden until shown.
PanelMain* BuildMainPanel(Node* parent);
PanelOptions* BuildOptionsPanel(Node* parent);
PanelReward* BuildRewardPanel(Node* parent);
PanelPreplay* BuildPreplayPanel(Node* parent);
LoadingPanel* BuildLoadingPanel(Node* parent);
PanelGameOver* BuildGameOverPanel(Node* parent);

// The menu's quit question, on a canvas of its own above the shared panels.
PanelQuit* BuildQuitPanel();
