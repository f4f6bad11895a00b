// The game scene's heads-up display: score and best score (each pulses when it changes), the
// pass-turn button with its counter, the pause and level-map buttons, a message caption, a
// game-over caption and a small diagnostic text. The pass-turn counter is the stored
// "PASSTURN" count itself: every change to it in the game scene goes through here.
#pragma once
#include <cstdint>
#include <string>

#include "effects/audio_interface.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "ui/button_x.h"

class GUIIngame : public Component, public SingleInstance<GUIIngame> {
 public:
  ButtonX* btPause = nullptr;
  ButtonX* btLevels = nullptr;
  Text* txtScore = nullptr;
  Text* txtHighscore = nullptr;
  Node* txtMsg = nullptr;  // carries a Text
  Node* txtGameOver = nullptr;
  ButtonX* btPass = nullptr;
  Text* txtPassTurn = nullptr;
  // Shown on the pass button while no pass turn is left: a video gives more.
  Node* passVideoBadge = nullptr;
  Graphic* passIcon = nullptr;  // dimmed while no pass turn is left
  Text* txtInfo = nullptr;

  void UpdateScore(int64_t value);
  // Counts the score label up from what it shows to `value` over `seconds` (a big win told
  // as it adds up). A later UpdateScore with a higher score while it counts moves the goal
  // on; a lower one (the score cleared) stops the count and shows it at once.
  void CountScore(int64_t value, float seconds);
  void UpdateHighscore(int64_t value);
  // Adds `value` (may be negative) to the stored pass-turn count and shows the sum.
  void UpdatePassTurns(int value);
  void IncreaseTurn();
  void DecreseTurn() { UpdatePassTurns(-1); }
  void AddTurns(int turn) { UpdatePassTurns(turn); }
  // True when a pass turn is left; with none the pass button goes into one-time mode, so
  // that its click (which opens the reward offer) keeps it locked until ResetBtPass.
  bool CanPassTurn();
  // Whether the pass button takes clicks.
  void CanPassTurn(bool interactable);
  // The pass button's centre as a world point (z = 0).
  Vec3 PassTurnPos() const;
  // The lower edge (screen pixels, y up) of the band along the top of the screen that the
  // HUD's top controls and the star bar take, from where they are on screen now; the
  // screen's top when none shows.
  float TopBandBottom() const;

  // True while one of the game's panels (pause, reward offer, result) is shown or opening
  // over the HUD: the HUD's buttons then do nothing.
  bool CoveredByPanel() const;

  // The HUD's buttons run these only when no panel covers the HUD.
  void SetPassTurnListener(ButtonX::Listener fn);
  void SetPauseButtonListener(ButtonX::Listener fn);
  void SetLevelsButtonListener(ButtonX::Listener fn);
  void SetButtonSoundListener(AudioInterface::ButtonClickAudioListener* listener);
  void ResetBtPass();
  void ResetBtPause();

  void ShowMessage(bool show);
  void ShowGameOverText(bool show);
  // Tells the player that a level file could not be read, on the message caption.
  void ShowLoadError(int level);
  void Log(const std::string& info, bool clear);

 protected:
  // Runs when the HUD's node first becomes active (scene data sets the fields before).
  void Awake() override;

 private:
  static void Pulse(Text* label);
  void ShowCount(int64_t value);
  static ButtonX::Listener UnlessCovered(ButtonX::Listener fn);
  std::string sb;
  // The score shown, and the count: from, to, and the tween that runs it.
  int64_t shown_ = 0;
  int64_t countFrom_ = 0;
  int64_t countTo_ = 0;
  Tween count_{Tween::Null()};
};
