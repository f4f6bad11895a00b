/*
 * Wires the shared panels once and keeps them in step with the scenes. GUIMain::Start gives them
 * listeners and sounds, hides them and registers for scene unloads. A scene names the panels it
 * may open through ScenePanels; when it is left, they are closed and the list is emptied. In the
 * menu scene, Main names the main panel and opens it a frame later, and its play button loads the
 * level map once the panel has gone.
 */
#include "ui/gui_main.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "effects/audio_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "progress/data_utils.h"
#include "progress/test_play.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"

namespace {

// A stored score as a number; anything that is not a decimal integer reads as 0.
int64_t ReadScore(const char* key) {
  PrefStore* prefs = PrefStore::Current();
  std::string text = prefs ? prefs->GetString(key, "0") : "0";
  int64_t value = 0;
  // The end check rejects text that is only partly a number: 12a parses as 12 but stops before the
  // end. A number too big for int64_t sets err.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) {
    Log::Warning(std::string("The score stored under ") + key + " is not a number: " + text);
    return 0;
  }
  return value;
}

void PlayControlSound() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayControlShow();
}

void PassMuteToSoundPlayer(ButtonX* button) {
  if (auto* toggle = dynamic_cast<AudioButton*>(button))
    if (AudioManager* audio = AudioManager::Instance()) audio->Mute(toggle->Mute());
}

void ShowSoundState(GUIPanel* panel) {
  // The main and the options panel both carry a sound toggle in slot 1. Reading the state at each
  // show picks up a change made on the other panel.
  if (auto* toggle = dynamic_cast<AudioButton*>(panel->GetButtonAt(1)))
    if (AudioManager* audio = AudioManager::Instance()) toggle->SetMute(audio->IsMute());
}

void Rate(ButtonX*) {
  if (auto* helper = Zorvek::ZorvikHelper::Instance()) helper->Rate();
}

}  // namespace

void GUIMain::Awake() { ClaimPersistent(this); }

void GUIMain::Start() {
  if (Instance() != this) return;
  SetupMainPanel();
  SetupOptionsPanel();
  SetupSoundsOf(rewardPanel);
  SetupSoundsOf(preplayPanel);
  SetupSoundsOf(gameOverPanel);
  for (GUIPanel* panel : AllPanels())
    if (panel) panel->node()->SetActive(false);
  ApplyScenePanels();
  // A panel that a scene opened goes with it: the next scene starts with none of them open
  // or half-open. The loading cover is the exception, as it covers the change itself.
  Engine::Get().AddSceneUnloadListener(this, [this] {
    CloseScenePanels();
    scenePanels_.clear();
    ApplyScenePanels();
  });
}

void GUIMain::ScenePanels(std::initializer_list<GUIPanel*> panels) {
  // Calls add up until the scene is left. Naming a panel twice is harmless, as ApplyScenePanels
  // only asks whether it is in the list.
  for (GUIPanel* panel : panels)
    if (panel) scenePanels_.push_back(panel);
  ApplyScenePanels();
}

std::array<GUIPanel*, 6> GUIMain::AllPanels() const {
  return {mainPanel, optionsPanel, rewardPanel, preplayPanel, loadingPanel, gameOverPanel};
}

void GUIMain::ApplyScenePanels() {
  for (GUIPanel* panel : AllPanels())
    if (panel)
      panel->node()->prepareHidden =
          std::find(scenePanels_.begin(), scenePanels_.end(), panel) != scenePanels_.end();
}

void GUIMain::CloseScenePanels() {
  GUIPanel* panels[] = {mainPanel, optionsPanel, rewardPanel, preplayPanel, gameOverPanel};
  for (GUIPanel* panel : panels)
    if (panel) panel->CloseNow();
}

void GUIMain::SetupSoundsOf(GUIPanel* panel) {
  if (!panel) return;
  // The click listener is fixed here to the AudioManager that exists now, null included, whereas
  // PlayControlSound looks it up at each call.
  panel->SetButtonSoundListener(AudioManager::Instance());
  panel->SetControlShowListener(PlayControlSound);
  panel->SetControlHideListener(PlayControlSound);
}

void GUIMain::SetupMainPanel() {
  PanelMain* panel = mainPanel;
  if (!panel) return;
  panel->UpdateScore(0);
  panel->SetButtonListenerAt(1, PassMuteToSoundPlayer);
  panel->SetButtonListenerAt(2, Rate);
  panel->SetButtonListenerAt(3, [](ButtonX*) {
    if (auto* helper = Zorvek::ZorvikHelper::Instance()) helper->Like();
  });
  SetupSoundsOf(panel);
  panel->SetOnShowListener([panel](GUIPanel*) {
    ShowSoundState(panel);
    int64_t score = ReadScore(DataUtils::Score), highscore = ReadScore(DataUtils::Highscore);
    panel->UpdateScores(score, highscore);
    // The last play set the record: the badge sits at the end of the best score.
    bool record = score > 0 && score == highscore;
    if (panel->newRecord) panel->newRecord->SetActive(record);
    // The badge is placed by the length of the best-score text, so UpdateScores has to run before
    // this.
    if (record) panel->NewHighScoreAnim();
  });
}

void GUIMain::SetupOptionsPanel() {
  PanelOptions* panel = optionsPanel;
  if (!panel) return;
  panel->SetButtonListenerAt(1, PassMuteToSoundPlayer);
  panel->SetButtonListenerAt(2, Rate);
  panel->SetButtonListenerAt(3, [panel](ButtonX*) {
    // The scene loads from the hide's completion callback. Show ignores calls while the panel is
    // animating, so a second tap during the hide cannot load it twice.
    panel->Show(
        false, [] { SceneManager::LoadScene(TestPlay::ExitScene("Levels")); }, 0);
  });
  SetupSoundsOf(panel);
  panel->SetOnShowListener([panel](GUIPanel*) { ShowSoundState(panel); });
}

void Main::Start() {
  if (GUIMain* gui = GUIMain::Instance()) gui->ScenePanels({gui->mainPanel});
  StartRoutine(_Start());
}

Routine Main::_Start() {
  // GUIMain::Start deactivates the panels, so the opening waits a frame to let it run first;
  // opened earlier, the main panel could be switched off again.
  co_await NextFrame();
  GUIMain* gui = GUIMain::Instance();
  PanelMain* panel = gui ? gui->mainPanel : nullptr;
  if (!panel) {
    Log::Error("The menu has no main panel to open");
    co_return;
  }
  panel->SetPlayButtonListener([panel](ButtonX*) {
    panel->Show(
        false, [] { SceneManager::LoadScene("Levels"); }, 0);
  });
  panel->Show(true, nullptr, 0);
}
