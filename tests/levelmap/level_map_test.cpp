#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "ads/my_ads.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "levelmap/level_map_manager.h"
#include "levelmap/map_levels_helper.h"
#include "levelmap/map_path_manager.h"
#include "platform/levelmap.h"
#include "progress/data_utils.h"
#include "progress/test_play.h"
#include "progress/texts.h"
#include "scenes/game_scene.h"
#include "scenes/launcher_scene.h"
#include "scenes/levels_scene.h"
#include "scenes/scenes.h"
#include "scenes/ui_menu.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"
#include "ui/gui_main.h"
#include "ui/loading_win.h"

namespace {

// A small board, all cells empty.
constexpr const char* LevelMapTest_kText = "3 3\n100 200 300\n2 8\n0 0 0 0 0 0 0 0 0";

// The warnings that start with `start`.
int Warnings(const Headless& h, const std::string& start) {
  int n = 0;
  for (const auto& e : h.log.entries)
    n += e.level == LogLevel::Warning && e.message.rfind(start, 0) == 0;
  return n;
}

using Result = Zorvek::Ads::RewardAdsResult;
using Network = Zorvek::Ads::RewardAdsType;

// An ads facade that always has a video and reports results when the test says so.
class FakeAds : public Zorvek::Ads {
 public:
  bool CanShowRewardAds() override { return true; }
  // Just counted: the result comes when a test calls Report, so tests decide how long a video
  // lasts.
  void ShowRewardedAds() override { ++shown; }
  void Report(Result r) { ReportRewardAds(r, Network::Admob); }
  int shown = 0;
};

// Both kinds of call go into one list, which lets a test compare their order and not just their
// number.
class FakePacing : public Zorvek::MyAds {
 public:
  void ShowAds() override { calls.push_back("ShowAds"); }
  void ShowBanner(bool show) override { calls.push_back(show ? "Banner on" : "Banner off"); }
  std::vector<std::string> calls;
};

// The panel's stars show their lit state by switching a child node on, unlike the map's buttons,
// which swap the sprite.
bool Lit(Node* star) { return star->Child(0)->ActiveSelf(); }

class LevelMapTest : public ::testing::Test {
 protected:
  LevelMapTest() {
    LoadContent();
    RegisterLevelsScene();
    // A scene that builds nothing, enough for tests to leave the map.
    h.engine().RegisterScene("Game", [] {});
    AddLevels(12);
  }

  static constexpr const char* kLevelText = LevelMapTest_kText;
  void AddLevels(int n) {
    for (int i = 1; i <= n; ++i) h.memoryResources().Set("Levels/" + std::to_string(i), kLevelText);
  }
  void SetStars(int level, int stars) { h.prefs().SetInt(LevelMap::StarsKey(level), stars); }

