/*
 * Connects the map scene to the shared GUI panels, the ads facade, the stored pass turns and the
 * map's level-picked event. Enabling starts a routine that, a frame later, subscribes to picks,
 * shows the stored count and sets up the buttons, the reward panel and the ad handler. A video
 * result goes from that handler through ApplyRewardResult, which updates storage and the panel,
 * and then to the on-screen count. Callbacks that need the manager reach it through a Handle
 * checked at each call, so a late one finds null instead of a destroyed scene.
 */
#include "levelmap/level_map_manager.h"

#include <string>

#include "ads/my_ads.h"
#include "board/level.h"
#include "effects/audio_manager.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "progress/texts.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"
#include "ui/button_x.h"
#include "ui/gui_main.h"

namespace {

const char* ResultName(Zorvek::Ads::RewardAdsResult result) {
  switch (result) {
    case Zorvek::Ads::RewardAdsResult::Rewarded: return "Rewarded";
    case Zorvek::Ads::RewardAdsResult::Skipped: return "Skipped";
    case Zorvek::Ads::RewardAdsResult::Failed: return "Failed";
  }
  // A value outside the named cases reads as a failure, matching the last branch of
  // ApplyRewardResult.
  return "Failed";
}

// Null when there is no GUI or it holds no panel, so every caller checks before use.
PanelReward* SharedRewardPanel() {
  GUIMain* gui = GUIMain::Instance();
  return gui ? gui->rewardPanel : nullptr;
}

}  // namespace

void LevelMapManager::Start() {
  // A level picked here opens the pre-play card, whose play button brings up the cover.
  if (GUIMain* gui = GUIMain::Instance()) gui->ScenePanels({gui->preplayPanel, gui->loadingPanel});
  if (auto* pacing = Zorvek::MyAds::Instance()) {
    pacing->ShowBanner(false);
    pacing->ShowAds();
  }
  // The button takes its first state from the audio manager; later taps go the other way, from
  // button to manager, in SetupButtons.
  if (btSound)
    if (AudioManager* audio = AudioManager::Instance()) btSound->SetMute(audio->IsMute());
}

void LevelMapManager::OnEnable() { StartRoutine(_Init()); }

void LevelMapManager::OnDisable() { Unsubscribe(); }

void LevelMapManager::Unsubscribe() {
  // Token 0 means not subscribed, so a second call, or one before _Init has subscribed, does
  // nothing.
  if (selectedToken_ != 0) LevelMap::UnsubscribeLevelSelected(selectedToken_);
  selectedToken_ = 0;
}

Routine LevelMapManager::_Init() {
  co_await NextFrame();
  // A token left from an earlier enable is dropped first: overwriting it would leave a
  // subscription that could no longer be removed, and one pick would be handled twice.
  Unsubscribe();
  Handle<LevelMapManager> self(this);
  selectedToken_ = LevelMap::SubscribeLevelSelected([self](int level) {
    if (LevelMapManager* manager = self.get())
      manager->OnMapLevelSelected(LevelMap::Instance(), MapLevelEventArgs{level});
  });
  if (LevelMap* map = LevelMap::Instance()) map->SetInteractable(true);
  SetPassTurns(DataUtils::GetPassTurns());
  SetupButtons();
  SetupRewaredPanel();
}

void LevelMapManager::SetupButtons() {
  ButtonX* all[] = {btAddPassTurns, btRate, btLike, btSound};
  for (ButtonX* button : all)
    if (button)
      if (auto* sound = button->GetComponent<ButtonSound>())
        sound->listener = AudioManager::Instance();
  if (btAddPassTurns)
    btAddPassTurns->SetListener([](ButtonX*) {
      if (PanelReward* reward = SharedRewardPanel()) reward->Show(true, nullptr, 0);
    });
  if (btRate)
    btRate->SetListener([](ButtonX*) {
      if (auto* helper = Zorvek::ZorvikHelper::Instance()) helper->Rate();
    });
  if (btLike)
    btLike->SetListener([](ButtonX*) {
      if (auto* helper = Zorvek::ZorvikHelper::Instance()) helper->Like();
    });
  if (btSound)
    btSound->SetListener([](ButtonX* button) {
      if (auto* toggle = dynamic_cast<AudioButton*>(button))
        if (AudioManager* audio = AudioManager::Instance()) audio->Mute(toggle->Mute());
    });
}

void LevelMapManager::SetPassTurns(int value) {
  // Changes only the label; a payout reaches the stored count in ApplyRewardResult.
  if (txtPassTurns) txtPassTurns->text = std::to_string(value);
}

