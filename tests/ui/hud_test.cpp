/*
 * Checks the star bar and the in-game HUD by calling them directly, stepping the headless clock
 * and reading back texts, fill, scale and colour. The star bar needs one frame to start before it
 * is used; Setup then turns three scores into marker places, and SetProgress takes the score as a
 * share of the highest one. Animations run as frames pass, so many checks sit just before or just
 * after the end of one, or start a second while the first still runs. The count of pass turns is
 * kept in the preference store, which the tests change behind the HUD's back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "platform/tween.h"
#include "progress/data_utils.h"
#include "scenes/game_objects.h"
#include "scenes/ui_hud.h"
#include "ui/gui_ingame.h"
#include "ui/progress_bar.h"

namespace {

class HudTest : public ::testing::Test {
 protected:
  HudTest() { LoadContent(); }
  Headless h;

  // A star stays in place whether earned or not; its first child is the lit picture, and that
  // child being active is what counts as lit.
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
  // The fill's position is its centre, so half its width is taken off to reach the left end from
  // which the markers are measured.
  float left = fill->localPosition.x - fill->ui.size.x / 2;
  EXPECT_FLOAT_EQ(bar->stars[2]->localPosition.x, left + 0.9f * fill->ui.size.x);
  // The first star's share is 100 / 400 = 0.25, so its marker stands at 0.9 * 0.25 = 0.225 of the
  // width.
  EXPECT_FLOAT_EQ(bar->stars[0]->localPosition.x, left + 0.9f * fill->ui.size.x * 0.25f);

  struct Step {
    int64_t score;
    float fill;
    int stars;
  };
  // The steps run in order on one bar. A score of 50 gives 50 / 400 * 0.9 = 0.1125, and 450 would
  // give 1.0125 but is held at 1. The last step goes back to 100 and changes nothing: a full bar
  // neither empties nor takes stars away.
  const Step steps[] = {{50, 0.1125f, 0}, {100, 0.225f, 1}, {200, 0.45f, 2},
                        {400, 0.9f, 3},   {450, 1.0f, 3},   {100, 1.0f, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE("score " + std::to_string(s.score));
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
  // One call passes all three thresholds, with no progress reported in between.
  bar->SetProgress(450.0f / 400.0f);
  EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 1.0f);
  EXPECT_EQ(bar->StarsCount(), 3);
  EXPECT_TRUE(bar->fillAllStars);
  bar->SetProgress(2.0f);
  EXPECT_EQ(bar->StarsCount(), 3);

  // A restart of the level sets the bar up again: empty, no star.
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  // Setup must clear the full state as well as the fill. With it still set, the 0.25 below would
  // leave the bar full with three stars, as a drop back to 100 does in the test above.
  EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 0);
  EXPECT_EQ(bar->StarsCount(), 0);
  EXPECT_EQ(LitCount(bar), 0);
  EXPECT_FALSE(bar->fillAllStars);
  bar->SetProgress(0.25f);
  EXPECT_EQ(bar->StarsCount(), 1);
}

// ---- A star earned ----------------------------------------------------------------------------

struct StarCase {
  const char* name;
  std::vector<int64_t> scores;  // given one after another, 0.75 s apart (stars at 100, 200, 400)
  // How many star sounds the whole run makes: one for each score that lights something, however
  // many stars that is.
  int sounds;
  std::vector<int> popped;  // the stars that pop, in the order they pop
};
// GoogleTest finds this by argument type and prints a failing case by its name instead of its raw
// bytes.
void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }

// Joins the HUD fixture to the parameter interface, so the cases get the same content and headless
// engine as the plain tests.
class StarPopTest : public HudTest, public ::testing::WithParamInterface<StarCase> {};

// A star lit by a score pops (it swells from nothing past its size and settles at it) with the
// star sound: one sound for all the stars one score lights, which pop one after another; a
// star already lit neither pops nor sounds again.
TEST_P(StarPopTest, EarnedStarsPopWithOneSoundAScore) {
  const StarCase& c = GetParam();
  BuildAudioManager();
  ProgressBar* bar = BuildStarBar();
  h.Frame();
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  // Forgets whatever was played while things were being built, so the counts below cover the
  // scores alone.
  h.audio.played.clear();
  // The sizes start at 1, the size at rest, so they move only if the star really shrinks below it
  // or grows past it. A peakAt of -1 means it never grew.
  struct Seen {
    float smallest = 1, largest = 1;
    double peakAt = -1;
  } seen[3];
  for (int64_t score : c.scores) {
    bar->SetProgress(static_cast<float>(static_cast<double>(score) / 400.0));
    // The first pass looks before any frame has run and catches the size a pop starts from. The
    // other 45 passes run a frame each, 0.75 s at 60 frames a second, which lets the pops end
    // before the next score.
    for (int i = 0; i <= 45; ++i) {
      if (i > 0) h.Frame();
      for (int k = 0; k < 3; ++k) {
        Node* lit = bar->stars[k]->Child(0);
        // A star that is not lit is passed over, so its scale cannot be taken for part of a pop.
        if (!lit->ActiveSelf()) continue;
        seen[k].smallest = std::min(seen[k].smallest, lit->localScale.x);
        // The strict comparison keeps the time the largest size was first reached, even if it is
        // held for several frames.
        if (lit->localScale.x > seen[k].largest) {
          seen[k].largest = lit->localScale.x;
          seen[k].peakAt = h.engine().time;
        }
      }
    }
  }
  int stars = 0;
  for (const std::string& name : h.audio.Names()) stars += name == "star";
  EXPECT_EQ(stars, c.sounds);
  EXPECT_EQ(h.audio.played.size(), static_cast<size_t>(stars));  // no other sound
  std::vector<std::pair<double, int>> pops;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("star " + std::to_string(k));
    bool popped = std::find(c.popped.begin(), c.popped.end(), k) != c.popped.end();
    EXPECT_EQ(Lit(bar, k), popped);
    if (!popped) continue;
    EXPECT_LT(seen[k].smallest, 0.3f);
    EXPECT_GT(seen[k].largest, 1.3f);
    EXPECT_FLOAT_EQ(bar->stars[k]->Child(0)->localScale.x, 1);
    pops.emplace_back(seen[k].peakAt, k);
  }
  // Sorting by the time of the peak turns the pairs into the order in which the stars popped.
  std::sort(pops.begin(), pops.end());
  std::vector<int> order;
  for (auto& p : pops) order.push_back(p.second);
  EXPECT_EQ(order, c.popped);
  // The peaks must be more than 0.05 s apart, three frames at 60 a second, so stars lit by one
  // score cannot swell together.
  for (size_t i = 1; i < pops.size(); ++i) EXPECT_GT(pops[i].first, pops[i - 1].first + 0.05);
}

// A score of 250 passes 100 and 200 in one call: stars 0 and 1 pop for a single sound. Given 100,
// 200 and 400 in turn, the same bar makes three sounds. After 100, the scores 150 and 120 pass no
// new threshold and stay silent.
INSTANTIATE_TEST_SUITE_P(
    Scores, StarPopTest,
    ::testing::Values(StarCase{"BelowTheFirstStar", {50, 99}, 0, {}},
                      StarCase{"FirstStar", {50, 100}, 1, {0}},
                      StarCase{"LitStarsDoNotPopAgain", {100, 150, 120}, 1, {0}},
                      StarCase{"TwoStarsAtOnce", {250}, 1, {0, 1}},
                      StarCase{"PastTheEnd", {450}, 1, {0, 1, 2}},
                      StarCase{"OneByOne", {100, 200, 400}, 3, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A restart dims the stars at once, even one caught mid-pop, and the next star earned pops and
// sounds again.
TEST_F(HudTest, RestartedBarPopsItsStarsAgain) {
  BuildAudioManager();
  ProgressBar* bar = BuildStarBar();
  h.Frame();
  bar->Setup(int64_t{100}, int64_t{200}, int64_t{400});
  h.audio.played.clear();
  bar->SetProgress(0.25f);
  // Three frames are about 0.05 s, which leaves the pop unfinished when the reset comes.
  h.Frames(3);
  bar->ResetProgress();
  EXPECT_EQ(LitCount(bar), 0);
  // Long enough for a pop that survived the reset to go on; the unlit star must be back at its
  // resting size.
  h.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(bar->stars[0]->Child(0)->localScale.x, 1);
  bar->SetProgress(0.25f);
  EXPECT_TRUE(Lit(bar, 0));
  // No frame has run since the score, so the pop has to set its small starting size at once or the
  // star would flash at full size.
  EXPECT_LT(bar->stars[0]->Child(0)->localScale.x, 0.3f);
  EXPECT_EQ(h.audio.Names(), (std::vector<std::string>{"star", "star"}));
}

// ---- The score counting up ----------------------------------------------------------------------

TEST_F(HudTest, ScoreCountsUpToABigWin) {
  GUIIngame* hud = BuildHud();
  hud->UpdateScore(100);
  // The count starts from the 100 already shown and has 0.6 s, about 36 frames, to cover the 3456
  // left. The loop runs for 60 frames, so it also sees the label rest on the goal.
  hud->CountScore(3556, 0.6f);
  std::vector<int64_t> shown;
  double reached = -1;
  double start = h.engine().time;
  for (int i = 0; i < 60; ++i) {
    h.Frame();
    shown.push_back(std::stoll(hud->txtScore->text));
    if (reached < 0 && shown.back() == 3556) reached = h.engine().time - start;
  }
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  // After one frame the label must have moved, but not by a jump: it starts near the old score.
  EXPECT_GT(shown.front(), 100);
  EXPECT_LT(shown.front(), 1000);
  std::vector<int64_t> distinct(shown);
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GT(distinct.size(), 20u);
  // The allowance is one and a half frames, since the goal can only be seen at a frame's end.
  EXPECT_NEAR(reached, 0.6, 1.5 / 60);
  EXPECT_EQ(hud->txtScore->text, "3556");
}

// Scores added while it counts (the blast's neighbours) move its goal on; a lower score (the
// play cleared) stops it and shows at once.
TEST_F(HudTest, ScoreCountTakesLaterScores) {
  GUIIngame* hud = BuildHud();
  hud->CountScore(3468, 0.6f);
  h.RunSeconds(0.3);
  int64_t midway = std::stoll(hud->txtScore->text);
  EXPECT_GT(midway, 0);
  hud->UpdateScore(3475);
  EXPECT_EQ(std::stoll(hud->txtScore->text), midway);  // no jump
  // With the 0.3 s before it this makes 0.62 s, just past the first count's 0.6 s. The new goal
  // must be met in the time already running, not in a fresh 0.6 s.
  h.RunSeconds(0.32);
  EXPECT_EQ(hud->txtScore->text, "3475");
  h.RunSeconds(0.5);
  EXPECT_EQ(hud->txtScore->text, "3475");

  hud->CountScore(9000, 0.6f);
  h.RunSeconds(0.2);
  hud->UpdateScore(0);
  EXPECT_EQ(hud->txtScore->text, "0");
  // The stopped count had 0.4 s left, so one still running would have written over the 0 by now.
  h.RunSeconds(0.6);
  EXPECT_EQ(hud->txtScore->text, "0");
}

TEST_F(HudTest, StarBarBeforeAnyLevelUsesThirds) {
  ProgressBar* bar = BuildStarBar();
  h.Frame();
  EXPECT_FLOAT_EQ(bar->star1, 0.9f * (1.0f / 3.0f));
  EXPECT_FLOAT_EQ(bar->star2, 0.9f * (2.0f / 3.0f));
  // A third of the way scales to 0.9 / 3 = 0.3, exactly the first threshold, so reaching a
  // threshold is enough to earn its star.
  bar->SetProgress(1.0f / 3.0f);
  EXPECT_EQ(bar->StarsCount(), 1);
}

TEST_F(HudTest, PassTurnCountLivesInThePreferenceStore) {
  // Shows that the store starts without a count, so the 5 below comes from building the HUD.
  ASSERT_FALSE(h.prefs().HasKey(DataUtils::PassTurn));
  GUIIngame* hud = BuildHud();
  EXPECT_EQ(hud->txtPassTurn->text, "x5");
  // The fallback of -100 could not pass for a stored 5, which proves that the value was written
  // and not just shown.
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, -100), 5);
  EXPECT_EQ(hud->txtScore->text, "0");

  h.prefs().SetInt(DataUtils::PassTurn, 0);
  hud->UpdatePassTurns(-1);
  // The count is not held at zero: -1 is stored and shown with its sign.
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), -1);
  EXPECT_EQ(hud->txtPassTurn->text, "x-1");
  hud->IncreaseTurn();
  hud->UpdatePassTurns(3);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 3);
  EXPECT_EQ(hud->txtPassTurn->text, "x3");
}

TEST_F(HudTest, CanPassTurnSwitchesOneTimeMode) {
  GUIIngame* hud = BuildHud();
  for (int stored : {0, -2}) {
    // The store is changed directly, so CanPassTurn has to read it on each call. It also sets the
    // button's mode as a side effect: one-time when the count is zero or less, normal again from 1
    // up.
    h.prefs().SetInt(DataUtils::PassTurn, stored);
    EXPECT_FALSE(hud->CanPassTurn());
    EXPECT_TRUE(hud->btPass->oneTime);
  }
  h.prefs().SetInt(DataUtils::PassTurn, 1);
  EXPECT_TRUE(hud->CanPassTurn());
  EXPECT_FALSE(hud->btPass->oneTime);
  hud->CanPassTurn(false);
  EXPECT_FALSE(hud->btPass->interactable);
}

TEST_F(HudTest, OverlappingScorePulsesEndAtScaleOne) {
  GUIIngame* hud = BuildHud();
  hud->UpdateScore(10);
  h.RunSeconds(0.1);
  // The second pulse starts while the first is still running, and both drive the same scale.
  // Whichever ends last must leave the label at exactly 1, or it would grow with quick scores.
  hud->UpdateScore(-25);
  EXPECT_EQ(hud->txtScore->text, "-25");
  h.RunSeconds(0.05);
  EXPECT_GT(hud->txtScore->node()->localScale.x, 1.0f);
  h.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(hud->txtScore->node()->localScale.x, 1.0f);
}

// A pulse starts from the label's size at rest even while the one before still runs, in
// whatever order the tween service happens to run the two (here the older one runs last).
TEST_F(HudTest, NewScorePulseStartsFromRestOverAnOlderOne) {
  GUIIngame* hud = BuildHud();
  h.Frame();
  Node* filler = Node::Create("filler");
  // Three long tweens take the places ahead of the first pulse. Once they are cancelled, the
  // second pulse can take one of those places and run before the older one, which would then have
  // the last word on the scale.
  for (int i = 0; i < 3; ++i) Tween::Scale(filler, {2, 2, 2}, 5);
  hud->UpdateScore(10);  // its pulse after the fillers
  Tween::CancelAll(filler);
  h.RunSeconds(0.1);  // the fillers' places are free again, ahead of the first pulse
  ASSERT_GT(hud->txtScore->node()->localScale.x, 1.25f);
  hud->UpdateScore(20);
  EXPECT_FLOAT_EQ(hud->txtScore->node()->localScale.x, 1);
  h.Frame();
  // The older pulse was past 1.25 when the new one began, so a size under 1.15 a frame later shows
  // that the old one no longer writes.
  EXPECT_LT(hud->txtScore->node()->localScale.x, 1.15f);
  h.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(hud->txtScore->node()->localScale.x, 1);
}

TEST_F(HudTest, PassTurnPosIsTheButtonCentreInTheWorld) {
  GUIIngame* hud = BuildHud();
  Camera::Main().orthographicSize = 4.5f;
  Vec3 p = hud->PassTurnPos();
  EXPECT_EQ(p.z, 0);
  // Projecting the point back to the screen must land on the button's centre, within half a pixel.
  // The view size is set by the test, so the conversion has to follow the camera's current one.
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
  // The flag clears the text before the line is added, so the new line is kept.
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
  h.RunSeconds(0.2);
  // The check comes 0.6 s after this show, time enough for a hide to finish, as seen above. A hide
  // still running would have switched the message off or left it partly transparent.
  hud->ShowMessage(true);  // a show during a fade-out stays shown
  h.RunSeconds(0.6);
  EXPECT_TRUE(hud->txtMsg->ActiveSelf());
  EXPECT_FLOAT_EQ(hud->txtMsg->GetComponent<Text>()->color.a, 1);

  hud->ShowGameOverText(true);
  // The caption is at five times its size as soon as it is shown, before a frame runs, and shrinks
  // to 1 within 0.3 s.
  EXPECT_FLOAT_EQ(hud->txtGameOver->localScale.x, 5);
  h.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(hud->txtGameOver->localScale.x, 1);
  hud->ShowGameOverText(false);
  EXPECT_FALSE(hud->txtGameOver->ActiveSelf());
}

}  // namespace
