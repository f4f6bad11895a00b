// The scenes as a window that sleeps while nothing moves sees them (Engine::DueIn): every change
// on screen is announced before the frame that makes it, the menu, the game waiting for a drag
// and the map between the steps of its breathing marks have nothing due, and frames run only
// when something is due still show the map's marks at the same beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "backend/headless/headless.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/levelmap.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "scenes/scenes.h"
#include "ui/button_x.h"

namespace {

constexpr double kStep = 1.0 / 60;

class IdleFrames : public ::testing::Test {
 protected:
  IdleFrames() : levels(HEXFUSE_SOURCE_ASSETS), h(540, 960, nullptr, &levels) {
    LoadContent();
    RegisterAllScenes();
    // A returning player: level 1 done, the drag hint and the first plays' lessons seen.
    h.prefs().SetInt(DataUtils::DragHintShown, 1);
    for (const char* key : {DataUtils::HintTwin, DataUtils::HintChain, DataUtils::HintTwelve,
                            DataUtils::HintPass, DataUtils::HintStars})
      h.prefs().SetInt(key, 1);
    h.prefs().SetInt(LevelMap::StarsKey(1), 3);
  }
  void Load(const char* scene) {
    h.engine().LoadSceneNow(scene);
    h.Frames(600);  // built, faded in, settled
  }
  // Runs `frames` frames of 1/60 s, `input(i)` giving the input of frame i (true when it gave
  // some). A frame without input that the engine said was not due must draw what the one before
  // drew. Returns the number of frames it said were not due.
  int Checked(int frames, const std::function<bool(int)>& input = {}) {
    h.engine().BuildDrawList();
    uint64_t last = h.engine().DrawListHash();
    int idle = 0;
    for (int i = 0; i < frames; ++i) {
      double due = h.engine().DueIn();
      bool gave = input && input(i);
      bool quiet = !gave && due > kStep + 1e-4;
      h.Frame();
      h.engine().BuildDrawList();
      uint64_t hash = h.engine().DrawListHash();
      if (quiet) {
        ++idle;
        EXPECT_EQ(hash, last) << "frame " << i << " changed the picture " << due
                              << " s before it said anything was due";
      }
      last = hash;
    }
    return idle;
  }
  // Runs `seconds` of game time as the window does while nothing moves: each frame as long as
  // nothing is due and a millisecond more (the window wakes a little late rather than early),
  // at least 1/60 s and at most a quarter of a second. `after` runs after each frame. Returns
  // the frames run.
  int Paced(double seconds, const std::function<void()>& after) {
    double end = h.engine().time + seconds;
    int frames = 0;
    while (h.engine().time < end) {
      double due = h.engine().DueIn() + 0.001;
      h.step = static_cast<float>(std::clamp(due, kStep, 0.25));
      h.Frame();
      ++frames;
      after();
    }
    h.step = static_cast<float>(kStep);
    return frames;
  }

  FolderResources levels;
  Headless h;
};

TEST_F(IdleFrames, TheMenuStandsStillAndAClickIsFollowed) {
  Load("Menu");
  EXPECT_EQ(h.engine().DueIn(), Component::kNotDue);
  EXPECT_EQ(Checked(120), 120);
  // Its first button (a click runs the pop, the panels and maybe the next scene).
  std::vector<ButtonX*> buttons;
  h.engine().Root()->GetComponentsInChildren(buttons);
  ASSERT_FALSE(buttons.empty());
  Node* button = buttons[0]->node();
  Checked(300, [&](int i) {
    if (i == 0) h.Click(button);  // a press now and the release in the next frame
    return i <= 1;
  });
}

TEST_F(IdleFrames, TheGameWaitingForADragStandsStillAndADragIsFollowed) {
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  Load("Game");
  GameManager* game = GameManager::Instance();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->SpawnedBlock(), nullptr);
  EXPECT_EQ(Checked(120), 120);
  // The block picked up, carried a little and let go where it can't stay: it flies back.
  Vec3 from = game->SpawnedBlock()->node()->WorldPosition();
  int idle = Checked(240, [&](int i) {
    if (i == 0) h.PressWorld(from);
    if (i > 0 && i <= 10) h.MoveWorld(from + Vec3{0.05f * i, 0.4f * i, 0});
    if (i == 11) h.ReleaseWorld(from + Vec3{0.5f, 4.4f, 0});
    return i <= 11;
  });
  EXPECT_GT(idle, 120);  // still again once the block is back
}

