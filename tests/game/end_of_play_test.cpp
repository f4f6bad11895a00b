// The end of a play: best score, stars and the level's completion, the first-completion pass
// turns that arrive with the game-over panel, and the built-in player's one-line result.
#include <regex>
#include <sstream>

#include "app/autoplay.h"
#include "game_fixture.h"
#include "platform/levelmap.h"

namespace {

using State = GameManager::State;

// Two cells side by side, a 2 in one: a 2 dropped on the other merges (3 points) and
// frees a cell; the next block fills it without merging and the play is over.
std::string TwoCellLevel(const std::string& stars) {
  // Holes() has to come before Set(): it overwrites all 25 codes with -1, so a cell set earlier
  // would be lost.
  return Board5().Holes().Set(2, 2, 0).Set(2, 3, 2).Stars(stars).Text();
}

// PlayToTheEnd returns void because gtest's ASSERT_ macros leave the function with a plain return.
// A failed step therefore ends the helper, while the calling test still goes on to its own checks.
class EndOfPlay : public GameScene {
 protected:
  // Plays the two turns; returns once the controller has entered GameOver.
  void PlayToTheEnd() {
    Place(2, 2, 2);
    ASSERT_TRUE(RunUntilBlockWaits());
    ASSERT_EQ(game->Score(), 3);
    // The merged block stays where the drop was, in column 2, so the freed cell is the one in
    // column 3 that held the 2 at the start.
    Place(1, 2, 3);
    ASSERT_TRUE(h.RunUntil([&] { return game->GameState() == State::GameOver; }, 120));
  }
};

// One row per play of the same two turns. The score is 3 each time, so the stars depend on the
// thresholds alone, and a threshold counts as reached when the score equals it.
struct RewardCase {
  int level;
  const char* stars;  // level star scores; the play scores 3
  bool completedBefore;
  int expectStars;
  int expectPassTurns;
};

class FirstCompletionTest : public EndOfPlay, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(FirstCompletionTest, PassTurnsArriveWithThePanel) {
  const RewardCase& c = GetParam();
  h.prefs().SetInt(DataUtils::PassTurn, 2);
  h.prefs().SetInt(LevelMap::StarsKey(c.level - 1), 1);  // the level is open
  // The stored number is the highest completed level: for a first play of level 10 it starts at 9
  // and must end at 10, and for a replay it is 10 before and after.
  h.prefs().SetInt(DataUtils::UnlockedLevel, c.completedBefore ? c.level : c.level - 1);
  Start(TwoCellLevel(c.stars), c.level);
  PlayToTheEnd();

  // Decided before the sweep; the stored count waits for the panel.
  EXPECT_EQ(LevelMap::GetStars(c.level), c.expectStars);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::UnlockedLevel), c.level);
  // The controller already knows the reward here while the stored count is still 2. The two are
  // compared again once the result is shown, when the count must have grown by exactly this
  // amount.
  EXPECT_EQ(game->PassTurnsWon(), c.expectPassTurns);
  EXPECT_EQ(PassTurns(), 2);
  PanelGameOver* over = Panels()->gameOverPanel;
  // Two waits split the opening of the panel: its background turns active first, with the count
  // unchanged, and ResultShown() comes later, with the turns added.
  ASSERT_TRUE(h.RunUntil([&] { return over->background->ActiveInHierarchy(); }, 60 * 5));
  EXPECT_EQ(PassTurns(), 2);  // the panel is opening
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  EXPECT_EQ(PassTurns(), 2 + c.expectPassTurns);
  EXPECT_EQ(Hud()->txtPassTurn->text, "x" + std::to_string(2 + c.expectPassTurns));
  EXPECT_EQ(over->txtPassTurns->node()->ActiveSelf(), c.expectPassTurns > 0);
  if (c.expectPassTurns > 0) {
    // One turn reads "+1 swap", three read "+3 swaps"; with none won the label is hidden and its
    // text is not checked.
    EXPECT_EQ(over->txtPassTurns->text, c.expectPassTurns == 1
                                            ? std::string("+1 swap")
                                            : "+" + std::to_string(c.expectPassTurns) + " swaps");
  }
  EXPECT_EQ(over->txtScore->text, "Score: 3");
  h.RunSeconds(1.0);
  EXPECT_EQ(PassTurns(), 2 + c.expectPassTurns);  // added once
}

