// The six shared panels (main, options, reward, pre-play, loading, game-over), created once
// by the first menu scene and kept for the whole run; and Main, the menu scene's starter
// that wires the play button and opens the main panel.
#pragma once
#include <array>
#include <initializer_list>
#include <vector>

#include "platform/engine.h"
#include "platform/routine.h"
#include "ui/panels.h"

class GUIMain : public Component, public SingleInstance<GUIMain> {
 public:
  PanelMain* mainPanel = nullptr;
  PanelOptions* optionsPanel = nullptr;
  PanelReward* rewardPanel = nullptr;
  PanelPreplay* preplayPanel = nullptr;
  GUIPanel* loadingPanel = nullptr;
  PanelGameOver* gameOverPanel = nullptr;

  // Closes every panel but the loading cover at once (done when a scene is left).
  void CloseScenePanels();
  // The panels the current scene may open: only these are prepared while hidden, so the
  // others cost no memory until a scene that shows them starts. Said again by each scene.
  void ScenePanels(std::initializer_list<GUIPanel*> panels);

 protected:
  // The first one becomes Instance and survives scene loads; a later copy removes itself
  // with all its panels.
  void Awake() override;
  // Wires the panels once and hides all six.
  void Start() override;

 private:
  void SetupMainPanel();
  void SetupOptionsPanel();
  void SetupSoundsOf(GUIPanel* panel);
  void ApplyScenePanels();
  std::array<GUIPanel*, 6> AllPanels() const;

  std::vector<GUIPanel*> scenePanels_;
};

class Main : public Component {
 protected:
  void Start() override;

 private:
  Routine _Start();
};