TEST_F(IdleFrames, TheMapIsDueOnlyForItsBreathingMarksAndWhatThePlayerDoes) {
  Load("Levels");
  LevelMap* map = LevelMap::Instance();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->Frontier(), 2);
  // Eight steps a second of the glow and the standing character: the rest of the frames idle.
  EXPECT_EQ(Checked(120), 120 - 16);

  // A locked level tapped: it shakes and the hint shows for a while, then goes.
  Vec3 locked = map->LevelPosition(4);
  Checked(180, [&](int i) {
    if (i == 0) h.PressWorld(locked);
    if (i == 1) h.ReleaseWorld(locked);
    return i <= 1;
  });
  // A drag up the map, let go while moving: it glides to a stop.
  Vec3 at = map->LevelPosition(2);
  Checked(240, [&](int i) {
    if (i == 0) h.PressWorld(at);
    if (i > 0 && i <= 8) h.MoveWorld(at + Vec3{0, -0.4f * i, 0});
    if (i == 9) h.ReleaseWorld(at + Vec3{0, -3.6f, 0});
    return i <= 9;
  });
  EXPECT_EQ(Checked(120), 120 - 16);

  // The camera moved by someone else: the map culls in its next frame.
  map->SetCameraY(map->CameraY() + 3);
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frames(2);  // the one that culls, and the one that gathers what it showed
  EXPECT_GT(h.engine().DueIn(), 0);
}

TEST_F(IdleFrames, FramesRunOnlyWhenDueKeepTheMapsBeat) {
  // The marks' sizes as they change, and when (from the start of the run).
  struct Change {
    float glow, character;
    double at;
  };
  // The same three seconds of a map just built, twice: every frame, then only when due.
  std::vector<Change> runs[2];
  int pacedFrames = 0;
  for (int paced : {0, 1}) {
    Load("Levels");
    LevelMap* map = LevelMap::Instance();
    ASSERT_NE(map, nullptr);
    MapLevel* frontier = map->Level(map->Frontier());
    ASSERT_TRUE(frontier && frontier->parts.frontierMark && map->character);
    Node* glow = frontier->parts.frontierMark;
    Node* character = map->character;
    std::vector<Change>& out = runs[paced];
    double start = h.engine().time;
    auto record = [&] {
      float g = glow->localScale.x, c = character->localScale.y;
      if (out.empty() || out.back().glow != g || out.back().character != c)
        out.push_back({g, c, h.engine().time - start});
    };
    record();
    if (paced) {
      pacedFrames = Paced(3.0, record);
    } else {
      for (int i = 0; i < 180; ++i) {
        h.Frame();
        record();
      }
    }
  }
  // Compared over the first 2.9 s: at the end of the span one run may reach a step the other
  // doesn't.
  for (std::vector<Change>& run : runs)
    std::erase_if(run, [](const Change& c) { return c.at > 2.9; });
  const std::vector<Change>& every = runs[0];
  const std::vector<Change>& due = runs[1];
  EXPECT_GE(every.size(), 1u + 23);  // the start, and eight steps a second
  ASSERT_EQ(due.size(), every.size());
  for (size_t i = 0; i < every.size(); ++i) {
    EXPECT_EQ(due[i].glow, every[i].glow) << i;
    EXPECT_EQ(due[i].character, every[i].character) << i;
    // Where the frames run every 60th of a second a step waits for the next of them.
    EXPECT_NEAR(due[i].at, every[i].at, kStep + 2e-3) << i;
  }
  EXPECT_LE(pacedFrames, 3 * 8 + 1);  // a frame a step
}

}  // namespace