// The turns won do not follow the stars: level 5 with three stars wins 1, level 10 with one star
// wins 3, and level 10 completed before wins none even with three stars.
INSTANTIATE_TEST_SUITE_P(Levels, FirstCompletionTest,
                         ::testing::Values(RewardCase{5, "1 2 3", false, 3, 1},
                                           RewardCase{10, "3 100 200", false, 1, 3},
                                           RewardCase{11, "1 3 100", false, 2, 1},
                                           RewardCase{15, "3 100 200", false, 1, 3},
                                           RewardCase{10, "1 2 3", true, 3, 0}),
                         [](const auto& info) {
                           // The suffix keeps the two level 10 rows apart, as Level10First and
                           // Level10Replayed; gtest needs unique names within a suite.
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.completedBefore ? "Replayed" : "First");
                         });

TEST_F(EndOfPlay, NoStarNoCompletion) {
  h.prefs().SetInt(DataUtils::PassTurn, 2);
  Start(TwoCellLevel("100 200 300"));
  PlayToTheEnd();
  EXPECT_EQ(LevelMap::GetStars(1), 0);
  // The preference was not set beforehand, so the 0 is the default given here and shows that a
  // play without a star completes nothing.
  EXPECT_EQ(h.prefs().GetInt(DataUtils::UnlockedLevel, 0), 0);
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  EXPECT_EQ(PassTurns(), 2);
  EXPECT_FALSE(Panels()->gameOverPanel->txtPassTurns->node()->ActiveSelf());
}

// The result panel says what the score earned: the stars and the level a first completion
// opens, or what the first star still needs.
struct EarnedCase {
  const char* name;
  int level;
  const char* stars;  // the play scores 3
  bool completedBefore;
  bool nextLevelExists;
  const char* line;
};

class EarnedTest : public EndOfPlay, public ::testing::WithParamInterface<EarnedCase> {};

TEST_P(EarnedTest, ResultPanelSaysWhatTheScoreEarned) {
  const EarnedCase& c = GetParam();
  h.prefs().SetInt(DataUtils::UnlockedLevel, c.completedBefore ? c.level : c.level - 1);
  // The text of the following level must be stored before the play, since the line names a level
  // to open only if there is one. The LastLevel row leaves it out and expects just the star count.
  if (c.nextLevelExists)
    h.memoryResources().Set("Levels/" + std::to_string(c.level + 1), TwoCellLevel("1 2 3"));
  Start(TwoCellLevel(c.stars), c.level);
  PlayToTheEnd();
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  EXPECT_EQ(Panels()->gameOverPanel->txtEarned->text, c.line);
}

// Worked from a score of 3: "1 2 30" passes two thresholds and gives 2 stars, a first threshold of
// 100 leaves 100 - 3 = 97, and 12003 leaves 12,000 with the thousands separated.
INSTANTIATE_TEST_SUITE_P(
    Results, EarnedTest,
    ::testing::Values(
        EarnedCase{"FirstStarsOpenTheNext", 5, "1 2 3", false, true, "3 stars: level 6 is open"},
        EarnedCase{"ReplayedLevel", 5, "1 2 30", true, true, "2 stars earned"},
        EarnedCase{"LastLevel", 7, "1 100 200", false, false, "1 star earned"},
        EarnedCase{"NoStar", 1, "100 200 300", false, true, "97 more for the first star"},
        EarnedCase{"ThousandsGrouped", 1, "12003 20000 30000", false, true,
                   "12,000 more for the first star"}),
    [](const auto& info) { return std::string(info.param.name); });

// The names place the score of 3 against the stored best: "Above" means 3 beats a stored 2,
// "Below" means it falls short of 4.
struct BestCase {
  const char* name;
  int64_t stored;
  bool newBest;
};