  // Opens the map scene and sets map and manager anew, as a reload replaces both. Returns null
  // when the map is not laid out within 30 seconds of frames or the loading window is missing or
  // still there 3 seconds later, so callers assert on the result before touching map.
  LevelMapManager* Load() {
    h.engine().LoadSceneNow(kLevelsSceneName);
    h.Frames(3);
    map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
    manager = h.engine().Root()->GetComponentInChildren<LevelMapManager>();
    if (!map || !h.RunUntil([this] { return map->LaidOut(); }, 60 * 30)) return nullptr;
    // The loading window fades away over the map.
    LoadingWin* win = LoadingWin::Instance();
    if (!win || !h.RunUntil([win] { return !win->node()->ActiveSelf(); }, 60 * 3)) return nullptr;
    return manager;
  }
  // A tap on a level button, in the world.
  void Tap(int level) {
    Vec3 at = map->LevelPosition(level);
    h.PressWorld(at);
    h.Frame();
    h.ReleaseWorld(at);
    h.Frame();
  }
  const LevelButtonParts& Parts(int level) { return map->Level(level)->parts; }
  PanelPreplay* Preplay() { return GUIMain::Instance()->preplayPanel; }
  PanelReward* Reward() { return GUIMain::Instance()->rewardPanel; }
  bool PreplayOpen() { return Preplay()->background->ActiveInHierarchy(); }
  // Moves in equal steps, one a frame, from one screen point to another: 600 pixels in 10 steps is
  // 60 a frame. y grows upwards, so a falling y pulls the map down.
  void Drag(Vec2 from, Vec2 to, int steps = 10) {
    h.Press(from);
    h.Frame();
    for (int i = 1; i <= steps; ++i) {
      h.Move(from + (to - from) * (static_cast<float>(i) / steps));
      h.Frame();
    }
    h.Release(to);
    h.Frame();
  }
  Headless h;
  MapLevelsHelper* map = nullptr;
  LevelMapManager* manager = nullptr;
};

TEST_F(LevelMapTest, ButtonsShowTheLockRuleAndTheStoredStars) {
  SetStars(1, 3);
  SetStars(2, 1);
  SetStars(5, 2);  // stored while level 4 is still locked: level 5 stays locked, 6 opens
  ASSERT_NE(Load(), nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->LevelCount(), 12);
  // Level 6 is open too, but the frontier is the first open level without stars.
  EXPECT_EQ(map->Frontier(), 3);

  struct Case {
    int level;
    bool locked;
    int lit;
  };
  // A level is locked when the one before has no stars: 5 is locked by the empty level 4, and its
  // own two stars are not lit; 6 is open because 5 has stars.
  const Case cases[] = {{1, false, 3}, {2, false, 1}, {3, false, 0}, {4, true, 0},
                        {5, true, 0},  {6, false, 0}, {7, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    ASSERT_TRUE(map->Level(c.level)->dressed);
    const LevelButtonParts* b = &Parts(c.level);
    EXPECT_EQ(LevelMap::IsLocked(c.level), c.locked);
    EXPECT_EQ(b->lockMark->ActiveSelf(), c.locked);
    EXPECT_EQ(b->starRow->ActiveSelf(), !c.locked);
    // Three faces: level 6 has no stars but is not the frontier, so it gets the open face.
    EXPECT_EQ(b->face->sprite, c.locked       ? map->faceLocked
                               : c.level == 3 ? map->faceFrontier
                                              : map->faceOpen);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(b->stars[k]->sprite, k < c.lit ? map->starOn : map->starOff) << "star " << k;
    EXPECT_EQ(b->frontierMark->ActiveSelf(), c.level == 3);
  }

  // A completion redraws the buttons: level 3 gets its stars, level 4 opens and leads.
  LevelMap::CompleteLevel(3, 2);
  // Read without running a frame, so the redraw has to happen inside CompleteLevel.
  EXPECT_EQ(Parts(3).stars[1]->sprite, map->starOn);
  EXPECT_EQ(Parts(3).stars[2]->sprite, map->starOff);
  EXPECT_FALSE(Parts(4).lockMark->ActiveSelf());
  EXPECT_EQ(map->Frontier(), 4);
}

// The frontier glow and the standing character breathe in a few steps a second, so that a
// still map repaints on those frames only, and they never stop.
TEST_F(LevelMapTest, TheFrontierGlowAndTheCharacterBreatheInStepsAndNeverStop) {
  ASSERT_NE(Load(), nullptr);
  Node* glow = Parts(map->Frontier()).frontierMark;
  ASSERT_TRUE(glow->ActiveInHierarchy());
  ASSERT_NE(map->character, nullptr);
  ASSERT_TRUE(map->character->ActiveSelf());
  // A walk left over from an earlier play squashes the character on every frame: let it end.
  ASSERT_TRUE(h.RunUntil([this] { return !map->Walking(); }, 60 * 5));
  for (int second = 0; second < 12; ++second) {  // past the breath's period and its wrap
    SCOPED_TRACE("second " + std::to_string(second));
    int glowChanges = 0, characterChanges = 0;
    float minScale = 10, maxScale = 0;
    Vec3 g = glow->localScale, c = map->character->localScale;
    for (int f = 0; f < 60; ++f) {
      h.Frame();
      glowChanges += glow->localScale.x != g.x;
      characterChanges += map->character->localScale.y != c.y;
      g = glow->localScale;
      c = map->character->localScale;
      minScale = std::min(minScale, g.x);
      maxScale = std::max(maxScale, g.x);
    }
    // A smooth animation would change on nearly all of the 60 frames and a stopped one on none; 5
    // to 12 leaves room for steps that fall on either side of the second.
    EXPECT_GE(glowChanges, 5);
    EXPECT_LE(glowChanges, 12);
    EXPECT_GE(characterChanges, 5);
    EXPECT_LE(characterChanges, 12);
    EXPECT_GE(minScale, 0.92f);
    EXPECT_LE(maxScale, 1.08f);
    EXPECT_GT(maxScale - minScale, 0.02f);  // visibly alive
  }
}

// The map reaches the highest numbered level file; a gap in the middle is on the map (as
// missing) and each gap is logged once with its numbers.
TEST(LevelMapCount, GoesOnPastAGapAndTellsOfEachGap) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // under Levels/
    int count;
    std::vector<int> missing;
    std::vector<std::string> says;  // warnings, in order
  };
  const Case cases[] = {
      {"none", {}, 0, {}, {}},
      {"in a row", {"1", "2", "3"}, 3, {}, {}},
      {"one gap", {"1", "2", "4"}, 4, {3},
       {"Level 3 is missing (no file Levels/3): the map shows it as missing, and it can't be "
        "played"}},
      {"a run and a single gap", {"1", "5", "7"}, 7, {2, 3, 4, 6},
       {"Levels 2 to 4 are missing (no files Levels/2 to Levels/4)", "Level 6 is missing"}},
      {"no level 1", {"2"}, 2, {1}, {"Level 1 is missing"}},
      {"other names are no levels", {"1", "2", "3.tmp", "04", "x", "-5", "0"}, 2, {}, {}},
      {"numbers past the last map level", {"1", "100001", "99999999999999999999"}, 1, {},
       {"Level files numbered above 100000 are not on the map"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Headless h;
    for (const std::string& name : c.names) h.memoryResources().Set("Levels/" + name, "x");
    h.memoryResources().Set("Other/9", "x");
    h.memoryResources().Set("Levels/sub/9", "x");
    LevelFiles files = FindLevelFiles();
    EXPECT_EQ(files.count, c.count);
    EXPECT_EQ(files.missing, c.missing);
    EXPECT_EQ(CountLevelFiles(), c.count);
    std::vector<std::string> warnings;
    for (const auto& e : h.log.entries)
      if (e.level == LogLevel::Warning) warnings.push_back(e.message);
    // Each gap once (both calls above logged it).
    ASSERT_EQ(warnings.size(), 2 * c.says.size());
    for (size_t k = 0; k < c.says.size(); ++k)
      EXPECT_EQ(warnings[k].rfind(c.says[k], 0), 0u) << warnings[k];
  }
  // No cap below the map's last level: a large folder is on the map to its last level.
  Headless h;
  for (int n = 1; n <= 600; ++n) h.memoryResources().Set("Levels/" + std::to_string(n), "x");
  EXPECT_EQ(CountLevelFiles(), 600);
}

// A store that can't list a folder is read level by level up to the first one missing.
TEST(LevelMapCount, AStoreThatCanNotListIsReadUpToItsFirstGap) {
  class Unlisted : public ResourceStore {
   public:
    std::optional<std::string> LoadText(std::string_view name) override {
      return texts.count(std::string(name)) ? std::optional<std::string>("x") : std::nullopt;
    }
    std::set<std::string> texts{"Levels/1", "Levels/2", "Levels/4"};
  } store;
  Headless h(1080, 1920, nullptr, &store);
  EXPECT_EQ(CountLevelFiles(), 2);
}

// The same on a folder of files: only regular files count.
TEST(LevelMapCount, AFolderIsListedByItsRegularFiles) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hexfuse_map_count_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Levels" / "6");  // a folder named like a level
  for (const char* name : {"1", "2", "4", "5.tmp"}) std::ofstream(dir / "Levels" / name) << "x";
  FolderResources store(dir);
  Headless h(1080, 1920, nullptr, &store);
  LevelFiles files = FindLevelFiles();
  EXPECT_EQ(files.count, 4);
  EXPECT_EQ(files.missing, std::vector<int>{3});
  fs::remove_all(dir);
}

// A level whose file is damaged, or missing in the middle of the map, shows so on its
// button; a tap says why instead of opening a play that can't load; the lock rule stays.
TEST_F(LevelMapTest, ADamagedOrMissingLevelShowsSoAndKeepsTheLockRule) {
  h.memoryResources().Set("Levels/5", "5 5\nnot a level");
  h.memoryResources().Set("Levels/14", kLevelText);  // level 13 has no file
  for (int level = 1; level <= 4; ++level) SetStars(level, 2);
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  ASSERT_NE(Load(), nullptr);
  ASSERT_EQ(map->LevelCount(), 14);
  EXPECT_EQ(Warnings(h, "Level 13 is missing (no file Levels/13)"), 1);
  EXPECT_EQ(Warnings(h, "Level 5 is damaged (Levels/5: Invalid level file!!!)"), 1);

  struct Look {
    int level;
    bool damaged, locked, frontier = false;
  };
  auto check = [this](const Look& l) {
    SCOPED_TRACE("level " + std::to_string(l.level));
    ASSERT_TRUE(map->Level(l.level)->dressed);
    const LevelButtonParts& b = Parts(l.level);
    EXPECT_EQ(b.damagedMark->ActiveSelf(), l.damaged);
    EXPECT_EQ(b.lockMark->ActiveSelf(), l.locked && !l.damaged);
    EXPECT_EQ(b.frontierMark->ActiveSelf(), l.frontier);
    if (l.damaged) {
      EXPECT_EQ(b.face->sprite, map->faceDamaged);
    }
  };
  // Level 5 is where the player is (it is open), but it can't be played.
  EXPECT_EQ(map->Frontier(), 5);
  EXPECT_EQ(map->CharacterLevel(), 5);
  check({5, true, false});
  EXPECT_FALSE(Parts(5).starRow->ActiveSelf());
  check({6, false, true});
  Tap(5);
  h.Frames(3);
  EXPECT_NE(Parts(5).button->localPosition.x, 0);  // shaking
  EXPECT_EQ(map->lockedHintText->text, "Level 5 is damaged");
  EXPECT_TRUE(map->lockedHint->ActiveSelf());
  h.RunSeconds(2);
  Tap(6);
  EXPECT_EQ(map->lockedHintText->text, "Finish level 5 first");
  h.RunSeconds(2);
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(PreplayOpen());

  // The missing level, far up the map, is found when it comes into view.
  map->SetCameraY(map->LevelPosition(13).y);
  h.Frame();
  check({13, true, true});
  Tap(13);
  EXPECT_EQ(map->lockedHintText->text, "Level 13 is missing");
  h.RunSeconds(2);

  // Stars earned before the file was damaged still show and still open the next level.
  SetStars(5, 3);
  ASSERT_NE(Load(), nullptr);
  check({5, true, false});
  EXPECT_TRUE(Parts(5).starRow->ActiveSelf());
  EXPECT_EQ(map->Frontier(), 6);
  check({6, false, false, true});
  Tap(6);
  h.RunSeconds(2);
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(PreplayOpen());
  LevelMap::UnsubscribeLevelSelected(token);
}

// Levels are read when their buttons are first dressed, not when the map starts: a map of
// thousands of levels reads only the ones near the view.
TEST(LevelMapChecks, LevelsAreReadWhenTheirButtonsAreDressed) {
  class CountingStore : public MemoryResources {
   public:
    std::optional<std::string> LoadText(std::string_view name) override {
      ++reads[std::string(name)];
      return MemoryResources::LoadText(name);
    }
    std::map<std::string, int> reads;
  } store;
  Headless h(1080, 1920, nullptr, &store);
  LoadContent();
  RegisterLevelsScene();
  for (int n = 1; n <= 3000; ++n) store.Set("Levels/" + std::to_string(n), LevelMapTest_kText);
  store.Set("Levels/2500", "damaged");
  h.engine().LoadSceneNow(kLevelsSceneName);
  auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(h.RunUntil([map] { return map->LaidOut(); }, 60 * 30));
  h.Frames(2);
  EXPECT_LT(store.reads.size(), 40u);
  EXPECT_EQ(store.reads.count("Levels/2500"), 0u);
  EXPECT_EQ(Warnings(h, "Level 2500 is damaged"), 0);
  map->SetCameraY(map->LevelPosition(2500).y);
  h.Frame();
  EXPECT_EQ(store.reads["Levels/2500"], 1);
  EXPECT_EQ(Warnings(h, "Level 2500 is damaged"), 1);
  EXPECT_TRUE(map->Level(2500)->Damaged());
  EXPECT_FALSE(map->Level(2499)->Damaged());
  // Once a visit: scrolling away and back reads it no more.
  map->SetCameraY(map->LevelPosition(1).y);
  h.Frame();
  map->SetCameraY(map->LevelPosition(2500).y);
  h.Frame();
  EXPECT_EQ(store.reads["Levels/2500"], 1);
  EXPECT_EQ(Warnings(h, "Level 2500 is damaged"), 1);
}

TEST_F(LevelMapTest, TapOnAnOpenLevelOpensThePreplayPanelAndBlocksTheMap) {
  SetStars(1, 3);
  SetStars(2, 2);
  DataUtils::SetLevelHighScore(2, 540);
  ASSERT_NE(Load(), nullptr);
  h.memoryResources().Set("Levels/2", "3 3\n230 1400 65000\n2 8\n0 0 0 0 0 0 0 0 0\n");
  Tap(2);
  h.RunSeconds(2);
  ASSERT_TRUE(PreplayOpen());
  EXPECT_EQ(Preplay()->level, 2);
  EXPECT_TRUE(h.ShowsText("Level 2"));
  // What each star needs.
  EXPECT_TRUE(h.ShowsText("Stars at 230 \u00b7 1,400 \u00b7 65,000"));
  EXPECT_TRUE(h.ShowsText("Score: 540"));
  EXPECT_TRUE(Lit(Preplay()->stars[0]));
  EXPECT_TRUE(Lit(Preplay()->stars[1]));
  EXPECT_FALSE(Lit(Preplay()->stars[2]));
  EXPECT_FALSE(map->interactable);
  EXPECT_FALSE(map->clickEnabled);

  // While the panel is open the map neither scrolls nor takes picks.
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  float offset = map->CameraY();
  Drag({540, 900}, {540, 300});
  map->SelectLevel(1);
  EXPECT_EQ(map->CameraY(), offset);
  EXPECT_EQ(picks, 0);

  // Closing gives the input back only once the hide has finished.
  Preplay()->Exit();
  h.Frame();
  EXPECT_FALSE(map->interactable);
  h.RunSeconds(3);
  EXPECT_TRUE(map->interactable);
  EXPECT_TRUE(map->clickEnabled);
  // Nothing of the card stays on screen, its star scores neither.
  EXPECT_FALSE(h.ShowsText("Stars at 230 \u00b7 1,400 \u00b7 65,000"));
  EXPECT_FALSE(h.ShowsText("Score: 540"));
  map->SelectLevel(1);
  EXPECT_EQ(picks, 1);
  LevelMap::UnsubscribeLevelSelected(token);
}

TEST_F(LevelMapTest, TapOnALockedLevelShakesItAndSaysWhichLevelOpensIt) {
  SetStars(1, 2);
  ASSERT_NE(Load(), nullptr);
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  Node* button = Parts(4).button;
  Tap(4);
  h.Frames(3);
  EXPECT_NE(button->localPosition.x, 0);  // shaking
  ASSERT_TRUE(map->lockedHint->ActiveSelf());
  EXPECT_EQ(map->lockedHintText->text, "Finish level 3 first");
  EXPECT_GT(map->lockedHint->WorldPosition().y, map->LevelPosition(4).y);
  h.RunSeconds(2);
  // Compared exactly: the shake has to end on the resting position and not just near it.
  EXPECT_EQ(button->localPosition.x, 0);
  EXPECT_FALSE(map->lockedHint->ActiveSelf());
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(PreplayOpen());
  EXPECT_TRUE(map->interactable);
  LevelMap::UnsubscribeLevelSelected(token);
}

TEST_F(LevelMapTest, EscapeGoesBackToTheMenu) {
  // The fixture registers just the map and an empty Game scene, so the scene Escape leads to has
  // to be added.
  RegisterMenuScene();
  ASSERT_NE(Load(), nullptr);
  h.KeyPress(Key::Escape);
  h.Frames(2);
  EXPECT_EQ(h.engine().ActiveScene(), kMenuSceneName);
}

// Leaving the map while it is still being built (the back key, or any other scene change)
// must not leave the loading window over the next scene: nothing could be tapped there.
TEST_F(LevelMapTest, LeavingDuringTheBuildHidesTheLoadingWindow) {
  RegisterMenuScene();
  // Behind the loading window the build takes a slice of steps a frame: 20,000 levels make
  // a few frames of each part (their buttons, then the pages, then the placing); `at` is a
  // frame in the middle of a part, the parts' steps counted as the build counts them.
  AddLevels(20000);
  const int buttons = 20000, pages = 2000 * MapPathManager::kPageSteps;
  auto at = [](int steps) { return 1 + steps / MapPathManager::kSliceSteps; };
  struct Case {
    const char* what;
    int framesBefore;  // frames of the map scene run before the player leaves
    bool escape;       // the back key; otherwise another scene is loaded
  };
  const Case cases[] = {
      {"back at once", 0, true},
      {"back while the buttons are made", at(buttons / 2), true},
      {"back while the pages are copied", at(buttons + pages / 2), true},
      {"back while the levels are placed", at(buttons + pages + 10000), true},
      {"another scene while the levels are placed", at(buttons + pages + 10000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.engine().LoadSceneNow(kLevelsSceneName);
    h.Frames(c.framesBefore);
    auto* builder = h.engine().Root()->GetComponentInChildren<MapPathManager>();
    ASSERT_NE(builder, nullptr);
    ASSERT_FALSE(LevelMap::Instance()->LaidOut());
    LoadingWin* win = LoadingWin::Instance();
    ASSERT_TRUE(win->node()->ActiveSelf());
    if (c.escape)
      h.KeyPress(Key::Escape);
    else
      SceneManager::LoadScene(kMenuSceneName);
    h.Frames(2);
    EXPECT_EQ(h.engine().ActiveScene(), kMenuSceneName);
    EXPECT_TRUE(h.RunUntil([win] { return !win->node()->ActiveSelf(); }, 60 * 3));
    // The menu takes taps: its play button leads to the map again.
    GUIMain* gui = GUIMain::Instance();
    ASSERT_NE(gui, nullptr);
    h.RunSeconds(1);
    h.Click(gui->mainPanel->btPlay->node());
    EXPECT_TRUE(
        h.RunUntil([this] { return h.engine().ActiveScene() == kLevelsSceneName; }, 60 * 5));
  }
}

TEST_F(LevelMapTest, DragScrollsWithoutPickingALevel) {
  AddLevels(30);
  for (int level = 1; level <= 3; ++level) SetStars(level, 1);
  ASSERT_NE(Load(), nullptr);
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  // The camera is clamped to the map, so a value far below it gives the lowest position, read back
  // as bottom.
  map->SetCameraY(-1000);  // level 1 at the bottom
  float bottom = map->CameraY();
  h.Frame();
  // A drag that ends back on the button it started on is still a drag, not a tap.
  Vec2 start = h.WorldToScreen(map->LevelPosition(3));
  h.Press(start);
  h.Frame();
  for (int i = 1; i <= 10; ++i) {
    // Goes down 30 pixels a step to 150 at i = 5, then back to 0 at i = 10, so the release lies on
    // the button again.
    h.Move(start - Vec2{0, 30.0f * (i <= 5 ? i : 10 - i)});
    h.Frame();
  }
  h.Release(start);
  h.RunSeconds(2);
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(PreplayOpen());

  // Pulling the map down brings higher levels into view, and it glides on a little.
  map->SetCameraY(bottom);
  h.Frame();
  float ppu = Camera::Main().PixelsPerUnit();
  Drag(start, start - Vec2{0, 500});
  float released = map->CameraY();
  EXPECT_NEAR(released - bottom, 500 / ppu, 60 / ppu);
  EXPECT_EQ(picks, 0);
  h.RunSeconds(2);
  EXPECT_GT(map->CameraY(), released);
  EXPECT_FALSE(PreplayOpen());
  EXPECT_LE(map->CameraY(), map->ScrollCamera().MaxY());

  // The wheel scrolls too, inside the same box.
  float before = map->CameraY();
  Input::Scroll(1);
  h.Frame();
  // The tolerance is tight, so the glide must have died down in the two seconds before the wheel
  // turned.
  EXPECT_NEAR(map->CameraY(), before + map->wheelStep, 1e-4f);

  // Dragging past the end stops at the end.
  Drag({540, 300}, {540, 1700});
  h.RunSeconds(2);
  // Compared exactly: drag and glide are both clamped at the lowest position.
  EXPECT_EQ(map->CameraY(), bottom);
  EXPECT_EQ(picks, 0);
  LevelMap::UnsubscribeLevelSelected(token);
}

// An open panel holds the map still: the wheel scrolls nothing behind it, wherever the
// pointer is, and scrolls the map again once the panel is closed.
TEST_F(LevelMapTest, TheWheelLeavesTheMapAloneBehindAnOpenPanel) {
  AddLevels(60);
  for (int level = 1; level <= 20; ++level) SetStars(level, 1);
  struct Case {
    const char* panel;
    Vec2 pointer;  // screen pixels
  };
  const Case cases[] = {
      {"reward", {540, 960}},  {"reward", {60, 300}},  {"reward", {1020, 1700}},
      {"preplay", {540, 960}}, {"preplay", {60, 300}}, {"preplay", {1020, 1700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.panel) + " panel, pointer at " + std::to_string(c.pointer.x) +
                 "," + std::to_string(c.pointer.y));
    ASSERT_NE(Load(), nullptr);
    GUIPanel* panel = nullptr;
    if (std::string(c.panel) == "reward") {
      h.Click(manager->btAddPassTurns->node());
      panel = Reward();
    } else {
      Tap(map->Frontier());
      panel = Preplay();
    }
    h.RunSeconds(2);
    ASSERT_TRUE(panel->IsOpen());
    h.Move(c.pointer);
    h.Frame();
    float before = map->CameraY();
    for (float notch : {1.0f, -1.0f, -1.0f}) {
      Input::Scroll(notch);
      h.Frame();
      EXPECT_EQ(map->CameraY(), before);
    }
    // Closed, the panel gives the wheel back.
    if (panel == Reward())
      h.Click(Reward()->btExit->node());
    else
      Preplay()->Exit();
    h.RunSeconds(3);
    ASSERT_FALSE(panel->IsOpen());
    h.Move({540, 960});
    h.Frame();
    before = map->CameraY();
    Input::Scroll(-1);
    h.Frame();
    EXPECT_NEAR(map->CameraY(), before - map->wheelStep, 1e-4f);
  }
}

TEST_F(LevelMapTest, StartsScrolledToTheFrontier) {
  AddLevels(40);
  for (int level = 1; level <= 24; ++level) SetStars(level, 3);
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(map->Frontier(), 25);
  Vec2 at = h.WorldToScreen(map->LevelPosition(25));
  // The stretch between the bottom edge and the top bar, in pixels of a 1920 high screen.
  EXPECT_GT(at.y, 100);
  EXPECT_LT(at.y, 1920 - 300);  // below the top bar
  EXPECT_TRUE(map->Level(25)->node()->ActiveSelf());
  EXPECT_FALSE(map->Level(1)->node()->ActiveSelf());  // far off screen: not drawn
  EXPECT_EQ(map->CharacterLevel(), 25);
  EXPECT_FALSE(map->Walking());
}

// A test play from the editor keeps no progress, so it leaves no walk either: the real map
// does not walk its character onto a level that the player's own progress keeps locked.
TEST_F(LevelMapTest, ATestPlayLeavesNoWalkForTheRealMap) {
  for (int level = 1; level <= 3; ++level) SetStars(level, 2);
  h.prefs().SetInt(DataUtils::TestLevel, 4);
  TestPlay::Request();
  Node* gameScene = Node::Create("TestPlayGame");
  ASSERT_EQ(TestPlay::Begin(gameScene), 4);
  LevelMap::CompleteLevel(4, 2);  // the test play's win, as the game scene reports it
  Destroy(gameScene);
  h.Frame();
  ASSERT_FALSE(TestPlay::Active());
  ASSERT_EQ(PrefStore::Current(), &h.prefs());

  ASSERT_NE(Load(), nullptr);
  EXPECT_TRUE(LevelMap::IsLocked(5));
  EXPECT_FALSE(map->Walking());
  EXPECT_EQ(map->CharacterLevel(), 4);
  h.RunSeconds(3);
  EXPECT_EQ(map->CharacterLevel(), 4);
}

// The walk kept with the progress is shown once, and only onto a level that is open.
TEST_F(LevelMapTest, AStoredWalkIsShownOnceAndOnlyOntoAnOpenLevel) {
  AddLevels(20);
  struct Case {
    const char* what;
    int starred;   // levels 1..starred have stars
    int walkFrom;  // the stored walk (0: none)
    bool walks;
    int standsAt;  // where the character ends
  };
  const Case cases[] = {
      {"a first win of level 3", 3, 3, true, 4},
      {"no walk stored", 3, 0, false, 4},
      {"onto a level still locked", 3, 6, false, 4},
      {"past the last level", 20, 20, false, 20},
      {"not a level", 3, -2, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.prefs().DeleteAll();
    for (int level = 1; level <= c.starred; ++level) SetStars(level, 1);
    if (c.walkFrom != 0) h.prefs().SetInt(LevelMap::WalkKey, c.walkFrom);
    ASSERT_NE(Load(), nullptr);
    EXPECT_FALSE(h.prefs().HasKey(LevelMap::WalkKey));  // taken, whether shown or not
    EXPECT_EQ(map->Walking(), c.walks);
    h.RunSeconds(3);
    EXPECT_EQ(map->CharacterLevel(), c.standsAt);
    if (c.walks) {
      // The walk ended where the win led; the next visit stands there without walking.
      ASSERT_NE(Load(), nullptr);
      EXPECT_FALSE(map->Walking());
      EXPECT_EQ(map->CharacterLevel(), c.standsAt);
    }
  }
}

TEST_F(LevelMapTest, PassTurnCountAndSoundToggleComeFromTheStore) {
  h.prefs().SetInt(DataUtils::Mute, 1);
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(manager->txtPassTurns->text, "5");
  EXPECT_TRUE(manager->btSound->Mute());

  h.prefs().SetInt(DataUtils::PassTurn, 9);
  // A second load replaces the manager, and the member now points to the new one, which reads the
  // 9.
  Load();
  EXPECT_EQ(manager->txtPassTurns->text, "9");
}

TEST_F(LevelMapTest, RewardResultsSetTheTextsAndAlwaysDisableTheWatchButton) {
  struct Case {
    std::vector<Result> results;
    const char* text;
    bool highlight;
    int stored;
  };
  // The count starts at 5 and a reward adds 3, so two rewards give 11. The last result sets the
  // text, except that a skip after a reward keeps the congratulation; a failure replaces it.
  const Case cases[] = {
      {{Result::Rewarded}, Texts::RewardAdsCongrats, true, 8},
      {{Result::Rewarded, Result::Skipped}, Texts::RewardAdsCongrats, true, 8},
      {{Result::Skipped}, Texts::RewardAdsSkipped, false, 5},
      {{Result::Rewarded, Result::Failed}, Texts::RewardAdsFailed, false, 8},
      {{Result::Failed, Result::Skipped}, Texts::RewardAdsSkipped, false, 5},
      {{Result::Rewarded, Result::Rewarded}, Texts::RewardAdsCongrats, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    h.prefs().DeleteAll();
    ASSERT_NE(Load(), nullptr);
    PanelReward* reward = Reward();
    reward->ShowRewardAdsUI(true);
    for (Result r : c.results) {
      // Switched on again before each result, so that each one has to switch it off itself.
      reward->ShowWatchButton(true);
      manager->OnRewardAdsResult(r, Network::Unity);
      EXPECT_FALSE(reward->btWatch->interactable);
      EXPECT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 0.5f);
    }
    EXPECT_EQ(reward->txtInfo->text, c.text);
    EXPECT_EQ(reward->congratsHL->ActiveSelf(), c.highlight);
    // A count that has not changed is shown as 5 but not stored, so the fallback of -1 comes back.
    EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, -1), c.stored == 5 ? -1 : c.stored);
    EXPECT_EQ(manager->txtPassTurns->text, std::to_string(c.stored));
  }
}

TEST_F(LevelMapTest, RewardPanelThroughTheAdsFacade) {
  auto* ads = Node::Create("Ads")->AddComponent<FakeAds>();
  int oldHandlerCalls = 0;
  ads->AddRewardAdsHandler([&oldHandlerCalls](Result, Network) { ++oldHandlerCalls; });
  ASSERT_NE(Load(), nullptr);

  h.Click(manager->btAddPassTurns->node());
  h.RunSeconds(2);
  PanelReward* reward = Reward();
  ASSERT_TRUE(reward->background->ActiveInHierarchy());
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsInfo);
  EXPECT_TRUE(reward->btWatch->interactable);

  h.Click(reward->btWatch->node());
  h.RunSeconds(1);
  EXPECT_EQ(ads->shown, 1);
  EXPECT_TRUE(h.log.Contains("Rewarded"));

  ads->Report(Result::Rewarded);
  EXPECT_EQ(oldHandlerCalls, 0);  // this scene's handler replaced the earlier one
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 8);
  EXPECT_EQ(manager->txtPassTurns->text, "8");
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsCongrats);

  h.Click(reward->btExit->node());
  h.RunSeconds(3);
  EXPECT_FALSE(reward->background->ActiveInHierarchy());

  // A result that arrives after the map scene has gone still pays out, without the scene.
  h.engine().LoadSceneNow("Game");
  h.Frames(2);
  ads->Report(Result::Rewarded);
  // The earlier 8 plus 3: the payout goes to the store and needs no map.
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 11);
  // The panel belongs to the GUI, which stays alive across scenes, so the pointer still holds.
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsCongrats);
}

