/*
 * Writes scores, turn counts and captions onto widgets supplied by the scene data. Score changes
 * come in through UpdateScore or CountScore, which share shown_, countTo_ and the count_ tween, so
 * a running count can be redirected, taken over or stopped. The pass-turn display is redrawn from
 * the stored count on each change. Click listeners are wrapped so that they do nothing while a
 * panel lies over the display.
 */
#include "ui/gui_ingame.h"

#include <algorithm>
#include <cstdio>

#include "effects/movements.h"
#include "platform/graphics.h"
#include "platform/tween.h"
#include "progress/data_utils.h"
#include "ui/gui_main.h"
#include "ui/progress_bar.h"

void GUIIngame::Awake() {
  ClaimScene(this);
  if (txtScore) txtScore->text = "0";
  shown_ = countTo_ = 0;
  // Adding zero leaves the stored count as it is, but brings the counter, the badge and the icon
  // into line with it.
  UpdatePassTurns(0);
}

void GUIIngame::Pulse(Text* label) {
  if (!label) return;
  Node* n = label->node();
  // The newest pulse drives the label: one still running from a score just before would
  // otherwise go on writing its own size, first or last as the tweens happen to run.
  Tween::CancelAll(n);
  n->localScale = {1, 1, 1};
  Tween::Scale(n, {1.4f, 1.4f, 1.4f}, 0.12f).SetLoops(2).OnComplete([n] {
    n->localScale = {1, 1, 1};
  });
}

void GUIIngame::UpdateScore(int64_t value) {
  if (!txtScore) return;
  // An equal or higher goal only moves countTo_, which the running tween reads at each step. With
  // a count from 100 to 200 half done, a new score of 300 makes the next step show about 200
  // instead of 150.
  if (count_.IsRunning() && value >= countTo_) {
    countTo_ = value;  // the count goes on to the new score
  } else {
    count_.Cancel();
    countTo_ = value;
    ShowCount(value);
  }
  Pulse(txtScore);
}

void GUIIngame::ShowCount(int64_t value) {
  shown_ = value;
  // The digits are written into the text's own room: a count allocates nothing.
  char digits[24];
  // The longest int64_t takes 20 characters with its sign, so the buffer also has room for the
  // closing zero and nothing is cut off.
  int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  if (n > 0 && txtScore->text != digits) txtScore->text.assign(digits, static_cast<size_t>(n));
}

void GUIIngame::CountScore(int64_t value, float seconds) {
  if (!txtScore) return;
  // A count only runs upwards, so a value below the one shown goes to UpdateScore, as does a count
  // with no time to run in.
  if (seconds <= 0 || value < shown_) {
    UpdateScore(value);
    return;
  }
  // From what the label shows now: a count under way is taken over where it is.
  count_.Cancel();
  countFrom_ = shown_;
  countTo_ = value;
  Pulse(txtScore);
  // The tween ends with the HUD's node, and so with this HUD.
  count_ = Tween::Value(node(), 0, 1, seconds,
                        [this](float t) {
                          // The cast drops the fraction, so 0 to 10 at t = 0.25 shows 2. The
                          // completion handler writes countTo_ itself, and the label ends on the
                          // exact score.
                          double span = static_cast<double>(countTo_ - countFrom_);
                          ShowCount(countFrom_ + static_cast<int64_t>(span * t));
                        })
               .OnComplete([this] { ShowCount(countTo_); });
}

void GUIIngame::UpdateHighscore(int64_t value) {
  if (!txtHighscore) return;
  txtHighscore->text = std::to_string(value);
  Pulse(txtHighscore);
}

void GUIIngame::UpdatePassTurns(int value) {
  int sum = DataUtils::GetPassTurns() + value;
  DataUtils::SetPassTurns(sum);
  if (txtPassTurn) txtPassTurn->text = "x" + std::to_string(sum);
  bool none = sum <= 0;
  // Only a change between none and some touches the badge, so going from 3 turns to 2 does nothing
  // here.
  if (passVideoBadge && passVideoBadge->ActiveSelf() != none) {
    passVideoBadge->SetActive(none);
    if (none) {
      passVideoBadge->localScale = {0.001f, 0.001f, 1};
      Tween::Scale(passVideoBadge, {1, 1, 1}, 0.25f).SetEase(Ease::OutBack);
    }
  }
  if (passIcon) passIcon->color.a = none ? 0.45f : 1;
}

void GUIIngame::IncreaseTurn() {
  UpdatePassTurns(1);
  if (btPass) Movements::PlayButtonClicked(btPass->node(), nullptr);
}

bool GUIIngame::CanPassTurn() {
  bool left = DataUtils::GetPassTurns() > 0;
  if (btPass) btPass->EnableOneTimeClick(!left);
  return left;
}

