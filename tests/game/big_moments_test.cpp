// The big moments of a play, seen the way a player sees them: the points of a merge at the top
// of the board stop below the HUD instead of sitting on the score; the 12's blast bursts where
// it stood, jolts the board and counts its points up on the score, all within its wait before
// the next block; a star earned there pops with its sound.
#include <algorithm>
#include <ostream>

#include "effects/fx_manager.h"
#include "game_fixture.h"
#include "platform/pool.h"

namespace {

using State = GameManager::State;

// The score popups on screen (their own labels, not their shadows).
std::vector<WorldText*> ScorePopups() {
  std::vector<WorldText*> out;
  ObjectPool* pool = ObjectPool::Find(FXManager::kPoolName);
  if (!pool) return out;
  std::vector<WorldText*> labels;
  pool->node()->GetComponentsInChildren(labels);
  for (WorldText* t : labels)
    if (t->node()->Parent() == pool->node() && t->text.rfind("+ ", 0) == 0) out.push_back(t);
  return out;
}

struct Screen {
  const char* name;
  int width, height;
  Insets safe;
};
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class PointsUnderHudTest : public GameScene, public ::testing::WithParamInterface<Screen> {};

// A merge in the highest cell that lies clear of the HUD: its points rise, and stop before
// their top reaches the lowest edge of the HUD's top controls (the score, the best score, the
// buttons and the star bar, where they are on this screen).
TEST_P(PointsUnderHudTest, PointsOfAMergeAtTheTopStopBelowTheHud) {
  const Screen& screen = GetParam();
  Camera::Main().pixelWidth = static_cast<float>(screen.width);
  Camera::Main().pixelHeight = static_cast<float>(screen.height);
  Camera::Main().safeArea = screen.safe;
  Build(Board5().Text());
  ASSERT_TRUE(RunUntilBlockWaits());
  GUIIngame* hud = Hud();
  float band = static_cast<float>(screen.height);
  for (const Node* n : {hud->txtScore->node(), hud->txtHighscore->node(), hud->btPause->node(),
                        hud->btLevels->node(), ProgressBar::Instance()->node()}) {
    Rect r = UiScreenRect(n);
    band = std::min(band, r.cy - r.h / 2);
  }
  const Camera& cam = Camera::Main();
  const float popupHalf = 0.25f * cam.PixelsPerUnit();  // the popup's text is 0.5 high
  // The highest cell in the middle column whose points start clear of the band; they would
  // rise 1.5 into it.
  int row = 4;
  while (row > 1 && cam.WorldToScreenPoint(CellPos(row, 2)).y + popupHalf >= band) --row;
  float start = cam.WorldToScreenPoint(CellPos(row, 2)).y;
  ASSERT_LT(start + popupHalf, band);
  ASSERT_GT(start + popupHalf + 1.5f * cam.PixelsPerUnit(), band)
      << "the test needs a rise into the band";
  // A 3 dropped there merges with the 3 below it.
  Vec3 below = CellPos(row - 1, 2);
  board->PlaceHexBlockAt(board->CreateHexBlock(below.x, below.y, 3), At(row - 1, 2), nullptr);
  h.Frames(30);
  Place(3, row, 2);
  float highest = -1;
  bool seen = false;
  for (int i = 0; i < 150; ++i) {
    h.Frame();
    for (WorldText* t : ScorePopups()) {
      seen = true;
      float top = cam.WorldToScreenPoint(t->node()->WorldPosition()).y + popupHalf;
      highest = std::max(highest, top);
      ASSERT_LE(top, band + 0.5f) << "frame " << i << ": \"" << t->text << "\" in the HUD";
    }
  }
  ASSERT_TRUE(seen) << "no points shown";
  EXPECT_GT(highest, start + popupHalf + 0.5f * (band - start - popupHalf)) << "they hardly rose";
  EXPECT_EQ(game->Score(), 4);
}

INSTANTIATE_TEST_SUITE_P(Screens, PointsUnderHudTest,
                         // A 20:9 phone's extra height leaves a 5 by 5 board's top row far
                         // below the HUD; with a deep notch the HUD comes down to it.
                         ::testing::Values(Screen{"Phone540x960", 540, 960, {}},
                                           Screen{"Notched1080x2400", 1080, 2400, {480, 0, 0, 0}},
                                           Screen{"Tablet1536x2048", 1536, 2048, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The blast ------------------------------------------------------------------------------

// An 11 beside the centre; an 11 dropped on the centre makes a 12 there that blasts. Star
// scores around the blast's 3456 points.
Board5 BlastLevel() {
  Board5 level;
  level.Set(kAround[0][0], kAround[0][1], 11).Set(0, 4, 3).Stars("3000 5000 9000");
  return level;
}

size_t BlastPiecesOut() {
  ObjectPool* pool = ObjectPool::Find(FXManager::kPoolName);
  size_t out = 0;
  for (size_t i = 0; pool && i < pool->node()->ChildCount(); ++i) {
    Node* n = pool->node()->Child(i);
    auto* pooled = n->GetComponent<PooledObject>();
    if (n->ActiveSelf() && pooled && pooled->templateName.rfind("blast_", 0) == 0) ++out;
  }
  return out;
}

// Frame by frame from the landing that makes the 12 until the next block waits.
struct BlastFrame {
  double time;       // since the 12 blasted (its points counted)
  bool twelve;       // the 12 still stands on the centre
  size_t pieces;     // the burst's pieces on screen
  float burstReach;  // how far from the centre the farthest of them is
  float shake;       // the board away from where it stands
  int64_t shown;     // the score the HUD shows
  int64_t score;
};

class BlastTest : public GameScene {
 protected:
  std::vector<BlastFrame> PlayBlast() {
    Start(BlastLevel().Text());
    Vec3 home = board->node()->localPosition;
    Vec3 centre = CellPos(kCentre[0], kCentre[1]);
    ObjectPool* pool = ObjectPool::Find(FXManager::kPoolName);
    Place(11, kCentre[0], kCentre[1]);
    std::vector<BlastFrame> frames;
    double blastAt = -1;
    for (int i = 0; i < 300 && !BlockWaits(); ++i) {
      h.Frame();
      if (blastAt < 0 && game->Score() >= 12 + 3456) blastAt = h.engine().time;
      if (blastAt < 0) continue;
      BlastFrame f{};
      f.time = h.engine().time - blastAt;
      HexBlock* b = BlockAt(kCentre[0], kCentre[1]);
      f.twelve = b && b->Value() == 12;
      f.pieces = BlastPiecesOut();
      for (size_t k = 0; k < pool->node()->ChildCount(); ++k) {
        Node* n = pool->node()->Child(k);
        if (!n->ActiveSelf() || !n->GetComponent<SpriteRenderer>()) continue;
        f.burstReach = std::max(f.burstReach, Vec3::Distance(n->WorldPosition(), centre));
      }
      f.shake = Vec3::Distance(board->node()->localPosition, home);
      f.shown = std::stoll(Hud()->txtScore->text);
      f.score = game->Score();
      frames.push_back(f);
    }
    EXPECT_TRUE(BlockWaits());
    return frames;
  }
};

// The 12 vanishes at once (two frames after its points) and the 0.5 s wait before the next
// block stays; within it a burst flies out where it stood and is gone, and the board shakes,
// never more than 0.1 from its place, for about a quarter of a second, ending where it stood.
TEST_F(BlastTest, TwelveBurstsAndShakesTheBoardWithinTheWait) {
  std::vector<BlastFrame> frames = PlayBlast();
  ASSERT_FALSE(frames.empty());
  double gone = -1, burstEnd = -1, shakeEnd = -1, reach = 0, shake = 0;
  for (const BlastFrame& f : frames) {
    if (gone < 0 && !f.twelve) gone = f.time;
    if (f.pieces > 0) burstEnd = f.time;
    if (f.shake > 1e-6f) shakeEnd = f.time;
    reach = std::max<double>(reach, f.burstReach);
    shake = std::max<double>(shake, f.shake);
    if (f.twelve) {
      EXPECT_EQ(f.pieces, 0u) << "a burst before the 12 went";
    }
  }
  EXPECT_NEAR(gone, 2.0 / 60, 1e-3);
  EXPECT_GT(reach, 1.0) << "the burst stays on the cell";
  EXPECT_GT(burstEnd, gone + 0.3);
  EXPECT_LT(burstEnd, gone + 0.5);
  EXPECT_GT(shake, 0.04);
  EXPECT_LE(shake, 0.1 + 1e-6);
  EXPECT_GT(shakeEnd, gone + 0.15);
  EXPECT_LT(shakeEnd, gone + 0.3);
  EXPECT_EQ(frames.back().shake, 0);
  EXPECT_EQ(frames.back().pieces, 0u);
  // The next block spawns after the wait, as before.
  EXPECT_GT(frames.back().time, gone + 0.5);
}

// The blast's 3456 points count up on the score over about 0.6 s, never backwards, and the
// score reads right by the time the next block waits.
TEST_F(BlastTest, BlastPointsCountUpOnTheScore) {
  std::vector<BlastFrame> frames = PlayBlast();
  ASSERT_FALSE(frames.empty());
  const int64_t before = 12, after = 12 + 3456;
  double reached = -1;
  int between = 0;
  int64_t last = before;
  for (const BlastFrame& f : frames) {
    EXPECT_GE(f.shown, last) << "at " << f.time;
    last = f.shown;
    if (f.shown > before && f.shown < after) ++between;
    if (reached < 0 && f.shown == after) reached = f.time;
  }
  EXPECT_GT(between, 20);
  EXPECT_NEAR(reached, 0.6, 2.0 / 60);
  EXPECT_EQ(frames.back().shown, frames.back().score);
  EXPECT_EQ(Hud()->txtScore->text, std::to_string(after));
}

// The blast lifts the score past the first star: that star pops on the bar with the star
// sound, once.
TEST_F(BlastTest, StarEarnedByTheBlastPopsWithItsSound) {
  Start(BlastLevel().Text());
  ProgressBar* bar = ProgressBar::Instance();
  Node* lit = bar->stars[0]->Child(0);
  h.audio.played.clear();
  Place(11, kCentre[0], kCentre[1]);
  float largest = 0;
  ASSERT_TRUE(h.RunUntil(
      [&] {
        if (lit->ActiveSelf()) largest = std::max(largest, lit->localScale.x);
        return BlockWaits();
      },
      300));
  EXPECT_EQ(bar->StarsCount(), 1);
  EXPECT_GT(largest, 1.3f);
  EXPECT_FLOAT_EQ(lit->localScale.x, 1);
  std::vector<std::string> names = h.audio.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "star"), 1);
  // The star sounds with the blast's own sound, as its points come in.
  uint64_t topFrame = 0, starFrame = 1;
  for (const auto& p : h.audio.played) {
    if (p.name == "top") topFrame = p.frame;
    if (p.name == "star") starFrame = p.frame;
  }
  EXPECT_EQ(starFrame, topFrame);
}

}  // namespace