TEST_F(LevelMapTest, WithoutAdsTheRewardPanelOffersNoVideo) {
  ASSERT_NE(Load(), nullptr);
  h.Click(manager->btAddPassTurns->node());
  h.RunSeconds(2);
  PanelReward* reward = Reward();
  // No ads object is created in this test, and the panel must say there is no video and not offer
  // a button that does nothing.
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsNoVideo);
  EXPECT_FALSE(reward->btWatch->interactable);
  EXPECT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 0.5f);
}

TEST_F(LevelMapTest, SceneStartHidesTheBannerThenAsksForAnInterstitial) {
  // Has to exist before Load, since the scene makes both calls while it starts.
  auto* pacing = Node::Create("MyAds")->AddComponent<FakePacing>();
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(pacing->calls, (std::vector<std::string>{"Banner off", "ShowAds"}));
}

TEST_F(LevelMapTest, LinksAndSoundButtons) {
  ASSERT_NE(Load(), nullptr);
  h.Click(manager->btLike->node());
  h.Click(manager->btRate->node());
  h.RunSeconds(1);
  ASSERT_EQ(h.system.opened.size(), 2u);
  EXPECT_EQ(h.system.opened[0], Zorvek::ZorvikHelper::Instance()->androidLikeUs);
  EXPECT_EQ(h.system.opened[1], Zorvek::ZorvikHelper::Instance()->StorePageAddress());

  h.Click(manager->btSound->node());
  h.RunSeconds(1);
  EXPECT_TRUE(AudioManager::Instance()->IsMute());
  EXPECT_EQ(h.prefs().GetInt(DataUtils::Mute, 0), 1);
}

