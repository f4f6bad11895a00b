// The launcher and the level map drawn for real (software rendering): the splash, the
// loading window during a long build, the map at the bottom and scrolled up with its coin
// markers, and the character on its way to a newly opened level. Set HEXFUSE_KEEP_SHOTS to a
// folder to keep the pictures for a look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "content/content.h"
#include "levelmap/map_levels_helper.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/levelmap.h"
#include "platform/prefs.h"
#include "editor/level_editor.h"
#include "editor/level_measure_panel.h"
#include "editor/level_measurer.h"
#include "scenes/editor_scene.h"
#include "scenes/launcher_scene.h"
#include "scenes/levels_scene.h"
#include "scenes/scenes.h"
#include "ui/gui_main.h"
#include "ui/loading_win.h"
#include "ui/panels.h"

namespace fs = std::filesystem;

namespace {

// Channels run from 0 to 255 but are held as ints, so the tests can add and subtract them without
// wrapping.
struct Rgb {
  int r, g, b;
};

class MapScreens : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart. Clearing the folder first drops
  // anything an earlier process with the same id left there.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hexfuse_map_shots_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program headless from `scene` until done() and writes the last frame.
  bool Shot(const std::string& name, const std::string& scene, const std::function<void()>& setup,
            const std::function<bool()>& done, const std::string& assets = HEXFUSE_SOURCE_ASSETS) {
    // Each Shot in one test uses the same data folder, since dir_ changes only in SetUp.
    SdlConfig c;
    c.headless = true;
    c.screenshot = (dir_ / (name + ".png")).string();
    c.dataDir = (dir_ / "data").string();
    c.assetsDir = assets;
    // A limit of 1800 frames, so a done() that never turns true cannot keep the run going for
    // ever.
    c.frames = 60 * 30;
    int code = RunSdl(
        c,
        [&] {
          LoadContent();
          RegisterAllScenes();
          // Setup runs before the scene is loaded, so progress it writes to the preferences is
          // already there when the map is built.
          if (setup) setup();
          Engine::Get().LoadSceneNow(scene);
        },
        done);
    if (code != 0) return false;
    // The folder must already exist: copy_file does not create it, and this overload throws on
    // failure.
    if (const char* keep = std::getenv("HEXFUSE_KEEP_SHOTS"))
      fs::copy_file(c.screenshot, fs::path(keep) / (name + ".png"),
                    fs::copy_options::overwrite_existing);
    // Replaces the pixels of any earlier Shot, so At() reads the latest picture only.
    return LoadImagePixels(c.screenshot, shot_);
  }
  Rgb At(Vec2 screen) const {
    // Screen y counts up from the bottom and image rows count down from the top: in a picture 960
    // high, y = 20 is row 939.
    uint32_t p =
        shot_.At(static_cast<int>(screen.x), shot_.height - 1 - static_cast<int>(screen.y));
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
  }
  // Needs the running scene's camera, so tests call it inside done() and keep the result for after
  // the run.
  static Vec2 ScreenOf(Vec3 world) {
    Vec3 s = Camera::Main().WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // Null while there is no map, or when the current one is of another type.
  static MapLevelsHelper* Map() { return dynamic_cast<MapLevelsHelper*>(LevelMap::Instance()); }
  static bool MapReady(double settle) {
    // Engine time at which the map was first seen laid out. With settle 1.5, a map first seen at
    // 2.0 is ready from 3.5. The value outlives a run, so a poll that finds no laid-out map has to
    // reset it for the next Shot's count.
    static double since = -1;
    MapLevelsHelper* map = Map();
    if (!map || !map->LaidOut()) {
      since = -1;
      return false;
    }
    if (since < 0) since = Engine::Get().time;
    return Engine::Get().time - since >= settle;
  }
  static void Stars(int upTo) {
    // Gives 2, 3, 1, 2, ... stars for levels 1, 2, 3, 4, ...; no level gets 0.
    for (int n = 1; n <= upTo; ++n) PrefStore::Current()->SetInt(LevelMap::StarsKey(n), 1 + n % 3);
  }

  fs::path dir_;
  ImagePixels shot_;
};

TEST_F(MapScreens, SplashShowsTheMakersMark) {
  ASSERT_TRUE(
      Shot("splash", kLauncherSceneName, nullptr, [] { return Engine::Get().time >= 1.0; }));
  Rgb mark = At({270, 480 + 140 * 0.5f});  // the mark's yellow Z, a little above the middle
  Rgb back = At({20, 20});
  // Yellow is strong in red and green and weak in blue, so blue is left out of the comparison.
  EXPECT_GT(mark.r + mark.g, back.r + back.g + 150);
}

TEST_F(MapScreens, LoadingWindowShowsTheBuildOfThousandsOfLevels) {
  fs::path assets = dir_ / "assets";
  fs::create_directories(assets / "Levels");
  std::ifstream in(fs::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / "1");
  std::string level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Enough for a few frames of the build, so that the bar is caught part filled.
  for (int n = 1; n <= 5000; ++n) std::ofstream(assets / "Levels" / std::to_string(n)) << level;
  std::string text;
  float fill = 0;
  ASSERT_TRUE(Shot(
      "loading", kLevelsSceneName, nullptr,
      [&] {
        LoadingWin* win = LoadingWin::Instance();
        if (!win) return false;
        text = win->txtPercent->text;
        fill = win->imgPrecent->fillAmount;
        return fill > 0.3f;
      },
      assets.string()));
  EXPECT_LT(fill, 0.7f);
  EXPECT_NE(text, "0 %");
  // The bar is filled on the left and empty on the right.
  Rgb left = At({270 - 150, 480 - 150 * 0.5f}), right = At({270 + 170, 480 - 150 * 0.5f});
  EXPECT_NE(left.r + left.g + left.b, right.r + right.g + right.b);
}

TEST_F(MapScreens, MapAtTheBottomAndScrolledUpWithCoins) {
  Vec2 one, two;
  ASSERT_TRUE(Shot("map_bottom", kLevelsSceneName, nullptr, [&] {
    if (!MapReady(1.5)) return false;
    one = ScreenOf(Map()->LevelPosition(1));
    two = ScreenOf(Map()->LevelPosition(2));
    return true;
  }));
  // Level 1, the one to play, is orange; level 2 is locked and grey.
  Rgb a = At(one + Vec2{0, -12}), b = At(two + Vec2{0, -12});
  EXPECT_GT(a.r, a.b + 60);
  // Grey has nearly equal channels, while orange has far more red than blue.
  EXPECT_LT(std::abs(b.r - b.b), 40);

  Vec2 coin;
  int frontier = 0;
  ASSERT_TRUE(Shot(
      "map_up", kLevelsSceneName, [] { Stars(14); },
      [&] {
        if (!MapReady(1.5)) return false;
        // The coin lies 0.77 world units right of level 15 and 0.05 below it.
        coin = ScreenOf(Map()->LevelPosition(15) + Vec3{0.98f - 0.21f, -0.05f, 0});
        frontier = Map()->Frontier();
        return true;
      }));
  EXPECT_EQ(frontier, 15);
  Rgb c = At(coin);  // the coin on its plate: gold
  EXPECT_GT(c.r, 180);
  EXPECT_GT(c.g, 120);
  EXPECT_LT(c.b, 120);
}

TEST_F(MapScreens, LockedLevelSaysWhichLevelOpensIt) {
  int step = 0;
  double tappedAt = 0;
  Vec2 bubble;
  ASSERT_TRUE(Shot("locked", kLevelsSceneName, nullptr, [&] {
    if (!MapReady(1.5)) return false;
    Vec2 three = ScreenOf(Map()->LevelPosition(3));
    // Press and release fall in separate polls, so the tap spans two frames. The step counter
    // makes sure each is sent once.
    if (step == 0) Input::PointerDown(three);
    if (step == 1) Input::PointerUp(three);
    if (step == 1) tappedAt = Engine::Get().time;
    ++step;
    // Taken again at each poll, so the sample point matches the bubble's place at the last one.
    bubble = ScreenOf(Map()->lockedHint->WorldPosition());
    // The release poll leaves step at 2, so the earliest end is the poll after it, and then only
    // once 0.4 s have passed since the release.
    return step > 2 && Engine::Get().time - tappedAt >= 0.4;
  }));
  Rgb b = At(bubble + Vec2{-60, -13});  // the dark bubble over the grass, under the text
  EXPECT_LT(b.g, 90);
}

TEST_F(MapScreens, CharacterWalksToTheLevelJustOpened) {
  Vec2 walker;
  bool walking = false;
  ASSERT_TRUE(Shot(
      "walk", kLevelsSceneName,
      [] {
        Stars(13);
        // Levels 1 to 13 are written straight to the preferences; only 14 goes through
        // CompleteLevel, which is what makes 15 newly opened.
        LevelMap::CompleteLevel(14, 3);
      },
      [&] {
        MapLevelsHelper* map = Map();
        // Stops 55 % of the way through the walk, when the character has left level 14 but not
        // arrived. The fallback of 1 is never waited for, because MapReady is false without a map;
        // that also makes the uses of map below valid.
        if (!MapReady(map ? map->walkDelay + map->walkTime * 0.55 : 1)) return false;
        walker = ScreenOf(map->character->WorldPosition());
        walking = map->Walking();
        return true;
      }));
  EXPECT_TRUE(walking);
  Rgb w = At(walker + Vec2{0, 10});
  EXPECT_GT(w.r, 200);
  EXPECT_GT(w.g, 140);
}

// A damaged level in the middle: a grey button with a red badge, and a tap on it says so.
TEST_F(MapScreens, ADamagedLevelShowsItsBadgeAndATapSaysSo) {
  fs::path assets = dir_ / "assets";
  fs::create_directories(assets / "Levels");
  for (int n = 1; n <= 12; ++n)
    fs::copy_file(fs::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / std::to_string(n),
                  assets / "Levels" / std::to_string(n));
  std::ofstream(assets / "Levels" / "5", std::ios::trunc) << "5 5\nnot a level\n";
  int step = 0;
  double tappedAt = 0;
  Vec2 five, badge;
  std::string hint;
  ASSERT_TRUE(Shot(
      "damaged", kLevelsSceneName, [] { Stars(4); },
      [&] {
        if (!MapReady(1.5)) return false;
        MapLevelsHelper* map = Map();
        five = ScreenOf(map->LevelPosition(5));
        badge = ScreenOf(map->Level(5)->parts.damagedMark->WorldPosition());
        if (step == 0) Input::PointerDown(five);
        if (step == 1) Input::PointerUp(five);
        if (step == 1) tappedAt = Engine::Get().time;
        ++step;
        hint = map->lockedHint->ActiveSelf() ? map->lockedHintText->text : "";
        return step > 2 && Engine::Get().time - tappedAt >= 0.4;
      },
      assets.string()));
  EXPECT_EQ(hint, "Level 5 is damaged");
  Rgb face = At(five + Vec2{-14, -12}), red = At(badge + Vec2{-7, -7});
  EXPECT_LT(std::abs(face.r - face.b), 40);  // grey
  EXPECT_GT(red.r, red.g + 80);              // the red badge
}

}  // namespace

