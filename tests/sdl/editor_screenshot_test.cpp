// The level editor as the window backend draws it: a level loaded, an entry of the palette
// picked, cells painted and an input being typed into. HEXFUSE_SHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/game_setup.h"
#include "app/level_report.h"
#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_image_file.h"
#include "content/content.h"
#include "editor/level_editor.h"
#include "editor/level_measure_panel.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "scenes/editor_scene.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;

namespace {

// Runs the level editor in the headless window backend, feeds it pointer, key and text events by
// frame number, and then checks colours in the picture that was saved. Each test builds a config
// from the fixture, and its frame callback both sends the events and notes the screen points worth
// checking, since those come from live nodes. After the run the picture is loaded and sampled at
// the noted points. The helpers share one coordinate system, pixels with y counted upwards, for
// input and sampling alike.
struct Rgb {
  int r, g, b;
};

class EditorShot : public ::testing::Test {
 protected:
  // The process id and the test name keep runs side by side out of each other's folder, and
  // leftovers are removed before the level is written.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hexfuse_editor_shot_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "assets" / "Levels");
    // Five rows of five values follow the three header lines, matching the leading "5 5". The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // editor opens it. The measure test repeats this text, and the two must stay equal.
    std::ofstream(dir_ / "assets" / "Levels" / "1")
        << "5 5\n100 200 300\n2 8\n-1 0 0 0 -1 0 -2 3 -2 0 0 5 -3 5 0 0 -2 9 -2 0 -1 0 12 0 -1 ";
  }
  // Pictures are copied out before the folder goes. Only files directly in dir_ are looked at, and
  // the target folder must already exist.
  void TearDown() override {
    if (const char* keep = std::getenv("HEXFUSE_SHOT_DIR"))
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".png")
          fs::copy_file(e.path(), fs::path(keep) / e.path().filename(),
                        fs::copy_options::overwrite_existing);
    fs::remove_all(dir_);
  }

  // The frame count is left to the caller. The picture goes directly into dir_, where TearDown
  // looks for it.
  SdlConfig Config(const std::string& png) {
    SdlConfig c;
    c.headless = true;
    c.width = 540;
    c.height = 960;
    c.screenshot = (dir_ / png).string();
    c.dataDir = (dir_ / "data").string();
    c.assetsDir = (dir_ / "assets").string();
    return c;
  }

  // Image rows count down from the top while y counts up, hence the flip: in a picture 960 high, y
  // = 0 reads row 959. A picture must have been loaded into shot_ first.
  Rgb At(float x, float y) const {
    uint32_t p = shot_.At(static_cast<int>(x), shot_.height - 1 - static_cast<int>(y));
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
  }

  fs::path dir_;
  ImagePixels shot_;
};

// Looks only at the root's direct children for the panel and gives null when there is none, so
// call it once the editor scene is up.
Node* Palette(const std::string& name) {
  Node* root = Engine::Get().Root();
  for (size_t i = 0; i < root->ChildCount(); ++i)
    if (root->Child(i)->name == "EditorPanel") return root->Child(i)->FindChild("Palette/" + name);
  return nullptr;
}

Vec2 Centre(const Node* n) {
  Rect r = UiScreenRect(n);
  return {r.cx, r.cy};
}

// Goes through the main camera, so the result holds for the current window shape and needs a live
// editor.
Vec2 CellOnScreen(int row, int col) {
  Vec2 c = LevelEditor::Instance()->CellCenter(row, col);
  Vec3 s = Camera::Main().WorldToScreenPoint({c.x, c.y, 0});
  return {s.x, s.y};
}