class BestScoreTest : public EndOfPlay, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestScoreTest, OnlyABetterScoreIsStored) {
  const BestCase& c = GetParam();
  DataUtils::SetLevelHighScore(1, c.stored);
  h.prefs().SetString(DataUtils::Highscore, std::to_string(c.stored));
  Start(TwoCellLevel("100 200 300"));
  EXPECT_EQ(Hud()->txtHighscore->text, std::to_string(c.stored));
  h.RunSeconds(0.5);  // the start-up pulse of the label is over
  PlayToTheEnd();
  // An equal score is no new best: with 3 stored the number stays the same, and neither the pulse
  // nor the panel's mark may appear.
  int64_t expected = c.newBest ? 3 : c.stored;
  EXPECT_EQ(DataUtils::GetLevelHighScore(1), expected);
  EXPECT_EQ(game->Highscore(), expected);
  EXPECT_EQ(Hud()->txtHighscore->text, std::to_string(expected));
  // A few frames let the pulse grow the label past the 1.01 limit used below.
  h.Frames(3);
  bool pulsing = Hud()->txtHighscore->node()->localScale.x > 1.01f;
  EXPECT_EQ(pulsing, c.newBest);
  EXPECT_EQ(Panels()->gameOverPanel->newBest->ActiveSelf(), c.newBest);
  // The menu's last and best scores.
  EXPECT_EQ(h.prefs().GetString(DataUtils::Score, ""), "3");
  EXPECT_EQ(h.prefs().GetString(DataUtils::Highscore, ""), std::to_string(expected));
}

INSTANTIATE_TEST_SUITE_P(Stored, BestScoreTest,
                         ::testing::Values(BestCase{"Equal", 3, false}, BestCase{"Above", 2, true},
                                           BestCase{"Below", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, BuiltInPlayerPrintsOneResultLine) {
  // Build rather than Start, so the built-in player is there from the first frame and makes the
  // moves itself.
  Build(TwoCellLevel("1 2 3"), 4);
  std::ostringstream out;
  Autoplayer* player = Node::Create("Autoplayer")->AddComponent<Autoplayer>();
  player->out = &out;
  ASSERT_TRUE(h.RunUntil([&] { return player->finished; }, 60 * 30));
  // The extra time would let a second line show up. The pattern below has to match the whole
  // output, so anything beyond the one line fails the test.
  h.RunSeconds(2.0);
  EXPECT_EQ(player->exitCode, 0);
  std::smatch m;
  // The match results point into this string, so it must be a named variable that outlives them.
  std::string text = out.str();
  ASSERT_TRUE(std::regex_match(
      text, m, std::regex("result level=4 score=(\\d+) stars=([0-3]) passturns=([013])\n")))
      << text;
  EXPECT_EQ(m[1].str(), std::to_string(game->Score()));
  EXPECT_EQ(m[2].str(), std::to_string(ProgressBar::Instance()->StarsCount()));
  EXPECT_EQ(game->GameState(), State::GameOver);
}

}  // namespace

namespace {

TEST_F(EndOfPlay, ReplayEmptiesTheStarBarWithTheScore) {
  Start(TwoCellLevel("1 2 3"));
  PlayToTheEnd();
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  ProgressBar* bar = ProgressBar::Instance();
  // A full bar is required first; otherwise the checks for an empty one would pass without any
  // reset.
  ASSERT_EQ(bar->StarsCount(), 3);
  ASSERT_GT(bar->fillImage->fillAmount, 0.8f);
  PanelGameOver* over = Panels()->gameOverPanel;
  // A bare click instead of Press, which would run a further quarter of a second: the wait below
  // stops on the first frame with a score of 0, while the panel is still closing, and the bar must
  // already be empty then.
  h.Click(over->GetButtonAt(1)->node());
  ASSERT_TRUE(h.RunUntil([&] { return game->Score() == 0; }, 60));
  EXPECT_TRUE(over->Animating());  // still on its way out
  EXPECT_EQ(Hud()->txtScore->text, "0");
  EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 0);
  EXPECT_EQ(bar->StarsCount(), 0);
  for (Node* star : bar->stars) EXPECT_FALSE(star->Child(0)->ActiveSelf());
}

}  // namespace
