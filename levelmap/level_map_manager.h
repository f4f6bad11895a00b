// The level map scene's controller: the pass-turn count and its rewarded-video offer, the
// rate, like and sound buttons, and opening the pre-play panel for a level picked on the map.
#pragma once
#include "ads/ads.h"
#include "platform/engine.h"
#include "platform/levelmap.h"
#include "platform/routine.h"
#include "platform/ui.h"

class ButtonX;
class AudioButton;

// What the map reports with a pick: the picked level's number.
struct MapLevelEventArgs {
  int level = 0;
};

class LevelMapManager : public Component {
 public:
  Text* txtPassTurns = nullptr;
  ButtonX* btAddPassTurns = nullptr;
  ButtonX* btLike = nullptr;
  ButtonX* btRate = nullptr;
  AudioButton* btSound = nullptr;
  // A rewarded video has paid out since this scene was created.
  bool rewarded = false;

  // Shows `value` in plain decimal digits.
  void SetPassTurns(int value);
  // Wires the shared reward panel for this scene.
  void SetupRewaredPanel();
  // Installs this scene's rewarded-video result handler on the ads facade.
  void SetupRewardAds();
  // Opens the pre-play panel for the picked level.
  void OnMapLevelSelected(LevelMap* sender, const MapLevelEventArgs& e);
  // The rewarded-video result handler.
  void OnRewardAdsResult(Zorvek::Ads::RewardAdsResult result, Zorvek::Ads::RewardAdsType type);

  // The reward-panel part of the result handler; used as well when a result arrives after
  // the map scene has gone (nothing of the scene is touched then). Returns the new stored
  // count after a payout, or -1.
  static int ApplyRewardResult(Zorvek::Ads::RewardAdsResult result, bool rewardedBefore);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine _Init();
  void SetupButtons();
  void Unsubscribe();
  int selectedToken_ = 0;
};
