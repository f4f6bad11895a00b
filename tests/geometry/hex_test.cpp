/*
 * Pins the hex grid arithmetic: cube coordinates, rounding, line drawing, pixel layouts and the
 * conversions to offset, doubled and array coordinates. Most tests compare against values worked
 * out by hand, and the conversions are also run there and back over a block of hexes. Integer and
 * fractional hexes must satisfy q + r + s = 0, the fractional ones after rounding the sum, and
 * results are new hexes that carry no cell pointer. Line drawing and pixel lookup both go through
 * HexRound, so its tie rule decides which hex a point on an edge belongs to.
 */
#include "geometry/hex.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Qrs {
  int q, r, s;
};

// Compares the components one by one, so a failure names the wrong one and prints the whole hex.
void ExpectHex(const Hex& h, Qrs want) {
  EXPECT_EQ(h.q, want.q) << h.ToString();
  EXPECT_EQ(h.r, want.r) << h.ToString();
  EXPECT_EQ(h.s, want.s) << h.ToString();
}

// Any pointer value will do: the geometry never looks through Data.
HexBackBlock* FakeCell() {
  // A static gives the same non-null address on every call, which lets a test compare Data later;
  // the result must not be dereferenced.
  static int cell;
  return reinterpret_cast<HexBackBlock*>(&cell);
}

TEST(HexTest, LengthAndDistance) {
  // Because the components sum to 0, the length is half the sum of their absolute values, here (3
  // + 1 + 2) / 2 = 3, which is also the largest of them.
  EXPECT_EQ(Hex(3, -1, -2).Length(), 3);
  EXPECT_EQ(Hex(0, 0, 0).Length(), 0);
  EXPECT_EQ(Hex(-4, 1, 3).Length(), 4);
  Hex a(3, -7, 4), b(0, 0, 0), c(-2, 5, -3);
  EXPECT_EQ(a.Distance(b), 7);
  // Distance depends only on the difference: a minus c is (5, -12, 7), whose length is 12.
  EXPECT_EQ(a.Distance(c), b.Distance(Hex(5, -12, 7)));
  EXPECT_EQ(a.Distance(c), c.Distance(a));
}

TEST(HexTest, ArithmeticGivesNewHexesWithoutCell) {
  Hex a(1, -3, 2);
  // Set before the operations so that a result copying the pointer along would be noticed.
  a.Data = FakeCell();
  Hex b(3, -7, 4);
  ExpectHex(a.Add(b), {4, -10, 6});
  ExpectHex(a.Subtract(b), {-2, 4, -2});
  ExpectHex(a.Scale(-2), {-2, 6, -4});
  // A left turn maps (q, r, s) to (-s, -q, -r) and a right turn to (-r, -s, -q), so the sum stays
  // 0.
  ExpectHex(a.RotateLeft(), {-2, -1, 3});
  ExpectHex(a.RotateRight(), {3, -2, -1});
  for (const Hex& h : {a.Add(b), a.Subtract(b), a.Scale(2), a.RotateLeft(), a.RotateRight(),
                       a.Neighbor(0), a.DiagonalNeighbor(3)})
    EXPECT_EQ(h.Data, nullptr);
  EXPECT_EQ(a.Data, FakeCell());
  ExpectHex(a, {1, -3, 2});
}

TEST(HexTest, SixRotationsComeBack) {
  Hex start(1, -3, 2);
  Hex left = start, right = start;
  for (int i = 0; i < 6; i++) {
    left = left.RotateLeft();
    right = right.RotateRight();
    // The first five turns must not reach the start, otherwise a rotation that does nothing would
    // pass too.
    if (i < 5) {
      EXPECT_FALSE(left == start) << i;
    }
  }
  EXPECT_EQ(left, start);
  EXPECT_EQ(right, start);
  EXPECT_EQ(start.RotateLeft().RotateRight(), start);
}