TEST_F(EditorShot, PaletteInUseAndTyping) {
  SdlConfig c = Config("editor_palette.png");
  // The callback never ends the run itself, so this count does; it must reach past the last step,
  // at frame 23.
  c.frames = 24;
  Vec2 lockAt, frameEdge, paintedAt;
  int code = RunSdl(
      c,
      [] {
        LoadContent();
        RegisterAllScenes();
        Engine::Get().LoadSceneNow(kEditorSceneName);
      },
      [&] {
        uint64_t f = Engine::Get().frameCount;
        LevelEditor* editor = LevelEditor::Instance();
        if (!editor) return false;
        // Each event takes effect in the next frame.
        if (f == 2) Input::PointerDown(Centre(Palette("Lock")));
        if (f == 3) Input::PointerUp(Centre(Palette("Lock")));
        if (f == 5) Input::PointerDown(CellOnScreen(2, 2));
        if (f == 6) Input::PointerUp(CellOnScreen(2, 2));
        // This leaves "8" as the picked entry while the lock stays painted on the middle cell, so
        // one picture can show both.
        if (f == 8) Input::PointerDown(Centre(Palette("8")));
        if (f == 9) Input::PointerUp(Centre(Palette("8")));
        if (f == 11) Input::PointerDown(CellOnScreen(0, 0));
        if (f == 12) Input::PointerUp(CellOnScreen(0, 0));
        // The input is clicked before any text is sent to it.
        if (f == 14) Input::PointerDown(Centre(editor->inStar3->node()));
        if (f == 15) Input::PointerUp(Centre(editor->inStar3->node()));
        if (f == 17) Input::TypeText("0");
        if (f == 23) {
          Rect r = UiScreenRect(Palette("8"));
          lockAt = Centre(Palette("Lock"));
          // One pixel above the entry's top edge: with a centre at 100 and a height of 40 that is
          // 121.
          frameEdge = {r.cx, r.cy + r.h / 2 + 1};
          paintedAt = CellOnScreen(2, 2);
        }
        return false;
      });
  ASSERT_EQ(code, 0);
  std::string error;
  ASSERT_TRUE(LoadImagePixels(c.screenshot, shot_, &error)) << error;
  // The picked entry carries the golden frame; the lock is painted on its cell.
  Rgb frame = At(frameEdge.x, frameEdge.y);
  EXPECT_GT(frame.r, 200);
  EXPECT_GT(frame.g, 170);
  // The low blue tells gold from white, which would pass the two checks above.
  EXPECT_LT(frame.b, 150);
  Rgb lock = At(paintedAt.x, paintedAt.y + 3);
  EXPECT_GT(lock.r, 180) << lock.r << "," << lock.g << "," << lock.b;  // the lock's gold
  EXPECT_GT(lock.g, 120);
  (void)lockAt;
}

// Escape with a cell painted and not saved: the card asks over the dimmed editor, at the
// shapes of a phone.
TEST_F(EditorShot, EscapeAsksBeforeLeavingUnsavedChanges) {
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 2400}}) {
    SdlConfig c = Config("editor_leave_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    c.width = w;
    c.height = h;
    c.frames = 14;
    Vec2 cardEdge, dimmed;
    int code = RunSdl(
        c,
        [] {
          LoadContent();
          RegisterAllScenes();
          Engine::Get().LoadSceneNow(kEditorSceneName);
        },
        [&] {
          uint64_t f = Engine::Get().frameCount;
          LevelEditor* editor = LevelEditor::Instance();
          if (!editor) return false;
          if (f == 2) Input::PointerDown(Centre(Palette("Lock")));
          if (f == 3) Input::PointerUp(Centre(Palette("Lock")));
          // The painted cell is the unsaved change that makes Escape ask.
          if (f == 5) Input::PointerDown(CellOnScreen(2, 2));
          if (f == 6) Input::PointerUp(CellOnScreen(2, 2));
          if (f == 8) Input::KeyDown(Key::Escape);
          if (f == 13 && editor->leaveCard) {
            Rect r = UiScreenRect(editor->leaveCard->FindChild("Card"));
            // Just inside the card's left edge: on a card 400 wide, 180 left of the centre and so
            // 20 from the edge.
            cardEdge = {r.cx - r.w * 0.45f, r.cy + r.h * 0.3f};
            Rect palette = UiScreenRect(Palette("None")->Parent());
            // Four pixels below the palette's bottom edge.
            dimmed = {palette.cx, palette.cy - palette.h * 0.5f - 4};
          }
          return false;
        });
    ASSERT_EQ(code, 0);
    std::string error;
    ASSERT_TRUE(LoadImagePixels(c.screenshot, shot_, &error)) << error;
    Rgb card = At(cardEdge.x, cardEdge.y);
    // The sum of three channels is at most 765, so 600 means an average of 200, and the 120 below
    // an average of 40.
    EXPECT_GT(card.r + card.g + card.b, 600) << w << "x" << h;
    Rgb dim = At(dimmed.x, dimmed.y);
    EXPECT_LT(dim.r + dim.g + dim.b, 120) << w << "x" << h;
  }
}

