/*
 * Checks hexagon outlines from the trigonometry up: corner positions and angle tables, then the
 * segments of one outline, then whole scenes that draw grids of them. Scenes run frame by frame in
 * a headless engine, and the drawn segments are read back from Lines::Current(). That list is
 * shared state, so what it holds depends on the frames, draws and clears that ran before. Each
 * outline fills six consecutive segments, which the helpers reduce to a centre and compare, in
 * drawing order, with the centre a Layout computes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "editor/draw_utils.h"
#include "editor/test_scenes.h"
#include "platform/graphics.h"

namespace {

TEST(DrawUtilsTest, CornersOfUnitHexagons) {
  DrawUtils::InitValues();
  struct Case {
    bool pointy;
    int i;
    float x, y;
  };
  // Flat corners lie at 60 * i degrees and pointy ones at 60 * i + 30: flat 1 is (cos 60, sin 60)
  // = (0.5, 0.866), pointy 4 is 270 degrees, so (0, -1).
  const Case cases[] = {
      {false, 0, 1, 0},
      {false, 1, 0.5f, 0.8660254f},
      {false, 3, -1, 0},
      {false, 5, 0.5f, -0.8660254f},
      {true, 0, 0.8660254f, 0.5f},
      {true, 1, 0, 1},
      {true, 4, 0, -1},
      {true, 5, 0.8660254f, -0.5f},
  };
  for (const Case& c : cases) {
    Vec2 p = c.pointy ? DrawUtils::PointyHexCorner({0, 0}, 1, c.i)
                      : DrawUtils::FlatHexCorner({0, 0}, 1, c.i);
    EXPECT_NEAR(p.x, c.x, 1e-6) << (c.pointy ? "pointy " : "flat ") << c.i;
    EXPECT_NEAR(p.y, c.y, 1e-6) << (c.pointy ? "pointy " : "flat ") << c.i;
  }
  // Centre and size apply: corner 0 of a flat hex of size 2 at (1, 1).
  Vec2 p = DrawUtils::FlatHexCorner({1, 1}, 2, 0);
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 1);
  // Single precision, not rounded to zero.
  EXPECT_FLOAT_EQ(DrawUtils::angleCoses[3], -4.371139e-8f);
  // Entry k belongs to k * 30 degrees, so this is sin 180. EXPECT_FLOAT_EQ allows a few units in
  // the last place, so a plain 0 would fail here, though it would pass the 1e-6 tolerance above.
  EXPECT_FLOAT_EQ(DrawUtils::angleSines[6], -8.742278e-8f);
}

TEST(DrawUtilsTest, OutlineIsSixSegmentsClosingFromCornerZeroToFive) {
  Headless h;
  DrawUtils::InitValues();
  DrawUtils::DrawFlatHexa({2, 3}, 0.5f, Color(0, 1, 0, 1));
  auto segs = Lines::Current();
  ASSERT_EQ(segs.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    Vec2 a = DrawUtils::FlatHexCorner({2, 3}, 0.5f, i),
         b = DrawUtils::FlatHexCorner({2, 3}, 0.5f, i + 1);
    EXPECT_EQ(segs[i].a, Vec3(a.x, a.y, 0)) << i;
    EXPECT_EQ(segs[i].b, Vec3(b.x, b.y, 0)) << i;
  }
  Vec2 c0 = DrawUtils::FlatHexCorner({2, 3}, 0.5f, 0),
       c5 = DrawUtils::FlatHexCorner({2, 3}, 0.5f, 5);
  // The last segment runs from corner 0 to corner 5, against the direction of the other five, so
  // the loop above can't cover it.
  EXPECT_EQ(segs[5].a, Vec3(c0.x, c0.y, 0));
  EXPECT_EQ(segs[5].b, Vec3(c5.x, c5.y, 0));
  for (auto& s : segs) EXPECT_EQ(s.color, Color(0, 1, 0, 1));
  // One frame only: the next frame starts without them.
  EXPECT_EQ(h.Draw().size(), 6u);
  h.Frame();
  EXPECT_TRUE(Lines::Current().empty());
}

TEST(TestSceneTest, LogsItsTablesAndOutlinesSixteenRedHexes) {
  Headless h;
  BuildTestScene();
  h.Frame();
  std::vector<std::string> lines;
  for (auto& e : h.log.entries)
    if (e.message.rfind("Cos of ", 0) == 0 || e.message.rfind("Sin of ", 0) == 0)
      lines.push_back(e.message);
  // Twelve angles, 30 degrees apart, give a cosine line and then a sine line each: angle k is at
  // 2k and 2k + 1, so lines[22] is the cosine of 330 degrees.
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "Cos of 0 radian is 1");
  EXPECT_EQ(lines[1], "Sin of 0 radian is 0");
  EXPECT_EQ(lines[6], "Cos of 3 radian is -4.371139e-08");
  EXPECT_EQ(lines[13], "Sin of 6 radian is -8.742278e-08");
  EXPECT_EQ(lines[22], "Cos of 11 radian is 0.8660253");
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(lines[2 * k].rfind("Cos of " + std::to_string(k) + " radian is ", 0), 0u);
    EXPECT_EQ(lines[2 * k + 1].rfind("Sin of " + std::to_string(k) + " radian is ", 0), 0u);
  }

  auto segs = Lines::Current();
  ASSERT_EQ(segs.size(), 16u * 6u);
  for (auto& s : segs) EXPECT_EQ(s.color, Color(1, 0, 0, 1));
  // Row 0, column 1 sits half a row up: its corner 0 is (-0.25 + 0.5, 0.4330127).
  EXPECT_NEAR(segs[6].a.x, 0.25f, 1e-6);
  EXPECT_NEAR(segs[6].a.y, 0.4330127f, 1e-6);
  // Redrawn every frame, logged once.
  h.Draw();
  h.Frame();
  // Still 96 and not 192: the outlines of the earlier frame were not carried over.
  EXPECT_EQ(Lines::Current().size(), 96u);
  EXPECT_EQ(h.log.Count("Cos of 0 radian is 1"), 1);
}

// The centres of the outlines drawn this frame: each corner ends two of the six segments,
// so the mean of all segment ends is the centre.
std::vector<Vec2> OutlineCentres() {
  std::vector<Vec2> out;
  auto& segs = Lines::Current();
  for (size_t i = 0; i + 6 <= segs.size(); i += 6) {
    Vec2 sum;
    // Both ends are summed, so the reversed closing segment does no harm to the mean.
    for (size_t k = 0; k < 6; ++k) sum = sum + segs[i + k].a.xy() + segs[i + k].b.xy();
    out.push_back(sum * (1.f / 12));
  }
  return out;
}

// Walks the grid row by row. The outlines must be drawn in this same order, because the centres
// are compared index by index.
std::vector<Vec2> LayoutCentres(const Test2& t, const Layout& layout) {
  std::vector<Vec2> out;
  for (auto& row : t.grid)
    for (auto& hex : row) {
      Point p = layout.HexToPixel(hex);
      out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    }
  return out;
}

void ExpectSameCentres(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
  // A failed ASSERT leaves only this helper, which keeps the loop from reading past the shorter
  // list; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << i;
  }
}

TEST(Test2SceneTest, OutlinesEightyOneHexesInEitherOrientation) {
  Headless h;
  BuildTest2Scene();
  h.Frame();
  auto* t = h.engine().Root()->GetComponentInChildren<Test2>();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(h.log.Contains("ASdsadsadsa"));
  ASSERT_EQ(t->grid.size(), 9u);
  // Row 4, column 5: q = 5, r = 4 - 5 / 2 = 2.
  EXPECT_EQ(t->grid[4][5], Hex(5, 2, -7));
  // The camera looks at the middle cell (q 4, r 2) in the flat layout, z kept.
  EXPECT_NEAR(Camera::Main().position.x, 3.0f, 1e-5);
  // With size 0.5, x = 0.5 * 1.5 * 4 = 3 and y = 0.5 * sqrt(3) * (4 / 2 + 2) = 3.4641.
  EXPECT_NEAR(Camera::Main().position.y, 3.4641016f, 1e-5);
  EXPECT_EQ(Camera::Main().position.z, -10);

  ASSERT_EQ(Lines::Current().size(), 81u * 6u);
  for (auto& s : Lines::Current()) EXPECT_EQ(s.color, Color(0.5f, 0.5f, 0.5f, 1));
  // Flat outlines: corner 0 lies on the x axis through the centre.
  EXPECT_NEAR(Lines::Current()[0].a.x, 0.5f, 1e-6);
  EXPECT_NEAR(Lines::Current()[0].a.y, 0.0f, 1e-6);
  std::vector<Vec2> flat = OutlineCentres();
  ExpectSameCentres(flat, LayoutCentres(*t, t->layoutFlat));
  // Emptied by hand, so that the counts and indexes below see just the outlines of the next frame.
  Lines::Clear();

  h.KeyPress(Key::Space);
  h.Frame();
  EXPECT_EQ(t->type, HexType::Pointy);
  ASSERT_EQ(Lines::Current().size(), 81u * 6u);
  // Pointy outlines: corner 0 at 30 degrees.
  EXPECT_NEAR(Lines::Current()[0].a.x, 0.4330127f, 1e-6);
  EXPECT_NEAR(Lines::Current()[0].a.y, 0.25f, 1e-6);
  ExpectSameCentres(OutlineCentres(), LayoutCentres(*t, t->layoutPointy));
  Lines::Clear();

  h.Frame();  // no key: stays pointy
  EXPECT_EQ(t->type, HexType::Pointy);
  Lines::Clear();

  h.KeyPress(Key::Space);
  h.Frame();
  EXPECT_EQ(t->type, HexType::Flat);
  // Compared with the centres saved before the first key press: two presses must lead back to the
  // same picture.
  ExpectSameCentres(OutlineCentres(), flat);
}

TEST(LineDrawerTest, HandsItsPointsToTheLineRenderer) {
  Headless h;
  Node* n = Node::Create("line");
  auto* lr = n->AddComponent<LineRenderer>();
  auto* drawer = n->AddComponent<LineDrawer>();
  drawer->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  h.Frame();
  EXPECT_EQ(drawer->lr, lr);
  EXPECT_EQ(lr->Positions(), drawer->positions);
  h.Draw();
  h.Frame();
  // Three points make an open line of two segments; nothing joins the last point to the first.
  ASSERT_EQ(Lines::Current().size(), 2u);
  EXPECT_EQ(Lines::Current()[1].a, Vec3(1, 0, 0));
  EXPECT_EQ(Lines::Current()[1].b, Vec3(1, 1, 0));

  Node::Create("bare")->AddComponent<LineDrawer>();
  h.Frame();
  EXPECT_TRUE(
      h.log.Contains(LogLevel::Warning, "LineDrawer on 'bare' has no LineRenderer to draw with"));
}

}  // namespace
