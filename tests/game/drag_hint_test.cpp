// The first-play hint: a hand drags a copy of the waiting block until the player's first
// block is down, and never again after that.
#include "game/drag_hint.h"

#include "game_fixture.h"

namespace {

class DragHintTest : public GameScene {
 protected:
  DragHint* Hint() const { return game->GetComponent<DragHint>(); }
  bool HandOnScreen() const { return Hint()->pointer->ActiveInHierarchy(); }
};

TEST_F(DragHintTest, ShowsUntilTheFirstBlockIsDownThenNeverAgain) {
  Start(Board5().Text());
  ASSERT_NE(Hint(), nullptr);
  h.RunSeconds(0.6);
  EXPECT_TRUE(HandOnScreen());
  // The copy under the hand is the waiting block's number.
  EXPECT_EQ(Hint()->ghostNumber->text, game->SpawnedBlock()->text->text);
  Vec3 start = Hint()->pointer->WorldPosition();
  h.RunSeconds(0.6);
  EXPECT_GT(Hint()->pointer->WorldPosition().y, start.y + 0.5f);  // on its way up to a cell

  // Held back while the pause panel is up.
  game->Pause();
  h.Frame();
  EXPECT_FALSE(HandOnScreen());
  ASSERT_TRUE(h.RunUntil([&] { return Shown(Panels()->optionsPanel); }, 180));
  EXPECT_FALSE(HandOnScreen());
  game->Resume();
  ASSERT_TRUE(h.RunUntil([&] { return !Panels()->optionsPanel->Animating(); }, 180));
  h.RunSeconds(0.4);
  EXPECT_TRUE(HandOnScreen());

  EXPECT_EQ(h.prefs().GetInt(DataUtils::DragHintShown, 0), 0);
  Place(1, 0, 0);
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(h.prefs().GetInt(DataUtils::DragHintShown, 0), 1);
  h.RunSeconds(2);
  EXPECT_FALSE(HandOnScreen());
}

TEST_F(DragHintTest, ASeenHintStaysAway) {
  h.prefs().SetInt(DataUtils::DragHintShown, 1);
  Start(Board5().Text());
  h.RunSeconds(3);
  EXPECT_FALSE(HandOnScreen());
}

TEST_F(DragHintTest, ARestartBeforeTheFirstBlockKeepsTheHint) {
  Start(Board5().Text());
  game->Clear();
  game->Play();
  ASSERT_TRUE(RunUntilBlockWaits());
  h.RunSeconds(0.6);
  EXPECT_TRUE(HandOnScreen());
  EXPECT_EQ(h.prefs().GetInt(DataUtils::DragHintShown, 0), 0);
}

}  // namespace
