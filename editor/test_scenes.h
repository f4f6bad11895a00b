// Development scenes for looking at hex grids: "Test" outlines a fixed 4 x 4 flat grid,
// "Test2" a 9 x 9 grid that the space key switches between flat and pointy outlines.
// LineDrawer hands a list of points to the LineRenderer of its node.
#pragma once
#include <vector>

#include "geometry/hex.h"
#include "platform/graphics.h"
#include "platform/node.h"

enum class HexType { Flat, Pointy };

class Test : public Component {
 public:
  float angleCoses[12] = {};
  float angleSines[12] = {};

 protected:
  void Start() override;
  void Update() override;

 private:
  Vec2 FlatHexCorner(Vec2 center, float size, int i) const;
  void DrawFlatHexa(Vec2 center, float size, Color color) const;
};

class Test2 : public Component {
 public:
  static constexpr int Q = 9;
  static constexpr int R = 9;
  static constexpr int Q_2 = Q / 2;
  static constexpr int R_2 = R / 2;

  // R rows of Q columns.
  std::vector<std::vector<Hex>> grid;
  Layout layoutFlat{Layout::flat, Point(0.5, 0.5), Point(0, 0)};
  Layout layoutPointy{Layout::pointy, Point(0.5, 0.5), Point(0, 0)};
  HexType type = HexType::Flat;

 protected:
  void Start() override;
  void Update() override;
};

// Draws its points as a connected line into the line overlay every frame.
class LineRenderer : public Component {
 public:
  Color color = Color::White();
  void SetPositions(const std::vector<Vec3>& points) { positions_ = points; }
  const std::vector<Vec3>& Positions() const { return positions_; }

 protected:
  void Update() override;

 private:
  std::vector<Vec3> positions_;
};

class LineDrawer : public Component {
 public:
  LineRenderer* lr = nullptr;
  std::vector<Vec3> positions;

 protected:
  void Start() override;
};

void BuildTestScene();
void BuildTest2Scene();
// Registers "Test" and "Test2" with the engine.
void RegisterTestScenes();