TEST(HexTest, NeighboursFollowDirectionOrder) {
  // The order is part of the contract, since callers pass a direction as an index. Entries d and d
  // + 3 are opposites, and diagonal d is the sum of directions d and d + 1, wrapping after 5: (1,
  // 0, -1) + (1, -1, 0) = (2, -1, -1).
  const Qrs directions[6] = {{1, 0, -1}, {1, -1, 0}, {0, -1, 1},
                             {-1, 0, 1}, {-1, 1, 0}, {0, 1, -1}};
  const Qrs diagonals[6] = {{2, -1, -1}, {1, -2, 1},  {-1, -1, 2},
                            {-2, 1, 1},  {-1, 2, -1}, {1, 1, -2}};
  Hex origin(0, 0, 0);
  Hex other(2, -3, 1);
  for (int d = 0; d < 6; d++) {
    SCOPED_TRACE(d);
    ExpectHex(origin.Neighbor(d), directions[d]);
    ExpectHex(origin.DiagonalNeighbor(d), diagonals[d]);
    ExpectHex(Hex::Direction(d), directions[d]);
    EXPECT_EQ(origin.Neighbor(d).Data, nullptr);
    EXPECT_EQ(other.Neighbor(d).Distance(other), 1);
    EXPECT_EQ(other.DiagonalNeighbor(d).Distance(other), 2);
  }
}

TEST(HexTest, DirectionIsTheTableEntryItself) {
  // Addresses are compared, so returning a reference to a copy would fail.
  for (int d = 0; d < 6; d++) EXPECT_EQ(&Hex::Direction(d), &Hex::directions[d]);
}

TEST(HexTest, DirectionOutOfRangeThrows) {
  Hex h(0, 0, 0);
  // Indices do not wrap: 6 is an error and not direction 0 again.
  for (int d : {-1, 6, 100}) {
    SCOPED_TRACE(d);
    EXPECT_THROW(Hex::Direction(d), std::out_of_range);
    EXPECT_THROW(h.Neighbor(d), std::out_of_range);
    EXPECT_THROW(h.DiagonalNeighbor(d), std::out_of_range);
  }
}

// E is named by the caller and F is deduced. An exception of another type is not caught here and
// fails the test through the framework.
template <typename E, typename F>
void ExpectThrowWithMessage(F f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    // The message is a std::string, so this compares the text and not two pointers.
    EXPECT_EQ(e.what(), message);
  }
}

TEST(HexTest, InvalidCoordinatesThrowWithFixedMessages) {
  ExpectThrowWithMessage<std::invalid_argument>([] { Hex(1, 1, 1); }, "q + r + s must be 0");
  ExpectThrowWithMessage<std::invalid_argument>([] { Hex(0, 0, -1); }, "q + r + s must be 0");
  ExpectThrowWithMessage<std::invalid_argument>([] { FractionalHex(1.5, 0, 0); },
                                                "q + r + s must be 0");
  // Cube reports the same kind of mistake with another exception type and another text than the
  // hex classes.
  ExpectThrowWithMessage<std::runtime_error>([] { Cube(1, 1, 1); }, "x+y+z is not equal 0");
}

TEST(HexTest, FractionalSumIsRoundedHalfToEven) {
  // The sum is rounded and then compared with 0: 0.5 goes to the even 0 and passes, 0.6 goes to 1
  // and 1.5 to 2, and both are refused.
  struct Case {
    double q, r, s;
    bool valid;
  } cases[] = {
      {0.5, 0, 0, true},   {-0.5, 0, 0, true}, {0.3, 0.2, -0.4, true}, {1.5, 0, 0, false},
      {-1.5, 0, 0, false}, {2.5, 0, 0, false}, {0.6, 0, 0, false},     {1, -2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q << " " << c.r << " " << c.s);
    if (c.valid) {
      EXPECT_NO_THROW(FractionalHex(c.q, c.r, c.s));
    } else {
      EXPECT_THROW(FractionalHex(c.q, c.r, c.s), std::invalid_argument);
    }
  }
}