namespace {

// The pre-play card of an open level, with what each star needs under the best score.
TEST_F(MapScreens, PreplayCardShowsTheStarScores) {
  int step = 0;
  double tappedAt = 0;
  std::string targets;
  bool shown = false;
  ASSERT_TRUE(Shot("preplay", kLevelsSceneName, [] { Stars(1); }, [&] {
    if (!MapReady(1.5)) return false;
    Vec2 two = ScreenOf(Map()->LevelPosition(2));
    if (step == 0) Input::PointerDown(two);
    if (step == 1) Input::PointerUp(two);
    if (step == 1) tappedAt = Engine::Get().time;
    ++step;
    if (GUIMain* gui = GUIMain::Instance(); gui && gui->preplayPanel->txtTargets) {
      targets = gui->preplayPanel->txtTargets->text;
      shown = gui->preplayPanel->txtTargets->node()->ActiveInHierarchy();
    }
    return step > 2 && Engine::Get().time - tappedAt >= 1.5;
  }));
  std::ifstream in(fs::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / "2");
  std::string size, stars;
  std::getline(in, size);
  std::getline(in, stars);
  std::istringstream s(stars);
  std::string a, b, c;
  s >> a >> b >> c;
  auto grouped = [](std::string v) {
    for (int i = static_cast<int>(v.size()) - 3; i > 0; i -= 3) v.insert(static_cast<size_t>(i), ",");
    return v;
  };
  EXPECT_TRUE(shown);
  EXPECT_EQ(targets, "Stars at " + grouped(a) + " \u00b7 " + grouped(b) + " \u00b7 " + grouped(c));
}

}  // namespace