void GUIIngame::CanPassTurn(bool interactable) {
  if (btPass) btPass->interactable = interactable;
}

Vec3 GUIIngame::PassTurnPos() const {
  if (!btPass) return {};
  Rect r = UiScreenRect(btPass->node());
  Vec3 w = Camera::Main().ScreenToWorldPoint({r.cx, r.cy, 0});
  return {w.x, w.y, 0};
}

float GUIIngame::TopBandBottom() const {
  // Screen y grows upwards, so the lowest edge is the smallest value. On a 1280-pixel screen, a
  // control centred at 1200 and 80 high brings the result down to 1160.
  float bottom = Camera::Main().pixelHeight;
  const Node* top[] = {btPause ? btPause->node() : nullptr, btLevels ? btLevels->node() : nullptr,
                       txtScore ? txtScore->node() : nullptr,
                       txtHighscore ? txtHighscore->node() : nullptr,
                       ProgressBar::Instance() ? ProgressBar::Instance()->node() : nullptr};
  for (const Node* n : top) {
    if (!n || !n->ActiveInHierarchy()) continue;
    Rect r = UiScreenRect(n);
    if (r.w > 0 && r.h > 0) bottom = std::min(bottom, r.cy - r.h / 2);
  }
  return bottom;
}

bool GUIIngame::CoveredByPanel() const {
  GUIMain* main = GUIMain::Instance();
  if (!main) return false;
  const GUIPanel* panels[] = {main->optionsPanel, main->rewardPanel, main->gameOverPanel};
  for (const GUIPanel* panel : panels)
    if (panel && panel->IsOpen()) return true;
  return false;
}

ButtonX::Listener GUIIngame::UnlessCovered(ButtonX::Listener fn) {
  // An empty listener is passed on as empty; wrapped, it would look set and fail when called.
  if (!fn) return nullptr;
  return [fn = std::move(fn)](ButtonX* button) {
    // The panels are checked at click time, so a listener set long before a panel opens is still
    // held back by it.
    GUIIngame* hud = GUIIngame::Instance();
    if (hud && hud->CoveredByPanel()) {
      // Ignored, and not left locked: the click never reached the game.
      if (button) button->EnableOneTimeClick(false);
      return;
    }
    fn(button);
  };
}

void GUIIngame::SetPassTurnListener(ButtonX::Listener fn) {
  if (btPass) btPass->SetListener(UnlessCovered(std::move(fn)));
}

void GUIIngame::SetPauseButtonListener(ButtonX::Listener fn) {
  if (btPause) btPause->SetListener(UnlessCovered(std::move(fn)));
}

void GUIIngame::SetLevelsButtonListener(ButtonX::Listener fn) {
  if (btLevels) btLevels->SetListener(UnlessCovered(std::move(fn)));
}

void GUIIngame::SetButtonSoundListener(AudioInterface::ButtonClickAudioListener* listener) {
  for (ButtonX* b : {btPause, btPass, btLevels})
    if (b)
      if (auto* sound = b->GetComponent<ButtonSound>()) sound->listener = listener;
}

void GUIIngame::ResetBtPass() {
  if (btPass) btPass->ResetClicked();
}

void GUIIngame::ResetBtPause() {
  if (btPause) btPause->ResetClicked();
}

void GUIIngame::ShowMessage(bool show) {
  if (!txtMsg) return;
  txtMsg->SetActive(true);
  Text* label = txtMsg->GetComponent<Text>();
  if (!label) return;
  // An earlier fade-out still running would, on finishing, deactivate the caption that is now
  // being shown.
  Tween::CancelAll(txtMsg);
  if (show) {
    label->color = {1, 1, 1, 0};
    Tween::Alpha(label, 1, 0.5f);
  } else {
    label->color = Color::White();
    Node* n = txtMsg;
    Tween::Alpha(label, 0, 0.5f).OnComplete([n] { n->SetActive(false); });
  }
}

void GUIIngame::ShowLoadError(int level) {
  if (!txtMsg) return;
  if (Text* label = txtMsg->GetComponent<Text>())
    label->text = "Level " + std::to_string(level) + " couldn't be loaded";
  ShowMessage(true);
}

void GUIIngame::ShowGameOverText(bool show) {
  if (!txtGameOver) return;
  if (!show) {
    txtGameOver->SetActive(false);
    return;
  }
  txtGameOver->SetActive(true);
  txtGameOver->localScale = {5, 5, 0};
  Tween::Scale(txtGameOver, {1, 1, 1}, 0.2f).SetEase(Ease::OutBack);
}

void GUIIngame::Log(const std::string& info, bool clear) {
  if (clear) sb.clear();
  sb += info;
  sb += '\n';
  if (txtInfo) txtInfo->text = sb;
}
