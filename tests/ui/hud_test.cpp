/*
 * Builds the in-game display without a window and checks its star bar, pass-turn counter, score,
 * log and messages. The star bar turns a share of the three-star score into a fill and lights
 * stars on the way; the pass-turn count is kept in the preference store, with its label following.
 * Animated parts need frames to run before their end state can be read. The fixture loads the
 * content first, as the builders run after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "scenes/ui_hud.h"
#include "ui/gui_ingame.h"
#include "ui/progress_bar.h"

namespace {

class HudTest : public ::testing::Test {
 protected:
  HudTest() { LoadContent(); }
  Headless h;

  // Child 0 of a star marker is the lit picture, switched on when the star is reached.
  static bool Lit(ProgressBar* bar, int k) { return bar->stars[k]->Child(0)->ActiveSelf(); }
  static int LitCount(ProgressBar* bar) { return Lit(bar, 0) + Lit(bar, 1) + Lit(bar, 2); }
};

TEST_F(HudTest, StarBarFillsToNinetyPercentAtTheThreeStarScore) {
  GUIIngame* hud = BuildHud();
  ProgressBar* bar = BuildStarBar(hud->node());
  h.Frame();  // the bar starts
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  // The third marker sits at 90 % of the bar.
  Node* fill = bar->fillImage->node();
  // The position is the middle of the fill, so half its width back gives the left edge.
  float left = fill->localPosition.x - fill->ui.size.x / 2;
  EXPECT_FLOAT_EQ(bar->stars[2]->localPosition.x, left + 0.9f * fill->ui.size.x);
  // 100 of 400 points is a quarter, placed at 0.9 * 0.25 = 0.225 of the width.
  EXPECT_FLOAT_EQ(bar->stars[0]->localPosition.x, left + 0.9f * fill->ui.size.x * 0.25f);

  struct Step {
    int64_t score;
    float fill;
    int stars;
  };
  // Fill is score / 400 * 0.9: 50 points give 0.1125, and 450 would give 1.0125 but stops at 1.
  // The last step goes back to 100 points and must leave the full bar and its three stars alone.
  const Step steps[] = {{50, 0.1125f, 0}, {100, 0.225f, 1}, {200, 0.45f, 2},
                        {400, 0.9f, 3},   {450, 1.0f, 3},   {100, 1.0f, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE("score " + std::to_string(s.score));
    // SetProgress takes the share of the three-star score, not the score itself.
    bar->SetProgress(static_cast<float>(static_cast<double>(s.score) / 400.0));
    EXPECT_NEAR(bar->fillImage->fillAmount, s.fill, 1e-6);
    EXPECT_EQ(bar->StarsCount(), s.stars);
    EXPECT_EQ(LitCount(bar), s.stars);
  }
}

TEST_F(HudTest, StarBarJumpingPastTheEndLightsAllStarsInOrder) {
  ProgressBar* bar = BuildStarBar();
  h.Frame();
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  // A single step to 1.125 passes all three marks at once, so no star may depend on being reached
  // in a step of its own.
  bar->SetProgress(450.0f / 400.0f);
  EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 1.0f);
  EXPECT_EQ(bar->StarsCount(), 3);
  EXPECT_TRUE(bar->fillAllStars);
  bar->SetProgress(2.0f);
  EXPECT_EQ(bar->StarsCount(), 3);

  // A restart of the level sets the bar up again: empty, no star.
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 0);
  EXPECT_EQ(bar->StarsCount(), 0);
  EXPECT_EQ(LitCount(bar), 0);
  EXPECT_FALSE(bar->fillAllStars);
  // Exactly 100 of 400 points: reaching a mark counts, it need not be passed. It also shows that
  // the bar moves again after having been full.
  bar->SetProgress(0.25f);
  EXPECT_EQ(bar->StarsCount(), 1);
}

TEST_F(HudTest, StarBarBeforeAnyLevelUsesThirds) {
  ProgressBar* bar = BuildStarBar();
  h.Frame();
  // Without scores the marks sit at one and two thirds of the 0.9 range, that is 0.3 and 0.6.
  EXPECT_FLOAT_EQ(bar->star1, 0.9f * (1.0f / 3.0f));
  EXPECT_FLOAT_EQ(bar->star2, 0.9f * (2.0f / 3.0f));
  bar->SetProgress(1.0f / 3.0f);
  EXPECT_EQ(bar->StarsCount(), 1);
}

TEST_F(HudTest, PassTurnCountLivesInThePreferenceStore) {
  ASSERT_FALSE(h.prefs().HasKey(DataUtils::PassTurn));
  GUIIngame* hud = BuildHud();
  EXPECT_EQ(hud->txtPassTurn->text, "x5");
  // The fallback of -100 would show if the display had only shown 5 without storing it.
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, -100), 5);
  EXPECT_EQ(hud->txtScore->text, "0");

  // Starts from no turns: the count may go below zero, and the label shows it with its sign.
  h.prefs().SetInt(DataUtils::PassTurn, 0);
  hud->UpdatePassTurns(-1);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), -1);
  EXPECT_EQ(hud->txtPassTurn->text, "x-1");
  hud->IncreaseTurn();
  hud->UpdatePassTurns(3);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 3);
  EXPECT_EQ(hud->txtPassTurn->text, "x3");
}

// Asking whether a turn can be passed also sets the mode of the button: one-time at zero or fewer
// turns, normal again once there is one.
TEST_F(HudTest, CanPassTurnSwitchesOneTimeMode) {
  GUIIngame* hud = BuildHud();
  for (int stored : {0, -2}) {
    h.prefs().SetInt(DataUtils::PassTurn, stored);
    EXPECT_FALSE(hud->CanPassTurn());
    EXPECT_TRUE(hud->btPass->oneTime);
  }
  h.prefs().SetInt(DataUtils::PassTurn, 1);
  EXPECT_TRUE(hud->CanPassTurn());
  EXPECT_FALSE(hud->btPass->oneTime);
  // Passing false makes the button unusable even though a turn is left.
  hud->CanPassTurn(false);
  EXPECT_FALSE(hud->btPass->interactable);
}

TEST_F(HudTest, OverlappingScorePulsesEndAtScaleOne) {
  GUIIngame* hud = BuildHud();
  hud->UpdateScore(10);
  h.RunSeconds(0.1);
  // Starts a second pulse while the first is 0.1 s old. The text becomes -25 and not -15, so the
  // score is replaced rather than added to.
  hud->UpdateScore(-25);
  EXPECT_EQ(hud->txtScore->text, "-25");
  h.RunSeconds(0.05);
  EXPECT_GT(hud->txtScore->node()->localScale.x, 1.0f);
  // Both pulses have ended by now; neither may leave the text enlarged.
  h.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(hud->txtScore->node()->localScale.x, 1.0f);
}

TEST_F(HudTest, PassTurnPosIsTheButtonCentreInTheWorld) {
  GUIIngame* hud = BuildHud();
  // Fixes how much of the world the camera shows before the position is worked out, so the
  // conversion does not depend on an earlier setting.
  Camera::Main().orthographicSize = 4.5f;
  Vec3 p = hud->PassTurnPos();
  EXPECT_EQ(p.z, 0);
  // Converting back to the screen must hit the middle of the button, within half a pixel.
  Vec3 back = Camera::Main().WorldToScreenPoint(p);
  Rect r = UiScreenRect(hud->btPass->node());
  EXPECT_NEAR(back.x, r.cx, 0.5f);
  EXPECT_NEAR(back.y, r.cy, 0.5f);
  EXPECT_GT(p.x, 0);  // bottom right of the screen
  EXPECT_LT(p.y, 0);
}

TEST_F(HudTest, LogAppendsLinesAndClears) {
  GUIIngame* hud = BuildHud();
  hud->Log("one", false);
  hud->Log("two", false);
  EXPECT_EQ(hud->txtInfo->text, "one\ntwo\n");
  // The flag clears the earlier lines before the new one is added.
  hud->Log("three", true);
  EXPECT_EQ(hud->txtInfo->text, "three\n");
}

TEST_F(HudTest, MessageFadesAndGameOverCaptionPops) {
  GUIIngame* hud = BuildHud();
  hud->ShowMessage(true);
  hud->ShowMessage(false);
  h.RunSeconds(0.6);
  EXPECT_FALSE(hud->txtMsg->ActiveSelf());
  hud->ShowMessage(false);
  // Stops part of the way through the fade-out, so the show that follows has a running fade to
  // overcome.
  h.RunSeconds(0.2);
  hud->ShowMessage(true);  // a show during a fade-out stays shown
  h.RunSeconds(0.6);
  EXPECT_TRUE(hud->txtMsg->ActiveSelf());
  EXPECT_FLOAT_EQ(hud->txtMsg->GetComponent<Text>()->color.a, 1);

  hud->ShowGameOverText(true);
  // The caption starts at five times its size and must have shrunk to normal within 0.3 s.
  EXPECT_FLOAT_EQ(hud->txtGameOver->localScale.x, 5);
  h.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(hud->txtGameOver->localScale.x, 1);
  hud->ShowGameOverText(false);
  EXPECT_FALSE(hud->txtGameOver->ActiveSelf());
}

}  // namespace
