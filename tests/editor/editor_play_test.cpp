// The editor with real level files, and test plays from the editor through the game scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ads/ads.h"
#include "ads/sandbox_networks.h"
#include "app/autoplay.h"
#include "app/check_level.h"
#include "editor_fixture.h"
#include "game/game_manager.h"
#include "platform/levelmap.h"
#include "platform/prefs.h"
#include "progress/data_utils.h"
#include "progress/test_play.h"
#include "scenes/ads_objects.h"
#include "scenes/levels_scene.h"
#include "ui/button_x.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/panels.h"

namespace fs = std::filesystem;

namespace {

// Takes the editor through real level files, a store that refuses writes, and round trips into the
// game scene and back. The file and read-only fixtures own a store that replaces the default one
// of EditorScene. The test play fixtures press Play, let the built-in player finish or leave by a
// map button, and wait in BackInTheEditor. Coming back loads the editor scene anew, so a test must
// fetch LevelEditor::Instance() again before it uses the editor pointer. During a test play
// PrefStore::Current() is a scratch store, and the tests compare it with the real one.
std::string ReadFile(const fs::path& p) {
  // Binary mode keeps line ends as they are, so the comparison with the composed text is byte for
  // byte. A file that can't be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder with an empty Levels directory that lasts as long as the test, and a resource store on
// it.
struct TempAssets {
  // The process id and the test name keep tests that run at the same time in folders of their own.
  // It must stay declared before the store, which is built from it.
  fs::path dir =
      fs::temp_directory_path() / ("hexfuse_editor_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FolderResources store{dir};
  TempAssets() {
    // Clears what an earlier run that ended early may have left under the same name.
    fs::remove_all(dir);
    fs::create_directories(dir / "Levels");
  }
  ~TempAssets() { fs::remove_all(dir); }
};

// TempAssets has to be the first base: the store must exist before EditorScene is handed its
// address, and the folder is then removed only after the scene is gone.
class EditorOnFiles : public TempAssets, public EditorScene {
 protected:
  EditorOnFiles() : EditorScene(&store) {}
  void WriteLevel(int n, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // Open() reads it.
    std::ofstream(dir / "Levels" / std::to_string(n), std::ios::binary) << text;
  }
};

TEST_F(EditorOnFiles, SaveWritesTheLevelFileThatTheCheckerAndTheGameRead) {
  WriteLevel(1, LevelText(3, 3));
  WriteLevel(2, LevelText(4, 4));
  Open();
  ASSERT_EQ(editor->levelNumber, 2);
  Pick("5");
  TapCell(1, 1);
  Pick("Random");
  TapCell(2, 3);
  Press("Save");
  fs::path file = dir / "Levels" / "2";
  EXPECT_EQ(ReadFile(file), editor->LastComposedText());
  // Level files are bare numbers, so an extension gives away a file that saving left beside them.
  for (const auto& entry : fs::directory_iterator(dir / "Levels"))
    EXPECT_EQ(entry.path().extension(), "") << "left over: " << entry.path();
  std::ostringstream out;
  // The checker reads the file by its path and Level below reads it by number, so both readers
  // must accept what the editor wrote.
  EXPECT_EQ(RunCheckLevel({file.string()}, out), 0) << out.str();
  EXPECT_NE(out.str().find("ok rows=4 cols=4 stars=100,200,300 random=2..8"), std::string::npos);
  Level read(2);
  ASSERT_TRUE(read.OK);
  EXPECT_EQ(read.Grid[1][1], 5);
  EXPECT_EQ(read.Grid[2][3], RANDOM);

  // A new level goes into a file of its own, and the map counts it.
  Pick("Empty");
  // This cell holds 0, which is empty already, so the tap changes no code in level 2 before the
  // new level is added.
  TapCell(0, 0);
  editor->AddLevel();
  ASSERT_EQ(editor->levelNumber, 3);
  TapCell(0, 0);
  Press("Save");
  EXPECT_TRUE(fs::exists(dir / "Levels" / "3"));
  EXPECT_TRUE(Level(3).OK);
  EXPECT_EQ(CountLevelFiles(), 3);
}

// Set still fills it with levels, but SaveText skips the one of MemoryResources and calls the base
// store's, which refuses with the message that the test expects.
class ReadOnlyStore : public MemoryResources {
 public:
  bool SaveText(std::string_view name, std::string_view text, std::string& error) override {
    return ResourceStore::SaveText(name, text, error);
  }
};

// A base class just for the store, so that it is built before EditorScene takes its address; a
// member of the fixture would come too late.
struct ReadOnlyHolder {
  ReadOnlyStore store;
};

class EditorOnReadOnlyStore : public ReadOnlyHolder, public EditorScene {
 protected:
  EditorOnReadOnlyStore() : EditorScene(&store) {}
};

TEST_F(EditorOnReadOnlyStore, AFailedWriteKeepsTheChangesAndSaysSo) {
  store.Set("Levels/1", LevelText(3, 3));
  Open();
  Pick("4");
  TapCell(0, 0);
  // Play saves first. When that save fails the play must not start, or the game would run the
  // stored level instead of the edited one.
  Press("Play");
  EXPECT_TRUE(h.ShowsText("Not saved: the resource store is read-only"));
  EXPECT_TRUE(editor->needSave);
  EXPECT_TRUE(Find("EditorTopBar/Unsaved")->ActiveSelf());
  EXPECT_FALSE(TestPlay::Requested());
  h.Frames(2);
  EXPECT_EQ(h.engine().ActiveScene(), kEditorSceneName);
  // The level to test is not noted in the preferences either, so the failed attempt leaves no
  // trace there.
  EXPECT_FALSE(h.prefs().HasKey(DataUtils::TestLevel));
}

// ---- Test play ----------------------------------------------------------------------------

class EditorTestPlay : public EditorScene {
 protected:
  // Lets the built-in player play the game scene to its end.
  void PlayToTheEnd() {
    ASSERT_TRUE(h.RunUntil([] { return GameManager::Instance() != nullptr; }, 60));
    Node* n = Node::Create("Autoplayer");
    player = n->AddComponent<Autoplayer>();
    // The player reports into the fixture's stream, whose text then explains a play that doesn't
    // finish.
    player->out = &result;
    ASSERT_TRUE(h.RunUntil([this] { return player->finished; }, 60 * 240)) << result.str();
  }
  // Waits for the scene, the editor and its ready flag together, since an instance alone doesn't
  // mean that its start is done. Gives false when the limit runs out, so callers assert it.
  bool BackInTheEditor() {
    return h.RunUntil(
        [this] {
          return h.engine().ActiveScene() == kEditorSceneName && LevelEditor::Instance() &&
                 LevelEditor::Instance()->ready;
        },
        60 * 5);
  }
  Autoplayer* player = nullptr;
  std::ostringstream result;
};

TEST_F(EditorTestPlay, PlaysTheEditedLevelWithoutStoringProgress) {
  SetLevel(1, LevelText(5, 5));
  // Star scores of 1, 2 and 3 are so low that a normal play earns stars, which the check of the
  // scratch store relies on.
  SetLevel(2, LevelText(3, 3, 0, {}, "1 2 3"));
  PrefStore& prefs = h.prefs();
  // Known values in the real store, so that a play which overwrites one of them shows up in the
  // comparison at the end.
  prefs.SetInt(DataUtils::CurrentLevel, 1);
  DataUtils::SetLevelHighScore(2, 1);
  prefs.SetInt(LevelMap::StarsKey(1), 2);
  prefs.SetInt(DataUtils::UnlockedLevel, 1);
  DataUtils::SetPassTurns(4);
  Open();
  ASSERT_EQ(editor->levelNumber, 2);
  // Taken after Open(), so that anything the editor stores at its start is not blamed on the play.
  auto before = prefs.All();

  Press("Play");
  EXPECT_EQ(prefs.GetInt(DataUtils::TestLevel), 2);
  PlayToTheEnd();
  GameManager* game = GameManager::Instance();
  EXPECT_EQ(game->CurrentLevel(), 2);
  EXPECT_TRUE(TestPlay::Active());
  // The play did earn progress, but into the scratch store.
  PrefStore* scratch = PrefStore::Current();
  ASSERT_NE(scratch, &prefs);
  EXPECT_GT(scratch->GetInt(LevelMap::StarsKey(2)), 0) << result.str();
  // DataUtils goes through the current store, here the scratch one. The real store holds 1 for
  // this level, so a higher score must come from the play.
  EXPECT_GT(DataUtils::GetLevelHighScore(2), 1);

  PanelGameOver* over = GUIMain::Instance()->gameOverPanel;
  h.Click(over->GetButtonAt(0)->node());
  ASSERT_TRUE(BackInTheEditor());
  EXPECT_EQ(PrefStore::Current(), &prefs);
  EXPECT_FALSE(TestPlay::Active());
  editor = LevelEditor::Instance();
  EXPECT_EQ(editor->levelNumber, 2);
  EXPECT_EQ(editor->inStar3->text, "3");
  // The one difference allowed: Play noted level 2 as the level to test. Every other key must have
  // its old value, and no new key may appear.
  before[DataUtils::TestLevel] = 2;
  EXPECT_EQ(prefs.All(), before);
}

TEST_F(EditorTestPlay, ANormalGameReadsLevelNotTest) {
  SetLevel(1, LevelText(3, 3));
  SetLevel(2, LevelText(4, 4));
  // The two keys name different levels, so the level loaded tells which was read. A test level
  // left in the preferences must not turn a game started without the editor into a test play.
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  h.prefs().SetInt(DataUtils::TestLevel, 2);
  h.engine().LoadSceneNow("Game");
  h.Frame();
  ASSERT_NE(GameManager::Instance(), nullptr);
  EXPECT_EQ(GameManager::Instance()->CurrentLevel(), 1);
  EXPECT_FALSE(TestPlay::Active());
  EXPECT_EQ(PrefStore::Current(), &h.prefs());
}

// An author builds a small level by taps and typing, saves it, test-plays it with the
// built-in player and comes back to it.
TEST_F(EditorTestPlay, BuildSaveTestPlayAndComeBack) {
  Open();  // no levels yet: a new level 1
  ASSERT_EQ(editor->levelNumber, 1);
  // Q sets the columns and R the rows, so this is a grid 2 rows high and 3 wide.
  TypeInto(editor->inQ, "3");
  TypeInto(editor->inR, "2");
  ASSERT_EQ(editor->COL, 3);
  ASSERT_EQ(editor->ROW, 2);
  Pick("Empty");
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) TapCell(r, c);
  Pick("1");
  TapCell(0, 0);
  Pick("Lock");
  TapCell(1, 2);
  // The star scores in one go: Tab moves on to the next input.
  TypeInto(editor->inStar1, "5");
  h.Click(editor->inStar1->node());
  // The empty entry types nothing and tabs on from the first score, leaving its 5. Then 10 and 20
  // go into the second and third, and the last Tab lands on the random minimum.
  for (const char* typed : {"", "10", "20"}) {
    if (*typed) {
      h.Type(typed);
      h.Frame();
    }
    h.KeyPress(Key::Tab);
    h.Frame();
  }
  EXPECT_TRUE(editor->inMinRandom->focused);
  // Ends the edit of the focused input first, so that the S below is a shortcut and not text typed
  // into it.
  h.KeyPress(Key::Return);
  h.Frame();
  h.KeyPress(Key::S, true);
  h.Frame();
  ASSERT_TRUE(h.ShowsText("Saved level 1 to Levels/1")) << editor->Status();
  // Cells go row by row: the 1 at (0, 0) comes first and the lock, -2, at (1, 2) is entry 1 * 3 +
  // 2 = 5, the last.
  EXPECT_EQ(*h.memoryResources().LoadText("Levels/1"), "2 3\n5 10 20\n2 8\n1 0 0 0 0 -2 ");
  std::vector<int> built = Codes();

  Press("Play");
  PlayToTheEnd();
  EXPECT_EQ(GameManager::Instance()->CurrentLevel(), 1);
  h.Click(GUIMain::Instance()->gameOverPanel->GetButtonAt(0)->node());
  ASSERT_TRUE(BackInTheEditor());
  editor = LevelEditor::Instance();
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_EQ(Codes(), built);
  EXPECT_FALSE(Find("EditorTopBar/Unsaved")->ActiveSelf());
  // The palette and the history are as they were: the lock is still picked, and undo takes
  // back the lock painted before the test play.
  EXPECT_EQ(editor->blockType, LOCK);
  EXPECT_TRUE(Find("EditorPanel/Palette/Lock")->GetComponent<Toggle>()->isOn);
  ASSERT_TRUE(editor->Undo());
  // Empty and not NONE: the cell was painted empty before the lock, and undo goes back a single
  // step.
  EXPECT_EQ(editor->CodeAt(1, 2), EMPTY);
  // This test stores no progress beforehand, so a key found here could only have leaked from the
  // test play.
  EXPECT_FALSE(h.prefs().HasKey(LevelMap::StarsKey(1)));
  EXPECT_FALSE(h.prefs().HasKey(DataUtils::PassTurn));
  EXPECT_FALSE(h.prefs().HasKey(DataUtils::LevelScoreKey(1)));
}

TEST_F(EditorTestPlay, TheMapButtonsOfTheGameLeadBackToTheEditor) {
  SetLevel(1, LevelText(4, 4));
  Open();
  Press("Play");
  ASSERT_TRUE(
      h.RunUntil([] { return GameManager::Instance() && GameManager::Instance()->Ready(); }));
  h.Click(GUIIngame::Instance()->btLevels->node());
  // Press finds its button by path in the scene now loaded, so Play can be pressed again without
  // fetching the editor.
  ASSERT_TRUE(BackInTheEditor());

  // Through the pause panel's map button.
  Press("Play");
  ASSERT_TRUE(
      h.RunUntil([] { return GameManager::Instance() && GameManager::Instance()->Ready(); }));
  h.Click(GUIIngame::Instance()->btPause->node());
  PanelOptions* options = GUIMain::Instance()->optionsPanel;
  // The panel must be open and at rest before its button is clicked.
  ASSERT_TRUE(h.RunUntil(
      [options] { return options->background->ActiveInHierarchy() && !options->Animating(); }));
  h.Click(options->GetButtonAt(3)->node());
  ASSERT_TRUE(BackInTheEditor());
  EXPECT_EQ(LevelEditor::Instance()->levelNumber, 1);

  // Afterwards the map buttons of a normal game lead to the map again.
  EXPECT_EQ(TestPlay::ExitScene("Levels"), "Levels");
}

// ---- The banner of the game scene ----------------------------------------------------------

// How a test play goes back to the editor.
enum class Route { HudMapButton, PausePanelMapButton, ResultMapButton };

// Adds sandbox ad networks to the test play fixture and runs once for each Route.
class EditorTestPlayWithAds : public EditorTestPlay, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    Zorvek::SandboxSettings s;
    s.lockstep = true;
    s.autoClose = true;
    ads = std::make_unique<Zorvek::SandboxAdNetworks>(s);
    // The networks go in before the ads objects are built, and before a test opens the editor.
    ads->Install();
    BuildAdsObjects();
  }
  std::unique_ptr<Zorvek::SandboxAdNetworks> ads;
};

