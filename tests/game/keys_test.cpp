// The game scene's keys: back opens the pause panel or closes the open panel, P and Space
// pause and resume.
#include "game_fixture.h"

namespace {

using State = GameManager::State;

class KeysTest : public GameScene {
 protected:
  KeysTest() {
    h.engine().RegisterScene("Levels", [this] { ++levelsLoads; });
  }
  void Key_(Key key) {
    h.KeyPress(key);
    h.RunSeconds(2.0);  // the button's pop and the panel's animation
  }
  int levelsLoads = 0;
};

TEST_F(KeysTest, BackPausesAndResumes) {
  Start(Board5().Text());
  PanelOptions* options = Panels()->optionsPanel;
  for (Key key : {Key::Escape, Key::P, Key::Space}) {
    Key_(key);
    EXPECT_TRUE(Shown(options)) << static_cast<int>(key);
    EXPECT_EQ(game->GameState(), State::Pause);
    Key_(key);
    EXPECT_FALSE(options->IsOpen()) << static_cast<int>(key);
    EXPECT_EQ(game->GameState(), State::Playing);
  }
}

TEST_F(KeysTest, BackClosesTheRewardOfferButPauseDoesNot) {
  h.prefs().SetInt(DataUtils::PassTurn, 0);
  Start(Board5().Text());
  PanelReward* reward = Panels()->rewardPanel;
  Press(Hud()->btPass);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(reward); }, 180));
  Key_(Key::P);
  EXPECT_TRUE(Shown(reward));
  EXPECT_FALSE(Panels()->optionsPanel->IsOpen());
  Key_(Key::Escape);
  EXPECT_FALSE(reward->IsOpen());
  EXPECT_EQ(game->GameState(), State::Playing);
  // The pass button was unlocked with the offer's close.
  Press(Hud()->btPass);
  EXPECT_TRUE(reward->IsOpen());
}

TEST_F(KeysTest, BackFromTheResultGoesToTheMap) {
  Start(Board5().Holes().Set(2, 2, 0).Text());
  Place(1, 2, 2);
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  h.KeyPress(Key::Space);
  h.RunSeconds(1.0);
  EXPECT_EQ(levelsLoads, 0);
  Key_(Key::Escape);
  EXPECT_EQ(levelsLoads, 1);
}

TEST_F(KeysTest, KeysBeforeTheFirstSpawnDoNothing) {
  Build(Board5().Text());
  h.Frames(5);
  h.KeyPress(Key::Escape);
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_FALSE(Panels()->optionsPanel->IsOpen());
  EXPECT_EQ(game->GameState(), State::Playing);
}

}  // namespace