// The Measure button in the program as it runs: the level is played by a copy of the
// program in the background, the frames go on, and the card shows the same numbers as a
// measure of the level in this process.
TEST_F(EditorShot, MeasureShowsTheNumbersOnACard) {
  std::error_code ec;
  // The program is expected in the folder of the running test binary.
  fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path() / "hexfuse";
  if (!fs::exists(program)) GTEST_SKIP() << "no program beside the tests";
  SdlConfig c = Config("editor_measure.png");
  c.frames = 400;
  GameOptions options;
  options.scene = kEditorSceneName;
  options.headless = true;
  options.ads = "off";
  // Must equal the settings given to MeasureLevel below, or the results can't be compared; the 4
  // comes back as the run count.
  options.measure = {4, 2, 2000};
  options.measureProgram = program.string();
  GameSession session(options);
  LevelMeasurement shown;
  bool cardShown = false;
  uint64_t framesWhileRunning = 0;
  Vec2 cardAt;
  int code = RunSdl(
      c, [&] { session.Boot(); },
      [&] {
        uint64_t f = Engine::Get().frameCount;
        LevelEditor* editor = LevelEditor::Instance();
        if (!editor) return false;
        auto* panel = editor->node()->GetComponent<LevelMeasurePanel>();
        Vec2 button = Centre(panel->button->node());
        if (f == 3) Input::PointerDown(button);
        if (f == 4) Input::PointerUp(button);
        if (panel->Running()) {
          ++framesWhileRunning;
          // Gives the background copy time to finish before the 400 frames run out.
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (panel->CardShown()) {
          cardShown = true;
          shown = panel->Shown();
          // A point on the card between its edge and its text.
          Rect r = UiScreenRect(panel->card->FindChild("Dim/Card"));
          cardAt = {r.cx - r.w * 0.45f, r.cy};
        }
        return false;
      });
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(cardShown);
  // More than one frame seen while running shows that measuring doesn't hold up the editor.
  EXPECT_GT(framesWhileRunning, 1u);
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.level, 1);
  EXPECT_EQ(shown.smart.runs, 4);
  EXPECT_EQ(shown.greedy.runs, 4);
  LevelReportRow here = MeasureLevel(
      "5 5\n100 200 300\n2 8\n-1 0 0 0 -1 0 -2 3 -2 0 0 5 -3 5 0 0 -2 9 -2 0 -1 0 12 0 -1 ", 1,
      {4, 2, 2000});
  // Exact equality works only because the same level and settings give the same plays in either
  // process.
  EXPECT_EQ(shown.smart.scoreMedian, here.smart.scoreMedian);
  EXPECT_EQ(shown.smart.placementsP90, here.smart.placementsP90);
  EXPECT_EQ(shown.greedy.scoreMedian, here.greedy.scoreMedian);
  EXPECT_EQ(shown.flags, here.flags);
  std::string error;
  ASSERT_TRUE(LoadImagePixels(c.screenshot, shot_, &error)) << error;
  Rgb card = At(cardAt.x, cardAt.y);
  EXPECT_GT(card.r + card.g + card.b, 600) << card.r << "," << card.g << "," << card.b;
}

}  // namespace
