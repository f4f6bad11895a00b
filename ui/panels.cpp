/*
 * Adds content and button behaviour to the dialog panels on top of GUIPanel's staged show and
 * hide. Setters write straight into the widgets, so a panel can be filled before it opens. The
 * pre-play panel locks the level map while it is up, and its play path is a chain of callbacks:
 * panel away, loading cover up, level stored, game scene loaded. The game-over panel times its
 * badge to follow the score.
 */
#include "ui/panels.h"

#include <algorithm>

#include "ads/my_ads.h"
#include "platform/engine.h"
#include "platform/levelmap.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "progress/data_utils.h"
#include "progress/texts.h"
#include "ui/gui_main.h"

// Child 0 of a star node is its lit part. With three stars and a count of 2, indexes 0 and 1 light
// up and 2 goes dark; a count of zero or less darkens them all.
void LightStars(const std::vector<Node*>& stars, int count) {
  for (size_t i = 0; i < stars.size(); ++i)
    if (stars[i])
      if (Node* lit = stars[i]->Child(0)) lit->SetActive(static_cast<int>(i) < count);
}

// ---- Main panel ------------------------------------------------------------------------

void PanelMain::UpdateScore(int64_t value) {
  if (txtScore) txtScore->text = std::to_string(value);
}

void PanelMain::UpdateHighscore(int64_t value) {
  if (txtHighscore) txtHighscore->text = std::to_string(value);
}

void PanelMain::UpdateScores(int64_t score, int64_t highscore) {
  UpdateScore(score);
  UpdateHighscore(highscore);
}

void PanelMain::SetPlayButtonListener(ButtonX::Listener fn) {
  if (btPlay) btPlay->SetListener(std::move(fn));
}

void PanelMain::NewHighScoreAnim() {
  if (!newRecord || !txtHighscore) return;
  // Half the characters, rounded down, at 30 units each: 4 and 5 digits both give x = 60. The
  // label must already hold the new best score.
  int c = static_cast<int>(txtHighscore->text.size());
  newRecord->localPosition = {static_cast<float>((c / 2) * 30), newRecord->localPosition.y, 0};
}

// ---- Options panel ---------------------------------------------------------------------

void PanelOptions::SetResumeButtonListener(ButtonX::Listener fn) {
  if (btResume) btResume->SetListener(std::move(fn));
}

void PanelOptions::SetExitButtonListener(ButtonX::Listener fn) {
  if (btExit) btExit->SetListener(std::move(fn));
}

void PanelOptions::Show(bool show, Action action, float delay) {
  GUIPanel::Show(show, std::move(action), delay);
  if (show)
    if (auto* pacing = Zorvek::MyAds::Instance()) pacing->ShowAds();
}

// ---- Pre-play panel --------------------------------------------------------------------

void PanelPreplay::Awake() {
  GUIPanel::Awake();
  SetButtonListenerAt(0, Bind(this, [this](ButtonX*) { Exit(); }));
  SetButtonListenerAt(1, Bind(this, [this](ButtonX*) { PlayLevel(); }));
}

// The bool is ignored, so a call with false opens the panel too; closing goes through Exit or
// PlayLevel.
void PanelPreplay::Show(bool /*show*/, int levelNumber, int64_t score, int starCount) {
  level = levelNumber;
  if (txtLevel) txtLevel->text = "Level " + std::to_string(levelNumber);
  if (txtScore) txtScore->text = "Score: " + std::to_string(score);
  LightStars(stars, starCount);
  GUIPanel::Show(true, nullptr, 0);
  if (LevelMap* map = LevelMap::Instance()) {
    // The map stays locked until Exit's hide has finished. PlayLevel never unlocks it, as it
    // leaves the scene.
    map->SetInteractable(false);
    map->SetClickEnabled(false);
  }
}

namespace {

// 12,500 rather than 12500: star scores run to seven digits.
std::string Grouped(int64_t v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three: in 12500 that is
    // index 2, with 3 left. The i > 0 test keeps 500 from becoming ,500.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (v < 0 ? "-" : "") + out;
}

}  // namespace

void PanelPreplay::SetStarScores(bool known, int64_t star1, int64_t star2, int64_t star3) {
  if (!txtTargets) return;
  txtTargets->node()->SetActive(known);
  txtTargets->text = "Stars at " + Grouped(star1) + " \u00b7 " + Grouped(star2) + " \u00b7 " +
                     Grouped(star3);
}

void PanelPreplay::Exit() {
  GUIPanel::Show(false, [] {
    if (LevelMap* map = LevelMap::Instance()) {
      map->SetInteractable(true);
      map->SetClickEnabled(true);
    }
  });
}

