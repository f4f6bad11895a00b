// The game's panels against quick taps and scene changes: a HUD button tapped while a panel
// of the game opens over it does nothing, and leaving the scene leaves no panel open or
// half-open behind.
#include "game_fixture.h"

namespace {

using State = GameManager::State;

class PanelRaceTest : public GameScene {
 protected:
  PanelRaceTest() {
    h.engine().RegisterScene("Levels", [this] { ++levelsLoads; });
  }

  // Every part of the panel is hidden and it takes the next Show.
  static void ExpectClosed(const GUIPanel* panel) {
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_FALSE(panel->Animating());
    EXPECT_FALSE(panel->background->ActiveSelf());
    if (panel->dim) {
      EXPECT_FALSE(panel->dim->node()->ActiveSelf());
    }
    for (const Node* control : panel->animatedControls) EXPECT_FALSE(control->ActiveSelf());
  }

  int levelsLoads = 0;
};

struct OpenThenMap {
  const char* name;
  int passTurns;
  bool viaPass;  // open the reward offer with the pass button, else pause
};

class OpenThenMapTest : public PanelRaceTest, public ::testing::WithParamInterface<OpenThenMap> {};

TEST_P(OpenThenMapTest, MapButtonDoesNothingWhileThePanelOpens) {
  const OpenThenMap& c = GetParam();
  h.prefs().SetInt(DataUtils::PassTurn, c.passTurns);
  Start(Board5().Set(0, 4, 9).Text());
  GUIPanel* panel = c.viaPass ? static_cast<GUIPanel*>(Panels()->rewardPanel)
                              : static_cast<GUIPanel*>(Panels()->optionsPanel);
  h.Click((c.viaPass ? Hud()->btPass : Hud()->btPause)->node());
  h.RunSeconds(0.1);
  h.Click(Hud()->btLevels->node());
  h.RunSeconds(0.4);
  ASSERT_TRUE(panel->IsOpen());
  ASSERT_TRUE(h.RunUntil([&] { return Shown(panel); }, 180));
  h.RunSeconds(0.5);
  EXPECT_EQ(levelsLoads, 0);
  EXPECT_EQ(game->GameState(), State::Pause);

  // The panel works as usual, and so does the map button once it has closed.
  if (c.viaPass)
    Press(Panels()->rewardPanel->btExit);
  else
    Press(Panels()->optionsPanel->btResume);
  ASSERT_TRUE(h.RunUntil([&] { return !panel->IsOpen() && !panel->Animating(); }, 180));
  EXPECT_EQ(game->GameState(), State::Playing);
  Press(Hud()->btLevels);
  h.Frame();
  EXPECT_EQ(levelsLoads, 1);
}

INSTANTIATE_TEST_SUITE_P(Races, OpenThenMapTest,
                         ::testing::Values(OpenThenMap{"Pause", 3, false},
                                           OpenThenMap{"RewardOffer", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelRaceTest, PassButtonIsNotLeftLockedByAnIgnoredTap) {
  h.prefs().SetInt(DataUtils::PassTurn, 0);
  Start(Board5().Set(0, 4, 9).Text());
  // The offer once opened and closed leaves the pass button in one-time mode.
  Press(Hud()->btPass);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(Panels()->rewardPanel); }, 180));
  Press(Panels()->rewardPanel->btExit);
  ASSERT_TRUE(h.RunUntil([&] { return !Panels()->rewardPanel->Animating(); }, 180));
  // A pass tapped while the pause panel opens is ignored...
  h.Click(Hud()->btPause->node());
  h.RunSeconds(0.1);
  h.Click(Hud()->btPass->node());
  ASSERT_TRUE(h.RunUntil([&] { return Shown(Panels()->optionsPanel); }, 180));
  EXPECT_FALSE(Panels()->rewardPanel->IsOpen());
  Press(Panels()->optionsPanel->btResume);
  ASSERT_TRUE(h.RunUntil([&] { return !Panels()->optionsPanel->Animating(); }, 180));
  // ...and the button still answers afterwards.
  Press(Hud()->btPass);
  EXPECT_TRUE(Panels()->rewardPanel->IsOpen());
}

TEST_F(PanelRaceTest, LeavingTheSceneClosesOpenAndHalfOpenPanels) {
  Start(Board5().Set(0, 4, 9).Text());
  PanelOptions* options = Panels()->optionsPanel;
  PanelReward* reward = Panels()->rewardPanel;
  // The pause panel fully open, the reward offer half-way through its opening.
  game->Pause();
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 180));
  reward->Show(
      true, [] { ADD_FAILURE() << "the left scene's callback ran"; }, 0);
  h.RunSeconds(0.3);
  ASSERT_TRUE(reward->Animating());

  SceneManager::LoadScene("Levels");
  h.Frame();
  ASSERT_EQ(levelsLoads, 1);
  ExpectClosed(options);
  ExpectClosed(reward);
  h.RunSeconds(2);
  ExpectClosed(reward);

  // The next scene opens them from scratch.
  options->Show(true, nullptr, 0);
  EXPECT_TRUE(options->Animating());
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 180));
  h.RunSeconds(0.3);  // the last control has popped in
  for (const Node* control : options->animatedControls) {
    EXPECT_TRUE(control->ActiveSelf());
    EXPECT_FLOAT_EQ(control->localScale.x, 1);
  }
}

TEST_F(PanelRaceTest, TheLoadingCoverStaysUpAcrossTheChange) {
  Start(Board5().Set(0, 4, 9).Text());
  GUIPanel* cover = Panels()->loadingPanel;
  cover->Show(true, nullptr, 0);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(cover); }, 180));
  SceneManager::LoadScene("Levels");
  h.Frame();
  EXPECT_TRUE(cover->IsOpen());
  EXPECT_TRUE(cover->background->ActiveInHierarchy());
}

}  // namespace
