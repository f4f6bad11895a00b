/*
 * Drives the menu's panels through a headless engine and checks what they show, which sounds,
 * scenes and stored values they change, and when. Most tests load the menu, let simulated time
 * pass until the main panel is open, then click, press Back or call a panel directly. Panels
 * animate, so the tests run frames between an action and the check of its final state; checks made
 * straight after a call cover what must change at once. One GUIMain holds the panels and outlives
 * a scene load. The last test uses the real scenes and reads the engine's prepare list instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/my_ads.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "platform/levelmap.h"
#include "progress/data_utils.h"
#include "progress/texts.h"
#include "scenes/scenes.h"
#include "scenes/ui_menu.h"
#include "scenes/ui_panels.h"
#include "ui/audio_button.h"
#include "ui/gui_main.h"
#include "ui/panel_quit.h"

namespace {

// Counts n itself and its whole subtree, without looking at active flags, so a hidden duplicate is
// counted too. n must not be null.
int CountGuiMains(Node* n) {
  int c = n->GetComponent<GUIMain>() ? 1 : 0;
  for (size_t i = 0; i < n->ChildCount(); ++i) c += CountGuiMains(n->Child(i));
  return c;
}

// A star is lit when its first child's own flag is on. The panel around it may still be hidden or
// opening, so captions can be checked right after the call that sets them.
bool Lit(Node* star) { return star->Child(0)->ActiveSelf(); }

class PanelsTest : public ::testing::Test {
 protected:
  PanelsTest() {
    LoadContent();
    RegisterMenuScene();
    h.engine().RegisterScene("Game", [] {});
    h.engine().RegisterScene("Levels", [] {});
  }
  // Stored values a test wants shown at opening are written before this call. The three seconds
  // let the starter open the main panel and its animation end.
  GUIMain* LoadMenu() {
    h.engine().LoadSceneNow("Menu");
    h.RunSeconds(3);
    return GUIMain::Instance();
  }
  Headless h;
};

TEST_F(PanelsTest, SecondMenuLoadKeepsTheFirstPanels) {
  GUIMain* first = LoadMenu();
  ASSERT_NE(first, nullptr);
  PanelMain* mainPanel = first->mainPanel;
  EXPECT_TRUE(mainPanel->background->ActiveSelf());  // opened by the starter
  // The second load builds the menu again while the first panels are still there. Two frames later
  // one GUIMain must remain, and it must be the first, or pointers such as mainPanel would dangle.
  h.engine().LoadSceneNow("Menu");
  h.Frames(2);
  EXPECT_EQ(GUIMain::Instance(), first);
  EXPECT_EQ(first->mainPanel, mainPanel);
  EXPECT_EQ(CountGuiMains(h.engine().Root()), 1);
  h.RunSeconds(3);
  EXPECT_TRUE(mainPanel->background->ActiveSelf());
}

TEST_F(PanelsTest, MainPanelShowsStoredScoresAndSoundState) {
  h.prefs().SetString(DataUtils::Highscore, "1200");
  h.prefs().SetInt(DataUtils::Mute, 1);
  GUIMain* gui = LoadMenu();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->mainPanel->txtHighscore->text, "1200");
  // No last score was stored, so the caption falls back to 0; as that is not the record of 1200,
  // the badge stays hidden.
  EXPECT_EQ(gui->mainPanel->txtScore->text, "0");
  EXPECT_TRUE(h.ShowsText("1200"));
  EXPECT_FALSE(gui->mainPanel->newRecord->ActiveInHierarchy());
  // Button 1 is expected to be the sound toggle; if the order of the buttons changes, the cast
  // gives null and the test stops here.
  auto* toggle = dynamic_cast<AudioButton*>(gui->mainPanel->GetButtonAt(1));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->Mute());
  EXPECT_EQ(toggle->icon->GetComponent<Image>()->sprite, toggle->iconOff);

  // The options panel shows the same state each time it opens.
  AudioManager::Instance()->Mute(false);
  // Sound was switched back on after the menu had loaded, so the toggle is right only if the panel
  // reads the state when it opens.
  gui->optionsPanel->Show(true, nullptr, 0);
  h.RunSeconds(2);
  EXPECT_FALSE(dynamic_cast<AudioButton*>(gui->optionsPanel->GetButtonAt(1))->Mute());
}

// Depth first, returning the first match in child order, or null when the tree has none, which is
// the expected answer where the game cannot quit.
PanelQuit* FindQuitPanel(Node* n) {
  if (auto* p = n->GetComponent<PanelQuit>()) return p;
  for (size_t i = 0; i < n->ChildCount(); ++i)
    if (PanelQuit* p = FindQuitPanel(n->Child(i))) return p;
  return nullptr;
}

TEST_F(PanelsTest, BackOnTheMenuAsksBeforeQuitting) {
  LoadMenu();
  PanelQuit* quit = FindQuitPanel(h.engine().Root());
  ASSERT_NE(quit, nullptr);
  EXPECT_FALSE(quit->IsOpen());
  h.KeyPress(Key::Escape);
  h.RunSeconds(1.5);
  EXPECT_TRUE(quit->IsOpen());
  EXPECT_TRUE(h.ShowsText("Leave the game now?"));
  // Back again means stay.
  h.KeyPress(Key::Escape);
  h.RunSeconds(1.5);
  EXPECT_FALSE(quit->IsOpen());
  EXPECT_FALSE(h.engine().quitRequested);

  h.KeyPress(Key::Escape);
  h.RunSeconds(1.5);
  h.Click(quit->GetButtonAt(1)->node());
  h.RunSeconds(0.3);
  EXPECT_TRUE(h.engine().quitRequested);
}

// A browser tab is closed, not quit: its menu has no quit question, and back changes nothing.
TEST_F(PanelsTest, WhereTheGameCannotQuitTheMenuHasNoQuitQuestion) {
  // Set before the load, since the menu is built with or without the quit panel at that point.
  h.system.canQuit = false;
  GUIMain* gui = LoadMenu();
  EXPECT_EQ(FindQuitPanel(h.engine().Root()), nullptr);
  h.KeyPress(Key::Escape);
  h.RunSeconds(1.5);
  EXPECT_FALSE(h.ShowsText("Leave the game now?"));
  EXPECT_TRUE(gui->mainPanel->IsOpen());
  EXPECT_FALSE(h.engine().quitRequested);
}

TEST_F(PanelsTest, SoundToggleClickMutesTheSoundPlayerAfterThePop) {
  GUIMain* gui = LoadMenu();
  ButtonX* toggle = gui->mainPanel->GetButtonAt(1);
  ASSERT_FALSE(AudioManager::Instance()->IsMute());
  h.Click(toggle->node());
  // Right after the click nothing has changed yet: the mute waits for the button's pop, which is
  // over within 0.4 seconds.
  EXPECT_FALSE(AudioManager::Instance()->IsMute());
  h.RunSeconds(0.4);
  EXPECT_TRUE(AudioManager::Instance()->IsMute());
  EXPECT_EQ(h.prefs().GetInt(DataUtils::Mute, 0), 1);
}

TEST_F(PanelsTest, PlayTwiceHidesOnceThenLoadsLevels) {
  GUIMain* gui = LoadMenu();
  int controlSounds = 0;
  // The listener runs once for each control that hides. A second click that started the hide again
  // would push the count past the number of animated controls.
  gui->mainPanel->SetControlHideListener([&] { ++controlSounds; });
  h.Click(gui->mainPanel->btPlay->node());
  // A few frames only, so that the second click lands while the first hide is still running.
  h.Frames(4);
  h.Click(gui->mainPanel->btPlay->node());
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == "Levels"; }, 300));
  EXPECT_EQ(controlSounds, static_cast<int>(gui->mainPanel->animatedControls.size()));
  EXPECT_FALSE(gui->mainPanel->background->ActiveSelf());
}

TEST_F(PanelsTest, RateAndLikeOpenWebAddresses) {
  GUIMain* gui = LoadMenu();
  h.Click(gui->mainPanel->GetButtonAt(2)->node());
  h.Click(gui->mainPanel->GetButtonAt(3)->node());
  h.RunSeconds(0.5);
  // Stops the test before the list is indexed; the addresses stand in click order, rate first.
  ASSERT_EQ(h.system.opened.size(), 2u);
  EXPECT_EQ(h.system.opened[0],
            "https://play.google.com/store/apps/details?id=" + h.system.packageIdentifier);
  for (auto& url : h.system.opened) EXPECT_TRUE(SystemServices::IsWebAddress(url)) << url;
}

TEST_F(PanelsTest, MainPanelCelebratesALastScoreThatIsTheRecord) {
  h.prefs().SetString(DataUtils::Highscore, "12345");
  h.prefs().SetString(DataUtils::Score, "12345");
  GUIMain* gui = LoadMenu();
  PanelMain* panel = gui->mainPanel;
  EXPECT_EQ(panel->txtScore->text, "12345");
  EXPECT_TRUE(panel->newRecord->ActiveInHierarchy());
  EXPECT_FLOAT_EQ(panel->newRecord->localPosition.x, 60);
}

TEST_F(PanelsTest, NewRecordBadgeFollowsTheHighScoreLength) {
  GUIMain* gui = LoadMenu();
  PanelMain* panel = gui->mainPanel;
  // Taken before the loop because only x may move: five or four characters put the badge at 60, a
  // single one at 0.
  float y = panel->newRecord->localPosition.y;
  for (auto [text, x] :
       std::vector<std::pair<std::string, float>>{{"12345", 60}, {"1234", 60}, {"1", 0}}) {
    panel->txtHighscore->text = text;
    panel->NewHighScoreAnim();
    EXPECT_FLOAT_EQ(panel->newRecord->localPosition.x, x) << text;
    EXPECT_FLOAT_EQ(panel->newRecord->localPosition.y, y);
  }
}

TEST_F(PanelsTest, PreplayCaptionsMapSwitchesAndPlayFlow) {
  GUIMain* gui = LoadMenu();
  // The menu has no map, so one is made here to see the panel lock it on opening and free it after
  // hiding.
  auto* map = Node::Create("Map")->AddComponent<LevelMap>();
  PanelPreplay* pre = gui->preplayPanel;
  pre->Show(false, 12, 0, 2);
  EXPECT_EQ(pre->txtLevel->text, "Level 12");
  EXPECT_EQ(pre->txtScore->text, "Score: 0");
  EXPECT_TRUE(Lit(pre->stars[0]));
  EXPECT_TRUE(Lit(pre->stars[1]));
  EXPECT_FALSE(Lit(pre->stars[2]));
  EXPECT_FALSE(map->interactable);
  EXPECT_FALSE(map->clickEnabled);
  h.RunSeconds(2);
  EXPECT_TRUE(pre->background->ActiveSelf());  // opened although show was false

  pre->Exit();
  h.RunSeconds(0.3);
  EXPECT_TRUE(pre->Animating());
  EXPECT_FALSE(map->interactable);  // only after the hide
  h.RunSeconds(2);
  EXPECT_TRUE(map->interactable);
  EXPECT_TRUE(map->clickEnabled);

  pre->Show(true, 7, 540, 3);
  EXPECT_EQ(pre->txtScore->text, "Score: 540");
  h.RunSeconds(2);
  pre->PlayLevel();
  ASSERT_TRUE(h.RunUntil([&] { return gui->loadingPanel->Animating(); }, 300));
  EXPECT_FALSE(pre->Animating());
  // The level is stored late: while the loading cover is closing it is not yet 7, and it is by the
  // time the Game scene is active. An unset value reads as 1, which also passes here.
  EXPECT_NE(h.prefs().GetInt(DataUtils::CurrentLevel, 1), 7);
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == "Game"; }, 300));
  EXPECT_EQ(h.prefs().GetInt(DataUtils::CurrentLevel, 1), 7);
  EXPECT_TRUE(gui->loadingPanel->background->ActiveSelf());  // the cover stays up
}

TEST_F(PanelsTest, GameOverCaptionsAndStars) {
  GUIMain* gui = LoadMenu();
  PanelGameOver* over = gui->gameOverPanel;
  over->SetData(540, 2, true, 3);
  EXPECT_EQ(over->txtScore->text, "Score: 540");
  EXPECT_EQ(over->txtPassTurns->text, "+3 swaps");
  EXPECT_TRUE(over->txtPassTurns->node()->ActiveSelf());
  EXPECT_TRUE(Lit(over->stars[1]));
  EXPECT_FALSE(Lit(over->stars[2]));
  // With false the label is hidden and the 5 is ignored, so the text keeps the earlier +3.
  over->SetPassTurns(false, 5);
  EXPECT_FALSE(over->txtPassTurns->node()->ActiveSelf());
  EXPECT_EQ(over->txtPassTurns->text, "+3 swaps");
  // From two lit stars down to none, then up to three: the call must switch stars off as well as
  // on.
  over->SetStars(0);
  for (Node* s : over->stars) EXPECT_FALSE(Lit(s));
  over->SetStars(3);
  for (Node* s : over->stars) EXPECT_TRUE(Lit(s));
}

TEST_F(PanelsTest, RewardPanelWithoutVideo) {
  GUIMain* gui = LoadMenu();
  PanelReward* reward = gui->rewardPanel;
  EXPECT_FALSE(reward->congratsHL->ActiveSelf());
  EXPECT_TRUE(reward->btWatch->listener);  // a harmless placeholder until a scene sets one
  reward->ShowRewardAdsUI(false);
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsNoVideo);
  EXPECT_FALSE(reward->btWatch->interactable);
  EXPECT_FLOAT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 0.5f);
  reward->SetRewardInfo(Texts::RewardAdsCongrats, true);
  EXPECT_TRUE(reward->congratsHL->ActiveSelf());
  // Must undo both earlier states: the highlight goes, and the button gets back its clicks and
  // full alpha.
  reward->ShowRewardAdsUI(true);
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsInfo);
  EXPECT_FALSE(reward->congratsHL->ActiveSelf());
  EXPECT_TRUE(reward->btWatch->interactable);
  EXPECT_FLOAT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 1);
}

TEST_F(PanelsTest, OptionsAndGameOverAskForAnInterstitialOnEveryShowRequest) {
  GUIMain* gui = LoadMenu();
  // Every request reaches the pacing, which answers each one in the log.
  auto requests = [this] { return h.log.Count("Not this time") + h.log.Count("Show Ads now"); };
  // Without the ad pacing nothing is asked.
  gui->gameOverPanel->Show(true, nullptr, 0);
  h.RunSeconds(2);
  EXPECT_EQ(requests(), 0);
  gui->gameOverPanel->Show(false, nullptr, 0);
  h.RunSeconds(2);

  Node::Create("Ads")->AddComponent<Zorvek::MyAds>();
  for (GUIPanel* panel :
       {static_cast<GUIPanel*>(gui->gameOverPanel), static_cast<GUIPanel*>(gui->optionsPanel)}) {
    // The log keeps growing, so each panel is measured from its own starting count: two show
    // requests add two, the hide adds none.
    int before = requests();
    panel->Show(true, nullptr, 0);
    panel->Show(true, nullptr, 0);  // ignored by the panel, still a request
    EXPECT_EQ(requests(), before + 2);
    h.RunSeconds(2);
    panel->Show(false, nullptr, 0);
    h.RunSeconds(2);
    EXPECT_EQ(requests(), before + 2);
  }
}

TEST_F(PanelsTest, SharedPanelsCanBeBuiltOutsideTheMenu) {
  BuildSharedPanels();
  h.Frames(2);
  GUIMain* gui = GUIMain::Instance();
  ASSERT_NE(gui, nullptr);
  EXPECT_FALSE(gui->loadingPanel->node()->ActiveSelf());
  // Hiding a panel whose node is already inactive must do no harm; the reward panel shown next
  // still has to finish and call back.
  gui->loadingPanel->Show(false, nullptr, 1.0f);
  bool done = false;
  gui->rewardPanel->Show(
      true, [&] { done = true; }, 0);
  h.RunSeconds(2);
  EXPECT_TRUE(done);
  BuildSharedPanels();
  h.Frames(2);
  EXPECT_EQ(GUIMain::Instance(), gui);
  EXPECT_EQ(CountGuiMains(h.engine().Root()), 1);
}

}  // namespace

// What a renderer prepares behind the scenes follows the scene: the menu gets its own panel
// ready and none of the game's; the game gets its pause, reward and result cards ready.
TEST(ScenePanelsTest, OnlyThePanelsASceneCanOpenArePrepared) {
  LoadContent();
  Headless h;
  RegisterAllScenes();
  auto prepares = [&](const char* text) {
    // A command's text may be null, hence the test before it is read; the whole string must match,
    // not a part of it.
    for (const DrawCmd& d : h.engine().BuildPrepareList())
      if (d.kind == DrawCmd::Text && d.text && *d.text == text) return true;
    return false;
  };
  h.engine().LoadSceneNow("Menu");
  h.Frames(3);
  EXPECT_TRUE(prepares("PLAY"));
  EXPECT_FALSE(prepares("GAME OVER"));
  EXPECT_FALSE(prepares("New best!"));

  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  h.engine().LoadSceneNow("Game");
  h.Frames(3);
  EXPECT_TRUE(prepares("GAME OVER"));
  EXPECT_TRUE(prepares("New best!"));

  // The panels outlive the load, so the list must follow what the current scene can open, not what
  // happens to exist.
  h.engine().LoadSceneNow("Menu");
  h.Frames(3);
  EXPECT_FALSE(prepares("GAME OVER"));
}

