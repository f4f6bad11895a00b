// The game scene's controls during play: the pass button (swap the waiting number or open
// the reward offer), the pause panel with its resume and restart, and a level that cannot
// be read.
#include <algorithm>

#include "game_fixture.h"

namespace {

using State = GameManager::State;

// A 9 far from the centre keeps the spawn bound at 8.
std::string PassLevel() { return Board5().Set(0, 4, 9).Text(); }

// Stores the number of pass turns before Start builds the scene, so the scene already finds it in
// the prefs when it comes up.
class PassTest : public GameScene {
 protected:
  void StartWith(int passTurns) {
    h.prefs().SetInt(DataUtils::PassTurn, passTurns);
    Start(PassLevel());
  }
};

TEST_F(PassTest, WithoutPassTurnsOpensTheRewardOffer) {
  StartWith(0);
  HexBlock* block = game->SpawnedBlock();
  int value = block->Value();
  Press(Hud()->btPass);
  // The state changes as soon as the click is handled, while the panel still needs time to open;
  // Shown turns true only after its animation ends.
  EXPECT_EQ(game->GameState(), State::Pause);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(Panels()->rewardPanel); }, 120));
  // Opening the offer must neither replace nor renumber the waiting block, and the count stays at
  // 0 rather than going negative.
  EXPECT_EQ(game->SpawnedBlock(), block);
  EXPECT_EQ(block->Value(), value);
  EXPECT_EQ(PassTurns(), 0);
}

TEST_F(PassTest, EachPassSwapsTheWaitingNumberWithinTheBound) {
  StartWith(3);
  HexBlock* block = game->SpawnedBlock();
  // `left` is the count expected after each press: 2, 1 and 0, starting from the 3 stored turns.
  for (int left = 2; left >= 0; --left) {
    int before = block->Value();
    Press(Hud()->btPass);
    EXPECT_EQ(PassTurns(), left);
    EXPECT_EQ(Hud()->txtPassTurn->text, "x" + std::to_string(left));
    // A swap has to give a different number, so drawing the old one again would fail here.
    EXPECT_NE(block->Value(), before);
    EXPECT_GE(block->Value(), 1);
    EXPECT_LE(block->Value(), 8);
    EXPECT_EQ(game->GameState(), State::Playing);
  }
  // The swap renumbers the same block object in place. Spending the last turn doesn't open the
  // offer either; that takes another press at 0.
  EXPECT_EQ(game->SpawnedBlock(), block);
  EXPECT_FALSE(Panels()->rewardPanel->background->ActiveInHierarchy());
}

TEST_F(PassTest, ASwapPopsTheBlockWithASound) {
  StartWith(2);
  HexBlock* block = game->SpawnedBlock();
  // Counts over the whole sound record, so the test compares against a count taken before the
  // click instead of expecting exactly one pop.
  auto pops = [this] {
    std::vector<std::string> names = h.audio.Names();
    return std::count(names.begin(), names.end(), "pop");
  };
  auto popsBefore = pops();
  // A plain click instead of Press, whose 0.25 s run could carry the test past the short scale
  // animation checked below.
  h.Click(Hud()->btPass->node());
  ASSERT_TRUE(h.RunUntil([&] { return PassTurns() == 1; }, 60));
  EXPECT_EQ(pops(), popsBefore + 1);
  h.Frames(4);
  EXPECT_GT(block->node()->localScale.x, 1.05f);
  h.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(block->node()->localScale.x, 1);
}

TEST_F(PassTest, WithoutPassTurnsTheButtonOffersAVideo) {
  StartWith(1);
  Node* badge = Hud()->passVideoBadge;
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->ActiveSelf());
  Press(Hud()->btPass);
  ASSERT_EQ(PassTurns(), 0);
  EXPECT_TRUE(badge->ActiveSelf());
  // Hands the HUD a count directly, without playing a video; the badge must follow that number.
  Hud()->UpdatePassTurns(3);  // a video watched
  EXPECT_FALSE(badge->ActiveSelf());
}

// Uses Build because Start would return only once a block waits, which is too late for this case.
TEST_F(PassTest, BeforeTheFirstSpawnNothingHappens) {
  h.prefs().SetInt(DataUtils::PassTurn, 3);
  Build(PassLevel());
  // The cover has gone and the board is being built (one cell every 0.05 s).
  ASSERT_TRUE(h.RunUntil([&] { return board->GetLevel() != nullptr; }, 60 * 5));
  // With the cover still up, the presses could be ignored for the wrong reason.
  ASSERT_FALSE(Panels()->loadingPanel->background->ActiveInHierarchy());
  Press(Hud()->btPass);
  Press(Hud()->btPause);
  // Confirms that both presses came early enough: they take 0.5 s together, while 25 cells at 0.05
  // s each need about 1.25 s.
  ASSERT_FALSE(game->Ready());
  EXPECT_EQ(game->SpawnedBlock(), nullptr);
  EXPECT_EQ(game->GameState(), State::Wait);
  EXPECT_EQ(PassTurns(), 3);
  // Running on to the first spawn shows that neither press was kept and carried out later.
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(PassTurns(), 3);
  EXPECT_FALSE(Panels()->optionsPanel->background->ActiveInHierarchy());
}