namespace {

// A measure that is over as soon as it starts, with a row of every player.
class InstantTask : public LevelMeasureTask {
 public:
  bool Poll(LevelMeasurement& out) override {
    out.ok = true;
    out.level = 7;
    out.rows = 4;
    out.cols = 5;
    out.cells = 14;
    out.star1 = 1500;
    out.star2 = 23000;
    out.star3 = 45000;
    out.smart = {64, 9000, 26000, 91000, 120, 178, 340, 0.98, 0.62, 0.22, 7.1, 2.1, 0, 0};
    out.casual.runs = 64;
    out.casual.scoreMedian = 2100;
    out.casual.placementsMedian = 62;
    out.casual.star1 = 0.75;
    out.greedy.runs = 64;
    out.greedy.scoreMedian = 430;
    out.greedy.star1 = 0.06;
    return true;
  }
};
class InstantMeasurer : public LevelMeasurer {
 public:
  std::unique_ptr<LevelMeasureTask> Start(const std::string&, int, std::string&) override {
    return std::make_unique<InstantTask>();
  }
  int Runs() const override { return 64; }
};

// The editor's measure card with the newcomer's line under the strong player's numbers.
TEST_F(MapScreens, MeasureCardShowsEveryPlayer) {
  InstantMeasurer measurer;
  LevelMeasurer::SetCurrent(&measurer);
  int frames = 0;
  bool shown = false;
  ASSERT_TRUE(Shot("measure", kEditorSceneName, nullptr, [&] {
    LevelMeasurePanel* panel = nullptr;
    if (LevelEditor* editor = LevelEditor::Instance())
      panel = editor->node()->GetComponent<LevelMeasurePanel>();
    if (!panel) return false;
    if (++frames == 30) panel->Measure();
    shown = panel->CardShown();
    return frames > 60;
  }));
  LevelMeasurer::SetCurrent(nullptr);
  EXPECT_TRUE(shown);
}

}  // namespace
