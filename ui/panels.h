// The shared panels that carry data of their own: the menu's main panel, the in-game
// options (pause) panel, the loading cover, the pre-play panel of the level map, the
// rewarded-video offer and the level result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "ui/gui_panel.h"

// The menu's main panel. Buttons: 0 play, 1 sound toggle, 2 rate, 3 like.
class PanelMain : public GUIPanel {
 public:
  Text* txtScore = nullptr;
  Text* txtHighscore = nullptr;
  Node* newRecord = nullptr;  // the new-record badge
  ButtonX* btPlay = nullptr;

  void UpdateScore(int64_t value);
  void UpdateHighscore(int64_t value);
  void UpdateScores(int64_t score, int64_t highscore);
  void SetPlayButtonListener(ButtonX::Listener fn);
  // Moves the badge to the end of the high-score text.
  void NewHighScoreAnim();
};

// The pause panel of the game scene. Buttons: 0 resume, 1 sound toggle, 2 rate, 3 map,
// 4 exit (restart the level).
class PanelOptions : public GUIPanel {
 public:
  ButtonX* btResume = nullptr;
  ButtonX* btExit = nullptr;

  void SetResumeButtonListener(ButtonX::Listener fn);
  void SetExitButtonListener(ButtonX::Listener fn);
  // Also asks the ad pacing for an interstitial whenever an opening is requested.
  void Show(bool show, Action action = nullptr, float delay = 0) override;
};

// The cover shown between the level map and the game.
class LoadingPanel : public GUIPanel {};

// Opened on the level map when a level is picked. Buttons: 0 close, 1 play.
class PanelPreplay : public GUIPanel {
 public:
  Text* txtLevel = nullptr;
  Text* txtScore = nullptr;
  Text* txtTargets = nullptr;  // the three star scores
  std::vector<Node*> stars;  // child 0 of each is its lit image
  int level = 0;

  // The scores that earn one, two and three stars, shown under the best score; `known`
  // false (a level that can't be read) hides the line.
  void SetStarScores(bool known, int64_t star1, int64_t star2, int64_t star3);

  using GUIPanel::Show;
  // Always opens (`show` is not read) for `level` with its best score and stars, and
  // blocks the level map until the panel is closed.
  void Show(bool show, int level, int64_t score, int starCount);
  void Exit();
  void PlayLevel();
  void GoToLevel();

 protected:
  void Awake() override;
};

// The offer of pass turns for watching a rewarded video.
class PanelReward : public GUIPanel {
 public:
  ButtonX* btWatch = nullptr;  // its node carries the Image whose colour shows the state
  ButtonX* btExit = nullptr;
  Text* txtInfo = nullptr;
  Node* congratsHL = nullptr;
  int rewardedValue = 3;

  void SetWatchButtonListener(ButtonX::Listener fn);
  void SetExitButtonListener(ButtonX::Listener fn);
  void RewardedListener(std::function<void(int)> fn) { rewardedListener = std::move(fn); }
  void ShowRewardAdsUI(bool canShow);
  void SetRewardInfo(const std::string& info, bool showHighLight);
  void ShowWatchButton(bool show);

 protected:
  void Awake() override;

 private:
  std::function<void(int)> rewardedListener;
};

// The level result. Buttons: 0 back to the level map, 1 replay.
class PanelGameOver : public GUIPanel {
 public:
  Text* txtScore = nullptr;
  Text* txtPassTurns = nullptr;
  Text* txtEarned = nullptr;  // what the score earned
  std::vector<Node*> stars;  // child 0 of each is its lit image
  Node* newBest = nullptr;   // "New best!", shown when the play beat the level's best

  // Also asks the ad pacing for an interstitial whenever an opening is requested.
  void Show(bool show, Action action = nullptr, float delay = 0) override;
  void SetScore(int64_t value);
  void SetPassTurns(bool show, int value);
  void SetStars(int value);
  // Shows (with a pop once the panel is up) or hides the new-best badge.
  void SetNewBest(bool show);
  void SetData(int64_t score, int starCount, bool showPassTurns, int passTurns);
  // What the play earned: its stars and the level it opened (`opened`, 0 for none), or, with
  // no star, the points still missing for the first.
  void SetEarned(int starCount, int64_t score, int64_t star1, int opened);
};

// Lights the first `count` star markers (child 0 of each) and dims the others.
void LightStars(const std::vector<Node*>& stars, int count);
