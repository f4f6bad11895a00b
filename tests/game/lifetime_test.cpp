// Callbacks of the game scene's objects that other objects hold (shared panels, tweens on
// pooled blocks, the board's routines) never run once the scene is gone or the play that
// registered them has been cleared.
#include "game_fixture.h"

namespace {

using State = GameManager::State;

// Two cells side by side, a 2 in one: a 2 dropped on the other merges and frees a cell; the
// next block fills it without merging and the play is over (with 3 stars on "1 2 3").
std::string TwoCellLevel() {
  return Board5().Holes().Set(2, 2, 0).Set(2, 3, 2).Stars("1 2 3").Text();
}

class Lifetimes : public GameScene {
 protected:
  Lifetimes() {
    h.engine().RegisterScene("Levels", [] {});
  }
  void PlayToTheEnd() {
    Place(2, 2, 2);
    ASSERT_TRUE(RunUntilBlockWaits());
    Place(1, 2, 3);
    ASSERT_TRUE(h.RunUntil([&] { return game->GameState() == State::GameOver; }, 120));
  }
};

// The map is opened in the second or so in which the game-over panel opens (the HUD's map
// button does this). The panel outlives the scene; its show callback used to run on the
// freed controller and hand it the first-completion pass turns.
TEST_F(Lifetimes, LeavingWhileTheGameOverPanelOpensNeverCallsTheGoneController) {
  h.prefs().SetInt(DataUtils::PassTurn, 2);
  Start(TwoCellLevel());
  PlayToTheEnd();
  ASSERT_EQ(game->PassTurnsWon(), 1);
  PanelGameOver* over = Panels()->gameOverPanel;
  ASSERT_TRUE(h.RunUntil([&] { return over->Animating() && over->background->ActiveInHierarchy(); },
                         60 * 5));
  SceneManager::LoadScene("Levels");
  h.RunSeconds(3);
  EXPECT_EQ(GameManager::Instance(), nullptr);
  EXPECT_FALSE(over->txtPassTurns->node()->ActiveSelf());
  EXPECT_EQ(PassTurns(), 2);
}

// Replay from the options panel in the middle of a merge: the tweens of the cleared play
// complete on blocks of the new one; none of them may move the new play on.
TEST_F(Lifetimes, ClearingAPlayDropsEveryStepStillUnderWay) {
  Start(Board5().Set(2, 3, 2).Set(1, 3, 2).Text());
  Place(2, 2, 2);
  h.Frames(2);  // the merge is flying
  game->Clear();
  EXPECT_EQ(game->Score(), 0);
  h.RunSeconds(3);
  EXPECT_EQ(game->Score(), 0);
  EXPECT_EQ(game->SpawnedBlock(), nullptr);
  game->Play();
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(game->Score(), 0);
}

}  // namespace