TEST_F(LevelMapTest, ADisabledControllerStopsListeningToPicks) {
  SetStars(1, 1);
  ASSERT_NE(Load(), nullptr);
  // Switching the node off must drop the controller's subscription, so a pick made on the map no
  // longer opens the panel.
  manager->node()->SetActive(false);
  map->SelectLevel(1);
  h.RunSeconds(2);
  EXPECT_FALSE(PreplayOpen());

  manager->node()->SetActive(true);
  h.Frames(2);
  map->SelectLevel(2);
  h.RunSeconds(2);
  EXPECT_TRUE(PreplayOpen());
  EXPECT_EQ(Preplay()->level, 2);
}

}  // namespace

namespace {

// The whole round: the splash, the menu's play button, the map, a level played in the
// game scene, and back to the map, where the character walks to the level just opened.
TEST(LevelsSceneFlow, LauncherMenuMapGameAndBackToTheNextLevel) {
  // Declared before the Headless that points to it, so it is destroyed after it.
  FolderResources assets(HEXFUSE_SOURCE_ASSETS);
  Headless h(1080, 1920, nullptr, &assets);
  LoadContent();
  RegisterAllScenes();
  std::vector<int> reached;
  int token = LevelMap::SubscribeLevelReached([&reached](int level) { reached.push_back(level); });
  h.engine().LoadSceneNow(kFirstScene);
  EXPECT_EQ(h.engine().ActiveScene(), kLauncherSceneName);
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == kMenuSceneName; }, 60 * 6));
  h.RunSeconds(2);
  GUIMain* gui = GUIMain::Instance();
  ASSERT_NE(gui, nullptr);
  h.Click(gui->mainPanel->btPlay->node());
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == kLevelsSceneName; }, 60 * 5));
  auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  ASSERT_GE(map->LevelCount(), 2);
  EXPECT_TRUE(LevelMap::IsLocked(2));
  EXPECT_EQ(map->CharacterLevel(), 1);
  h.RunSeconds(2);  // the loading window fades

  Vec3 at = map->LevelPosition(1);
  h.PressWorld(at);
  h.Frame();
  h.ReleaseWorld(at);
  h.RunSeconds(2);
  ASSERT_TRUE(gui->preplayPanel->background->ActiveInHierarchy());
  EXPECT_EQ(gui->preplayPanel->level, 1);
  // Button 1 of this panel starts the level: the click stores it as CurrentLevel and leads to the
  // Game scene.
  h.Click(gui->preplayPanel->GetButtonAt(1)->node());
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == "Game"; }, 60 * 10));
  EXPECT_EQ(h.prefs().GetInt(DataUtils::CurrentLevel, 0), 1);
  h.RunSeconds(3);

  // The play ends with two stars, as the game scene reports it, and the map button is used.
  LevelMap::CompleteLevel(1, 2);
  SceneManager::LoadScene(kLevelsSceneName);
  h.Frames(2);
  EXPECT_EQ(GUIMain::Instance(), gui);
  // The first map went with its scene, so the pointer is looked up again; gui was kept and stays
  // valid.
  map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  EXPECT_FALSE(LevelMap::IsLocked(2));
  EXPECT_EQ(map->Frontier(), 2);
  EXPECT_TRUE(map->Walking());
  // The character counts as standing on level 1 until it arrives; the reached callback comes at
  // arrival, not at the start of the walk.
  EXPECT_EQ(map->CharacterLevel(), 1);
  EXPECT_TRUE(reached.empty());
  ASSERT_TRUE(h.RunUntil([&] { return !map->Walking(); }, 60 * 5));
  EXPECT_EQ(reached, std::vector<int>{2});
  EXPECT_EQ(map->CharacterLevel(), 2);
  Vec3 standing = map->character->WorldPosition();
  EXPECT_NEAR(standing.x, map->LevelPosition(2).x + map->characterOffset.x, 1e-3f);
  EXPECT_TRUE(h.log.Contains("2"));  // the builder logs the level reached

  // Coming back again does not walk again; level 2 can be played.
  h.engine().LoadSceneNow(kLevelsSceneName);
  map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  // Level 2 was reached on the last visit, so the character is placed there at once and no second
  // walk starts.
  EXPECT_FALSE(map->Walking());
  EXPECT_EQ(map->CharacterLevel(), 2);
  h.RunSeconds(2);
  at = map->LevelPosition(2);
  h.PressWorld(at);
  h.Frame();
  h.ReleaseWorld(at);
  h.RunSeconds(2);
  EXPECT_TRUE(gui->preplayPanel->background->ActiveInHierarchy());
  EXPECT_EQ(gui->preplayPanel->level, 2);
  LevelMap::UnsubscribeLevelReached(token);
}

}  // namespace