// The game shows its banner over the bottom of the screen, where the editor has its inputs:
// whichever way the game scene is left, the banner goes with it.
TEST_P(EditorTestPlayWithAds, LeavingTheGameHidesItsBanner) {
  SetLevel(1, LevelText(3, 3));
  Open();
  ASSERT_TRUE(h.RunUntil([] { return Zorvek::Ads::Instance()->BannerAdLoaded(); }, 120));
  // A banner that has loaded must still stay hidden while the editor is open.
  EXPECT_EQ(ads->BannersShown(), 0);
  Press("Play");
  ASSERT_TRUE(
      h.RunUntil([] { return GameManager::Instance() && GameManager::Instance()->Ready(); }));
  // Without seeing the banner up first, the count of 0 at the end would prove nothing.
  ASSERT_TRUE(h.RunUntil([this] { return ads->BannersShown() == 1; }, 120));
  switch (GetParam()) {
    case Route::HudMapButton: h.Click(GUIIngame::Instance()->btLevels->node()); break;
    case Route::PausePanelMapButton: {
      h.Click(GUIIngame::Instance()->btPause->node());
      PanelOptions* options = GUIMain::Instance()->optionsPanel;
      ASSERT_TRUE(h.RunUntil(
          [options] { return options->background->ActiveInHierarchy() && !options->Animating(); }));
      h.Click(options->GetButtonAt(3)->node());
      break;
    }
    case Route::ResultMapButton:
      PlayToTheEnd();
      // The player can be finished before the result is on screen, so the click waits for it.
      ASSERT_TRUE(h.RunUntil([] { return GameManager::Instance()->ResultShown(); }, 600));
      h.Click(GUIMain::Instance()->gameOverPanel->GetButtonAt(0)->node());
      break;
  }
  ASSERT_TRUE(BackInTheEditor());
  // Two more frames, so that a banner shown again just after the scene change would be caught.
  h.Frames(2);
  EXPECT_EQ(ads->BannersShown(), 0);
  EXPECT_FALSE(Zorvek::Ads::Instance()->BannerShowing());
  // The inputs at the bottom take taps again.
  editor = LevelEditor::Instance();
  h.Click(editor->inR->node());
  EXPECT_TRUE(editor->inR->focused);
}

// The names are indexed by the enum's value, so they must keep the order of Route:
// PausePanelMapButton is 1 and takes the second name. A new route needs an entry here and in the
// list below. Test names must be unique and hold no spaces.
std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
  const char* names[] = {"HudMapButton", "PausePanelMapButton", "ResultMapButton"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Routes, EditorTestPlayWithAds,
                         ::testing::Values(Route::HudMapButton, Route::PausePanelMapButton,
                                           Route::ResultMapButton),
                         RouteName);

}  // namespace
