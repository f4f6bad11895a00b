// Hex grid geometry: cube and axial hex coordinates, neighbours in a fixed direction order,
// rounding, line drawing, hex-to-world layout and the board's array mapping.
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

class HexBackBlock;

// A cube coordinate. The hexes a board creates for its grid carry a link to their cell in
// `Data`; every hex made by arithmetic has an empty `Data`.
class Hex {
 public:
  constexpr Hex(int q_, int r_, int s_) : q(q_), r(r_), s(s_) {
    if (q_ + r_ + s_ != 0) throw std::invalid_argument("q + r + s must be 0");
  }

  HexBackBlock* Data = nullptr;
  int q;
  int r;
  int s;

  // Same coordinates; the cell link is not compared.
  constexpr bool operator==(const Hex& other) const {
    return q == other.q && r == other.r && s == other.s;
  }

  Hex Add(const Hex& b) const { return Hex(q + b.q, r + b.r, s + b.s); }
  Hex Subtract(const Hex& b) const { return Hex(q - b.q, r - b.r, s - b.s); }
  Hex Scale(int k) const { return Hex(q * k, r * k, s * k); }
  Hex RotateLeft() const { return Hex(-s, -q, -r); }
  Hex RotateRight() const { return Hex(-r, -s, -q); }

  // The table entry itself. Throws std::out_of_range outside 0 to 5.
  static const Hex& Direction(int direction);
  Hex Neighbor(int direction) const { return Add(Direction(direction)); }
  Hex DiagonalNeighbor(int direction) const;

  int Length() const;
  int Distance(const Hex& b) const { return Subtract(b).Length(); }
  std::string ToString() const;

  static const std::array<Hex, 6> directions;
  static const std::array<Hex, 6> diagonals;
};

inline constexpr std::array<Hex, 6> Hex::directions{Hex(1, 0, -1), Hex(1, -1, 0), Hex(0, -1, 1),
                                                    Hex(-1, 0, 1), Hex(-1, 1, 0), Hex(0, 1, -1)};
inline constexpr std::array<Hex, 6> Hex::diagonals{Hex(2, -1, -1), Hex(1, -2, 1),  Hex(-1, -1, 2),
                                                   Hex(-2, 1, 1),  Hex(-1, 2, -1), Hex(1, 1, -2)};

// Rounds half to even (0.5 -> 0, 1.5 -> 2, -0.5 -> 0, -1.5 -> -2), independent of the
// floating-point rounding mode.
double RoundHalfToEven(double x);

class FractionalHex {
 public:
  // Throws std::invalid_argument unless q + r + s rounds (half to even) to 0.
  FractionalHex(double q_, double r_, double s_);

  double q;
  double r;
  double s;

  Hex HexRound() const;
  FractionalHex HexLerp(const FractionalHex& b, double t) const;
  // The hexes on the line from a to b, both included: a.Distance(b) + 1 entries.
  static std::vector<Hex> HexLinedraw(const Hex& a, const Hex& b);
  std::string ToString() const;
};

struct Point {
  constexpr Point(double x_, double y_) : x(x_), y(y_) {}
  double x;
  double y;
  std::string ToString() const;
};

struct Orientation {
  constexpr Orientation(double f0_, double f1_, double f2_, double f3_, double b0_, double b1_,
                        double b2_, double b3_, double start_angle_)
      : f0(f0_),
        f1(f1_),
        f2(f2_),
        f3(f3_),
        b0(b0_),
        b1(b1_),
        b2(b2_),
        b3(b3_),
        start_angle(start_angle_) {}
  double f0, f1, f2, f3;
  double b0, b1, b2, b3;
  // In sixths of a full turn.
  double start_angle;
};

class Layout {
 public:
  constexpr Layout(const Orientation& orientation_, const Point& size_, const Point& origin_)
      : orientation(orientation_), size(size_), origin(origin_) {}

  Orientation orientation;
  Point size;    // hex radius along x and along y
  Point origin;  // position of hex (0, 0, 0)

  static constexpr Orientation pointy{1.7320508075688772,
                                      0.8660254037844386,
                                      0.0,
                                      1.5,
                                      0.5773502691896257,
                                      -0.3333333333333333,
                                      0.0,
                                      0.6666666666666666,
                                      0.5};
  static constexpr Orientation flat{1.5,
                                    0.0,
                                    0.8660254037844386,
                                    1.7320508075688772,
                                    0.6666666666666666,
                                    0.0,
                                    -0.3333333333333333,
                                    0.5773502691896257,
                                    0.0};

  Point HexToPixel(const Hex& h) const;
  // Not rounded: callers use HexRound on the result.
  FractionalHex PixelToHex(const Point& p) const;
  Point HexCornerOffset(int corner) const;
  std::vector<Point> PolygonCorners(const Hex& h) const;
};

struct OffsetCoord {
  constexpr OffsetCoord(int col_, int row_) : col(col_), row(row_) {}
  int col;
  int row;

  static constexpr int EVEN = 1;
  static constexpr int ODD = -1;

  static OffsetCoord QoffsetFromCube(int offset, const Hex& h);
  static Hex QoffsetToCube(int offset, const OffsetCoord& h);
  static OffsetCoord RoffsetFromCube(int offset, const Hex& h);
  static Hex RoffsetToCube(int offset, const OffsetCoord& h);
  std::string ToString() const;
};

struct DoubledCoord {
  constexpr DoubledCoord(int col_, int row_) : col(col_), row(row_) {}
  int col;
  int row;

  static DoubledCoord QdoubledFromCube(const Hex& h);
  Hex QdoubledToCube() const;
  static DoubledCoord RdoubledFromCube(const Hex& h);
  Hex RdoubledToCube() const;
  std::string ToString() const;
};

struct Cube {
  // Throws std::runtime_error unless x + y + z is 0.
  Cube(int x_, int y_, int z_);
  int x;
  int y;
  int z;
  // These change the value in place and do not check the sum.
  void Add(const Cube& other);
  void Sub(const Cube& other);
  void Scale(int value);
};

class Hexa {};

// Board array positions (column, row) of flat-topped hexes.
class HexConverterAOA {
 public:
  static void HexToArray(int q, int r, int& col, int& row);
  static void ArrayToHex(int col, int row, int& q, int& r);
};

// Same mapping as HexConverterAOA, for the code that works on plain 2D arrays.
class HexConverter2DA {
 public:
  static void HexToArray(int q, int r, int& col, int& row);
  static void ArrayToHex(int col, int row, int& q, int& r);
};