TEST_F(PassTest, PassDuringTheWaitAfterALandingCostsNothing) {
  h.prefs().SetInt(DataUtils::PassTurn, 3);
  Start(Board5().Set(2, 3, 3).Text());
  Place(3, kCentre[0], kCentre[1]);
  // The merge flies for 0.2 s, then the next block pops in over 0.25 s.
  Press(Hud()->btPass);
  // Press runs for 0.25 s and the wait lasts about 0.45 s, so the click was handled entirely
  // inside it.
  ASSERT_EQ(game->GameState(), State::Wait);
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(PassTurns(), 3);
  EXPECT_EQ(Hud()->txtPassTurn->text, "x3");
}

// Unlike the time before the first spawn, the wait after a landing does accept a pause.
TEST_F(GameScene, PauseDuringAWaitResumesIntoPlay) {
  Start(Board5().Set(2, 3, 3).Text());
  Place(3, kCentre[0], kCentre[1]);
  Press(Hud()->btPause);
  ASSERT_EQ(game->GameState(), State::Pause);
  // The spawn ends behind the open panel: input stays off until the resume.
  h.RunSeconds(1.0);
  // The finishing spawn must not overwrite Pause with Playing. The block is already pickable, so
  // the state alone keeps input off.
  EXPECT_EQ(game->GameState(), State::Pause);
  ASSERT_NE(game->SpawnedBlock(), nullptr);
  EXPECT_TRUE(game->SpawnedBlock()->Pickable());
  PanelOptions* options = Panels()->optionsPanel;
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 120));
  Press(options->btResume);
  EXPECT_EQ(game->GameState(), State::Playing);
  ASSERT_TRUE(h.RunUntil([&] { return !options->background->ActiveInHierarchy(); }, 120));
  // Taken before the drop, because SpawnedBlock moves on to a new block afterwards. A 1 in the
  // corner has nothing to merge with, so finding this block there proves that dragging works
  // again.
  HexBlock* next = game->SpawnedBlock();
  Place(1, 0, 0);
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(BlockAt(0, 0), next);
}

TEST_F(GameScene, PauseExitRestartsTheLevel) {
  Start(Board5().Set(2, 3, 3).Set(4, 4, 7).Text());
  Place(3, kCentre[0], kCentre[1]);
  ASSERT_TRUE(RunUntilBlockWaits());
  // Two 3s merge into one block on the centre cell for 4 points; the 7 in the corner takes no
  // part.
  ASSERT_EQ(game->Score(), 4);
  // These pointers are kept because the cells no longer lead to the old blocks once the level is
  // cleared.
  HexBlock* merged = BlockAt(kCentre[0], kCentre[1]);
  HexBlock* seven = BlockAt(4, 4);

  Press(Hud()->btPause);
  PanelOptions* options = Panels()->optionsPanel;
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 120));
  // A plain click lets the test stop on the first frame with a zero score, before the panel has
  // finished hiding.
  h.Click(options->btExit->node());
  ASSERT_TRUE(h.RunUntil([&] { return game->Score() == 0; }, 60));
  // Cleared at once, while the panel is still hiding.
  EXPECT_EQ(Hud()->txtScore->text, "0");
  EXPECT_FALSE(merged->node()->ActiveInHierarchy());
  EXPECT_FALSE(seven->node()->ActiveInHierarchy());
  EXPECT_EQ(game->SpawnedBlock(), nullptr);
  EXPECT_TRUE(options->Animating());
  EXPECT_EQ(ProgressBar::Instance()->StarsCount(), 0);

  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_FALSE(options->background->ActiveInHierarchy());
  EXPECT_EQ(game->Score(), 0);
  ASSERT_NE(BlockAt(2, 3), nullptr);
  EXPECT_EQ(BlockAt(2, 3)->Value(), 3);
  EXPECT_EQ(BlockAt(4, 4)->Value(), 7);
  // The centre is empty in the level text, so the merged block must not survive the restart.
  EXPECT_EQ(BlockAt(kCentre[0], kCentre[1]), nullptr);
  // The rebuilt level plays as before.
  Place(3, kCentre[0], kCentre[1]);
  ASSERT_TRUE(RunUntilBlockWaits());
  // 4 again and not 8: the new play counts from zero, and each merge is scored once.
  EXPECT_EQ(game->Score(), 4);
}

TEST_F(GameScene, MissingLevelShowsAMessageAndSpawnsNothing) {
  // No text is stored for level 7, and the scene is built directly because Build would store one.
  // `board` therefore stays null, and helpers that read cells can't be used here.
  h.prefs().SetInt(DataUtils::CurrentLevel, 7);
  game = BuildGameScene();
  // A fixed run, since waiting for a block would never succeed.
  h.RunSeconds(3.0);
  EXPECT_TRUE(game->LoadFailed());
  EXPECT_TRUE(h.ShowsText("Level 7 couldn't be loaded"));
  EXPECT_EQ(game->SpawnedBlock(), nullptr);
  EXPECT_EQ(game->GameState(), State::Wait);
  EXPECT_TRUE(h.log.Contains(LogLevel::Error, "Level 7 couldn't be loaded"));
}

}  // namespace