void LevelMapManager::SetupRewaredPanel() {
  PanelReward* reward = SharedRewardPanel();
  if (!reward) {
    Log::Warning("The level map found no reward panel to set up");
  } else {
    // The listeners outlive this scene (the panel is shared), so they hold no pointer to it.
    Handle<LevelMapManager> self(this);
    reward->RewardedListener([self](int value) {
      if (LevelMapManager* manager = self.get())
        manager->SetPassTurns(value + DataUtils::GetPassTurns());
    });
    reward->SetExitButtonListener([reward](ButtonX*) { reward->Show(false, nullptr, 0); });
    reward->SetWatchButtonListener([](ButtonX*) {
      Log::Info("Rewarded");
      if (auto* ads = Zorvek::Ads::Instance()) ads->ShowRewardedAds();
    });
    // Whether a video can be offered is asked at each showing, not once at setup; having no ads
    // facade counts as no video.
    reward->SetOnShowListener([reward](GUIPanel*) {
      auto* ads = Zorvek::Ads::Instance();
      reward->ShowRewardAdsUI(ads && ads->CanShowRewardAds());
    });
  }
  // Done even without a panel, so that a finished video still adds its turns to the stored count.
  SetupRewardAds();
}

void LevelMapManager::SetupRewardAds() {
  auto* ads = Zorvek::Ads::Instance();
  if (!ads) return;
  if (ads->HasRewardAdsHandler()) ads->ClearRewardAdsHandler();
  // The handler stays installed after the scene is left, until the next scene replaces it.
  Handle<LevelMapManager> self(this);
  ads->AddRewardAdsHandler(
      [self](Zorvek::Ads::RewardAdsResult result, Zorvek::Ads::RewardAdsType type) {
        if (LevelMapManager* manager = self.get()) {
          manager->OnRewardAdsResult(result, type);
        } else {
          Log::Info(ResultName(result));
          // The scene's `rewarded` flag is gone with it, so false is passed and a skip shows its
          // message. A payout is still stored; only the label update is left out.
          ApplyRewardResult(result, false);
        }
      });
}

void LevelMapManager::OnRewardAdsResult(Zorvek::Ads::RewardAdsResult result,
                                        Zorvek::Ads::RewardAdsType /*type*/) {
  Log::Info(ResultName(result));
  // Read before the flag changes, so ApplyRewardResult hears of earlier payouts only.
  bool before = rewarded;
  if (result == Zorvek::Ads::RewardAdsResult::Rewarded) rewarded = true;
  int stored = ApplyRewardResult(result, before);
  if (stored >= 0) SetPassTurns(stored);
}

int LevelMapManager::ApplyRewardResult(Zorvek::Ads::RewardAdsResult result, bool rewardedBefore) {
  PanelReward* reward = SharedRewardPanel();
  int stored = -1;
  if (result == Zorvek::Ads::RewardAdsResult::Rewarded) {
    // The sum starts from the stored count, not from the label: with 2 stored, 5 is saved and
    // returned for the caller to show.
    stored = DataUtils::GetPassTurns() + 3;
    DataUtils::SetPassTurns(stored);
    if (reward) reward->SetRewardInfo(Texts::RewardAdsCongrats, true);
  } else if (result == Zorvek::Ads::RewardAdsResult::Skipped) {
    // A skip after an earlier payout in this scene leaves the panel's message alone.
    if (!rewardedBefore && reward) reward->SetRewardInfo(Texts::RewardAdsSkipped, false);
  } else if (reward) {
    reward->SetRewardInfo(Texts::RewardAdsFailed, false);
  }
  if (reward) reward->ShowWatchButton(false);
  return stored;
}

void LevelMapManager::OnMapLevelSelected(LevelMap* /*sender*/, const MapLevelEventArgs& e) {
  GUIMain* gui = GUIMain::Instance();
  if (!gui || !gui->preplayPanel) {
    Log::Warning("No pre-play panel to open for level " + std::to_string(e.level));
    return;
  }
  LevelMap::LevelEntry entry = LevelMap::GetLevel(e.level);
  // The card shows what each star needs (read quietly: a damaged level says so when played).
  ResourceStore* res = ResourceStore::Current();
  // A missing store and a missing file both end as nullopt. The empty text parsed in its place
  // cannot pass for a real level, because the flag given to SetStarScores also requires `text` to
  // be set.
  std::optional<std::string> text =
      res ? res->LoadText("Levels/" + std::to_string(entry.number)) : std::nullopt;
  Level level = Level::FromText(entry.number, text.value_or(""), false);
  gui->preplayPanel->SetStarScores(text && level.OK, level.Star1(), level.Star2(), level.Star3());
  gui->preplayPanel->Show(true, entry.number, DataUtils::GetLevelHighScore(entry.number),
                          entry.starsCount);
}