void PanelPreplay::PlayLevel() {
  GUIPanel::Show(false, Bind(this, [this] {
                   GUIMain* gui = GUIMain::Instance();
                   // GoToLevel waits until the cover has finished appearing, so the scene changes
                   // behind it; without a loading panel it runs at once.
                   if (gui && gui->loadingPanel)
                     gui->loadingPanel->Show(true, Bind(this, [this] { GoToLevel(); }), 0);
                   else
                     GoToLevel();
                 }));
}

void PanelPreplay::GoToLevel() {
  // The chosen level is stored and flushed before the load, so that it outlives this scene.
  DataUtils::SetCurrentLevel(level);
  if (PrefStore* prefs = PrefStore::Current()) prefs->Flush();
  SceneManager::LoadScene("Game");
}

// ---- Reward panel ----------------------------------------------------------------------

void PanelReward::Awake() {
  GUIPanel::Awake();
  if (congratsHL) congratsHL->SetActive(false);
  // Scenes set the real listener; never replace one that is already there.
  if (btWatch && !btWatch->listener) btWatch->SetListener([](ButtonX*) {});
}

void PanelReward::SetWatchButtonListener(ButtonX::Listener fn) {
  if (btWatch) btWatch->SetListener(std::move(fn));
}

void PanelReward::SetExitButtonListener(ButtonX::Listener fn) {
  if (btExit) btExit->SetListener(std::move(fn));
}

void PanelReward::ShowRewardAdsUI(bool canShow) {
  ShowWatchButton(canShow);
  SetRewardInfo(canShow ? Texts::RewardAdsInfo : Texts::RewardAdsNoVideo, false);
}

void PanelReward::SetRewardInfo(const std::string& info, bool showHighLight) {
  if (txtInfo) txtInfo->text = info;
  if (congratsHL) congratsHL->SetActive(showHighLight);
}

void PanelReward::ShowWatchButton(bool show) {
  if (!btWatch) return;
  // The button stays visible either way: off means half transparent and not clickable.
  btWatch->interactable = show;
  if (auto* image = btWatch->GetComponent<Image>())
    image->color = show ? Color(1, 1, 1, 1) : Color(1, 1, 1, 0.5f);
}

// ---- Game-over panel -------------------------------------------------------------------

void PanelGameOver::Show(bool show, Action action, float delay) {
  // Read before the base call, which may itself start an animation. A Show that is ignored because
  // one is already running must not restart the badge.
  bool starts = !animating;
  GUIPanel::Show(show, std::move(action), delay);
  if (show && starts && newBest && newBest->ActiveSelf()) {
    // The badge pops in just after the score, which is the fourth control to appear.
    newBest->localScale = {0.001f, 0.001f, 1};
    // With the default times and no delay this is 0.2 + 3 * 0.2 + 0.2 = 1 second: the backdrop,
    // three staggers, then the fourth control's own growth.
    float at = delay + backgroundAnimTime + 3 * timeBetweenAnimations + animatedTime;
    Tween::Scale(newBest, {1, 1, 1}, 0.35f).SetEase(Ease::OutBack).SetDelay(at);
  }
  if (show)
    if (auto* pacing = Zorvek::MyAds::Instance()) pacing->ShowAds();
}

void PanelGameOver::SetScore(int64_t value) {
  if (txtScore) txtScore->text = "Score: " + std::to_string(value);
}

void PanelGameOver::SetPassTurns(bool show, int value) {
  if (!txtPassTurns) return;
  if (!show) {
    txtPassTurns->node()->SetActive(false);
    return;
  }
  txtPassTurns->node()->SetActive(true);
  txtPassTurns->text = "+" + std::to_string(value) + (value == 1 ? " swap" : " swaps");
}

void PanelGameOver::SetNewBest(bool show) {
  if (!newBest) return;
  // Drops a pop-in still pending from an earlier show. Show(true) animates the badge only if it is
  // already active, so this has to be called first.
  Tween::CancelAll(newBest);
  newBest->localScale = {1, 1, 1};
  newBest->SetActive(show);
}

void PanelGameOver::SetStars(int value) { LightStars(stars, value); }

void PanelGameOver::SetEarned(int starCount, int64_t score, int64_t star1, int opened) {
  if (!txtEarned) return;
  if (starCount <= 0) {
    // With star1 at 5000 and a score of 3800 this reads 1,200 more. The floor of 1 keeps the text
    // from naming zero or a negative amount.
    txtEarned->text = Grouped(std::max<int64_t>(1, star1 - score)) + " more for the first star";
    return;
  }
  std::string stars = starCount == 1 ? "1 star" : std::to_string(starCount) + " stars";
  txtEarned->text = opened > 0 ? stars + ": level " + std::to_string(opened) + " is open"
                               : stars + " earned";
}

// The badge and the earned line are not touched here; SetNewBest and SetEarned set them.
void PanelGameOver::SetData(int64_t score, int starCount, bool showPassTurns, int passTurns) {
  SetScore(score);
  SetPassTurns(showPassTurns, passTurns);
  SetStars(starCount);
}