TEST(HexTest, RoundHalfToEven) {
  // Ties go to the even neighbour. The two long literals are the doubles next to a tie: adding 0.5
  // to 0.49999999999999994 and taking the floor would give 1, and 2.5000000000000004 must no
  // longer count as a tie.
  struct Case {
    double in, out;
  } cases[] = {{0.5, 0},
               {1.5, 2},
               {2.5, 2},
               {3.5, 4},
               {-0.5, 0},
               {-1.5, -2},
               {-2.5, -2},
               {0.49999999999999994, 0},
               {2.5000000000000004, 3},
               {3.7, 4},
               {-3.7, -4},
               {-3.2, -3},
               {7, 7},
               {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfToEven(c.in), c.out) << c.in;
}

TEST(HexTest, HexRoundTieBreaks) {
  // Each component is rounded, and if the sum is then not 0, the one with the largest error is
  // derived from the other two. For (2.5, -1.5, -1.0) rounding gives (2, -2, -1) with sum -1; q
  // and r are both off by 0.5, and the tie goes to r, which becomes -2 + 1 = -1.
  struct Case {
    double q, r, s;
    Qrs want;
  } cases[] = {
      // q and r tie: r is recomputed.
      {0.5, 0.5, -1.0, {0, 1, -1}},
      // Half to even on both q and r, s exact.
      {1.5, -1.5, 0.0, {2, -2, 0}},
      {2.5, -1.5, -1.0, {2, -1, -1}},
      {-0.5, 1.5, -1.0, {0, 1, -1}},
      // Clear winners.
      {0.9, 0.05, -0.95, {1, 0, -1}},
      {1.4, -0.3, -1.1, {1, 0, -1}},
      {1.6, 0.1, -1.7, {2, 0, -2}},
      {-0.2, 1.45, -1.25, {0, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q << " " << c.r << " " << c.s);
    Hex h = FractionalHex(c.q, c.r, c.s).HexRound();
    ExpectHex(h, c.want);
    EXPECT_EQ(h.Data, nullptr);
  }
}

TEST(HexTest, HexRoundDoesNotDependOnRoundingMode) {
  // The rounding mode outlives the test, so it is saved here and put back after the loop.
  int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    ExpectHex(FractionalHex(0.5, 0.5, -1.0).HexRound(), {0, 1, -1});
    ExpectHex(FractionalHex(1.5, -1.5, 0.0).HexRound(), {2, -2, 0});
    // A function that follows the current mode, such as std::nearbyint, would give -3 here under
    // FE_DOWNWARD.
    EXPECT_EQ(RoundHalfToEven(-2.5), -2);
  }
  std::fesetround(saved);
}

TEST(HexTest, HexLerpMixesComponents) {
  FractionalHex a(0, 0, 0), b(10, -20, 10);
  // Each component is mixed on its own: r is 0 * 0.75 + -20 * 0.25 = -5.
  FractionalHex m = a.HexLerp(b, 0.25);
  EXPECT_DOUBLE_EQ(m.q, 2.5);
  EXPECT_DOUBLE_EQ(m.r, -5);
  EXPECT_DOUBLE_EQ(m.s, 2.5);
}

TEST(HexTest, LinedrawKnownLine) {
  // The distance is 5, so the line has six hexes at steps of one fifth. Step 2 is (0.4, -2, 1.6)
  // and rounds to (0, -2, 2); step 3 is (0.6, -3, 2.4) and rounds to (1, -3, 2).
  std::vector<Hex> line = FractionalHex::HexLinedraw(Hex(0, 0, 0), Hex(1, -5, 4));
  const Qrs want[] = {{0, 0, 0}, {0, -1, 1}, {0, -2, 2}, {1, -3, 2}, {1, -4, 3}, {1, -5, 4}};
  ASSERT_EQ(line.size(), std::size(want));
  for (size_t i = 0; i < line.size(); i++) {
    SCOPED_TRACE(i);
    ExpectHex(line[i], want[i]);
  }
}

// With a distance of 0 there is no step length to divide by, yet the line must still hold its one
// hex.
TEST(HexTest, LinedrawToItselfIsOneHex) {
  std::vector<Hex> line = FractionalHex::HexLinedraw(Hex(2, -1, -1), Hex(2, -1, -1));
  ASSERT_EQ(line.size(), 1u);
  ExpectHex(line[0], {2, -1, -1});
}

TEST(HexTest, LinedrawStepsOneHexAtATime) {
  // The last pair is a diagonal whose midpoint (1, -0.5, -0.5) lies on the edge between two hexes.
  // Either one touches both ends, so the test checks the steps and not the exact path.
  const Qrs ends[][2] = {{{0, 0, 0}, {3, 0, -3}},    {{0, 0, 0}, {-3, 3, 0}},
                         {{-2, 5, -3}, {4, -1, -3}}, {{1, -5, 4}, {0, 0, 0}},
                         {{-4, -2, 6}, {5, 1, -6}},  {{0, 0, 0}, {2, -1, -1}}};
  for (const auto& e : ends) {
    Hex a(e[0].q, e[0].r, e[0].s), b(e[1].q, e[1].r, e[1].s);
    SCOPED_TRACE(a.ToString() + " -> " + b.ToString());
    std::vector<Hex> line = FractionalHex::HexLinedraw(a, b);
    // Both ends count, hence one more hex than the distance. This is an ASSERT because front and
    // back need a line that is not empty.
    ASSERT_EQ(line.size(), static_cast<size_t>(a.Distance(b)) + 1);
    EXPECT_EQ(line.front(), a);
    EXPECT_EQ(line.back(), b);
    for (size_t i = 1; i < line.size(); i++) EXPECT_EQ(line[i].Distance(line[i - 1]), 1) << i;
  }
}

TEST(LayoutTest, FlatBoardLayoutExamples) {
  Layout layout(Layout::flat, Point(0.5, 0.5), Point(0, 0));
  // Flat hexes of size 0.5 put columns 1.5 * 0.5 = 0.75 apart, and one step in q also rises by
  // half a hex height, sqrt(3) * 0.5 / 2 = 0.433.
  Point p = layout.HexToPixel(Hex(1, 0, -1));
  EXPECT_DOUBLE_EQ(p.x, 0.75);
  EXPECT_NEAR(p.y, 0.4330127018922193, 1e-12);
  Point p2 = layout.HexToPixel(Hex(0, 1, -1));
  EXPECT_DOUBLE_EQ(p2.x, 0);
  EXPECT_NEAR(p2.y, 0.8660254037844386, 1e-12);
  ExpectHex(layout.PixelToHex(Point(0.75, 0.4330127)).HexRound(), {1, 0, -1});
}

TEST(LayoutTest, PointyLayoutExample) {
  Layout layout(Layout::pointy, Point(1, 1), Point(0, 0));
  // The axes swap roles against the flat layout: q moves along x by sqrt(3) times the size, while
  // r moves half of that along x and 1.5 sizes along y.
  Point p = layout.HexToPixel(Hex(1, 0, -1));
  EXPECT_NEAR(p.x, 1.7320508075688772, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
  Point p2 = layout.HexToPixel(Hex(0, 1, -1));
  EXPECT_NEAR(p2.x, 0.8660254037844386, 1e-12);
  EXPECT_NEAR(p2.y, 1.5, 1e-12);
}

TEST(LayoutTest, PixelToHexRoundTripsEveryHex) {
  // Unequal sizes and shifted origins are included because swapped axes or a forgotten origin
  // would not show with equal sizes around zero.
  const Layout layouts[] = {Layout(Layout::flat, Point(0.5, 0.5), Point(0, 0)),
                            Layout(Layout::flat, Point(10, 15), Point(35, 71)),
                            Layout(Layout::pointy, Point(1, 1), Point(0, 0)),
                            Layout(Layout::pointy, Point(10, 15), Point(-35, 71))};
  for (const Layout& layout : layouts) {
    for (int q = -5; q <= 5; q++) {
      for (int r = -5; r <= 5; r++) {
        Hex h(q, r, -q - r);
        FractionalHex f = layout.PixelToHex(layout.HexToPixel(h));
        EXPECT_NEAR(f.q, q, 1e-9);
        EXPECT_NEAR(f.r, r, 1e-9);
        EXPECT_EQ(f.HexRound(), h) << h.ToString();
        // A point well inside the hex rounds to it too.
        Point c = layout.HexToPixel(h);
        // Switches between two opposite corners: q & 5 is 0 only for q = 0 and q = 2 in this
        // range, which take corner 4, and the others take corner 1. Nine tenths of the way to a
        // corner is still inside the hex.
        Point corner = layout.HexCornerOffset(q & 5 ? 1 : 4);
        EXPECT_EQ(layout.PixelToHex(Point(c.x + corner.x * 0.9, c.y + corner.y * 0.9)).HexRound(),
                  h);
      }
    }
  }
}

TEST(LayoutTest, CornerOffsets) {
  Layout flat(Layout::flat, Point(1, 1), Point(0, 0));
  Layout pointy(Layout::pointy, Point(1, 1), Point(0, 0));
  // The first corner of a flat hex points along x, while that of a pointy hex is turned by 30
  // degrees, to (sqrt(3) / 2, 0.5).
  Point f0 = flat.HexCornerOffset(0);
  EXPECT_NEAR(f0.x, 1, 1e-12);
  EXPECT_NEAR(f0.y, 0, 1e-12);
  Point p0 = pointy.HexCornerOffset(0);
  EXPECT_NEAR(p0.x, std::sqrt(3.0) / 2, 1e-12);
  EXPECT_NEAR(p0.y, 0.5, 1e-12);
  // Corners step by a sixth of a turn.
  Point f1 = flat.HexCornerOffset(1);
  EXPECT_NEAR(f1.x, 0.5, 1e-12);
  // Only the size of y is checked, which leaves open whether corners run clockwise or not.
  EXPECT_NEAR(std::abs(f1.y), 0.8660254037844386, 1e-12);
}

TEST(LayoutTest, PolygonCornersSurroundTheCentre) {
  Layout layout(Layout::flat, Point(2, 3), Point(5, -1));
  Hex h(2, -1, -1);
  Point c = layout.HexToPixel(h);
  std::vector<Point> corners = layout.PolygonCorners(h);
  // Must stop the test on failure, since the loop indexes six corners.
  ASSERT_EQ(corners.size(), 6u);
  for (int i = 0; i < 6; i++) {
    Point off = layout.HexCornerOffset(i);
    EXPECT_DOUBLE_EQ(corners[i].x, c.x + off.x);
    EXPECT_DOUBLE_EQ(corners[i].y, c.y + off.y);
    // On the ellipse of the hex radius.
    double ex = (corners[i].x - c.x) / 2, ey = (corners[i].y - c.y) / 3;
    EXPECT_NEAR(ex * ex + ey * ey, 1, 1e-12);
  }
}

TEST(OffsetCoordTest, Examples) {
  // An odd column is shifted by half a row, and the offset kind decides which way it rounds: for q
  // = 1 and r = 0, EVEN gives row (1 + 1) / 2 = 1 and ODD gives (1 - 1) / 2 = 0.
  OffsetCoord even = OffsetCoord::QoffsetFromCube(OffsetCoord::EVEN, Hex(1, 0, -1));
  EXPECT_EQ(even.col, 1);
  EXPECT_EQ(even.row, 1);
  OffsetCoord odd = OffsetCoord::QoffsetFromCube(OffsetCoord::ODD, Hex(1, 0, -1));
  EXPECT_EQ(odd.col, 1);
  EXPECT_EQ(odd.row, 0);
  OffsetCoord r = OffsetCoord::RoffsetFromCube(OffsetCoord::EVEN, Hex(0, 1, -1));
  EXPECT_EQ(r.col, 1);
  EXPECT_EQ(r.row, 1);
  // Negative odd coordinates: parity is 1, division truncates.
  OffsetCoord neg = OffsetCoord::QoffsetFromCube(OffsetCoord::ODD, Hex(-3, 2, 1));
  EXPECT_EQ(neg.col, -3);
  // The row is 2 + (-4) / 2 = 0. In C++ -3 % 2 is -1, and using that as the parity would give 2 +
  // (-2) / 2 = 1.
  EXPECT_EQ(neg.row, 2 + (-3 - 1) / 2);
}

// Negative and odd coordinates are in the range because parity and truncating division are where
// the two directions could disagree.
TEST(OffsetCoordTest, OffsetAndDoubledRoundTrip) {
  for (int q = -6; q <= 6; q++) {
    for (int r = -6; r <= 6; r++) {
      Hex h(q, r, -q - r);
      SCOPED_TRACE(h.ToString());
      for (int offset : {OffsetCoord::EVEN, OffsetCoord::ODD}) {
        EXPECT_EQ(OffsetCoord::QoffsetToCube(offset, OffsetCoord::QoffsetFromCube(offset, h)), h);
        EXPECT_EQ(OffsetCoord::RoffsetToCube(offset, OffsetCoord::RoffsetFromCube(offset, h)), h);
      }
      EXPECT_EQ(DoubledCoord::QdoubledFromCube(h).QdoubledToCube(), h);
      EXPECT_EQ(DoubledCoord::RdoubledFromCube(h).RdoubledToCube(), h);
    }
  }
  // Doubling avoids the half-row shift: by columns the row is 2 * r + q = 5, and by rows the
  // column is 2 * q + r = 4.
  DoubledCoord d = DoubledCoord::QdoubledFromCube(Hex(1, 2, -3));
  EXPECT_EQ(d.col, 1);
  EXPECT_EQ(d.row, 5);
  DoubledCoord rd = DoubledCoord::RdoubledFromCube(Hex(1, 2, -3));
  EXPECT_EQ(rd.col, 4);
  EXPECT_EQ(rd.row, 2);
}

// Unlike Hex, whose operations return new values, Cube's Add, Sub and Scale change the object they
// are called on.
TEST(CubeTest, ChangesInPlaceWithoutCheck) {
  Cube c(1, -2, 1);
  c.Add(Cube(2, 0, -2));
  EXPECT_EQ(c.x, 3);
  EXPECT_EQ(c.y, -2);
  EXPECT_EQ(c.z, -1);
  c.Sub(Cube(1, 1, -2));
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.y, -3);
  EXPECT_EQ(c.z, 1);
  c.Scale(-3);
  EXPECT_EQ(c.x, -6);
  EXPECT_EQ(c.y, 9);
  EXPECT_EQ(c.z, -3);
  c.x = 5;  // no check after construction
  // The sum is now 5 + 9 - 3 = 11, and Add still goes through, since only the constructor checks
  // it.
  c.Add(Cube(0, 0, 0));
  EXPECT_EQ(c.x, 5);
}

// The column equals q and the row is r + q / 2, so q = 5 and r = 1 give row 1 + 2 = 3. For q = -1
// the division gives 0 and for q = -3 it gives -1. Both converters must agree on every case.
TEST(HexConverterTest, ArrayMapping) {
  struct Case {
    int q, r, col, row;
  } cases[] = {{3, -1, 3, 0},
               {0, 0, 0, 0},
               {1, 0, 1, 0},
               {2, -1, 2, 0},
               {2, 0, 2, 1},
               {4, -2, 4, 0},
               {5, 1, 5, 3},
               {0, 4, 0, 4},
               // Negative columns: division truncates toward zero.
               {-1, 0, -1, 0},
               {-2, 0, -2, -1},
               {-3, 0, -3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "q " << c.q << " r " << c.r);
    // 99 is in no case, so an output that is never written shows up.
    int col = 99, row = 99;
    HexConverterAOA::HexToArray(c.q, c.r, col, row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
    int q = 99, r = 99;
    HexConverterAOA::ArrayToHex(c.col, c.row, q, r);
    EXPECT_EQ(q, c.q);
    EXPECT_EQ(r, c.r);
    int col2 = 99, row2 = 99, q2 = 99, r2 = 99;
    HexConverter2DA::HexToArray(c.q, c.r, col2, row2);
    HexConverter2DA::ArrayToHex(c.col, c.row, q2, r2);
    EXPECT_EQ(col2, c.col);
    EXPECT_EQ(row2, c.row);
    EXPECT_EQ(q2, c.q);
    EXPECT_EQ(r2, c.r);
  }
}

TEST(HexConverterTest, ArrayRowsLieOnFlatHexRows) {
  Layout layout(Layout::flat, Point(0.5, 0.5), Point(0, 0));
  const double height = 0.8660254037844386;  // one hex height at size 0.5
  auto at = [&](int col, int row) {
    int q = 0, r = 0;
    HexConverterAOA::ArrayToHex(col, row, q, r);
    return layout.HexToPixel(Hex(q, r, -q - r));
  };
  for (int col = 0; col < 6; col++) {
    for (int row = 0; row < 6; row++) {
      SCOPED_TRACE(testing::Message() << "col " << col << " row " << row);
      Point p = at(col, row);
      EXPECT_NEAR(p.x, 0.75 * col, 1e-12);
      // Rows are one hex height apart, and odd columns sit half a height further along y: column
      // 1, row 0 is q = 1, r = 0, at y = 0.433.
      EXPECT_NEAR(p.y, height * row + (col % 2 ? height / 2 : 0), 1e-12);
    }
  }
}

TEST(HexTest, Texts) {
  // The texts are exact, and doubles print in short form: the -2 of a Point has no decimals.
  EXPECT_EQ(Hex(3, -1, -2).ToString(), "Hex: q = 3, r = -1, s = -2");
  EXPECT_EQ(FractionalHex(0.5, -1.25, 0.75).ToString(),
            "FractionalHex: q = 0.5, r = -1.25, s = 0.75");
  EXPECT_EQ(Point(0.75, -2).ToString(), "Point: x = 0.75, y = -2");
  EXPECT_EQ(OffsetCoord(4, -1).ToString(), "OffsetCoord: col = 4, row = -1");
  EXPECT_EQ(DoubledCoord(-3, 7).ToString(), "DoubledCoord: col = -3, row = 7");
}

}  // namespace
