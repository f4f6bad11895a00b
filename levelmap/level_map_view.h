// The level map's look and touch: numbered level buttons along a zig-zag path on a UI canvas,
// each with its stars and lock, scrolled by dragging; a tap on a level picks it.
#pragma once
#include <array>
#include <functional>
#include <vector>

#include "platform/levelmap.h"
#include "platform/ui.h"

class LevelMapView : public LevelMap {
 public:
  // One level button and its parts.
  struct LevelButton {
    int level = 0;
    Node* slot = nullptr;  // the level's place on the path; parent of the rest
    Node* button = nullptr;
    Image* face = nullptr;
    Text* number = nullptr;
    Node* lockMark = nullptr;
    Node* glow = nullptr;  // shown on the frontier level
    Node* starRow = nullptr;
    std::array<Image*, 3> stars{};
    std::vector<Image*> pathDots;  // the dots from the previous level to this one
  };

  // Layout, in canvas units. The path starts `firstLevelY` above the bottom of the view.
  float levelSpacing = 280;
  float pathAmplitude = 240;
  float firstLevelY = 250;
  float topInset = 250;  // the part of the view covered by the top bar
  float buttonSize = 176;
  // The path dots keep this far from the centres of the previous and of this button.
  float dotGapStart = 150;
  float dotGapEnd = 118;
  float tapSlop = 28;      // a press that moves further than this is a drag, not a tap
  float parallax = 0.45f;  // how fast the decorations follow the scroll
  static constexpr int kMaxLevels = 500;

  // Set by the scene data before Build.
  Node* content = nullptr;  // scrolls; holds the level slots
  Node* decor = nullptr;    // scrolls slower; holds the backdrop hexagons
  // Builds one level's slot under `content` (at its origin; the map places it) and fills
  // in the parts it made. `pathDots` are placed by the map between the two levels.
  std::function<LevelButton(Node* content, int level)> buttonTemplate;
  // The looks of the states.
  SpriteId faceOpen = kNoSprite;
  SpriteId faceFrontier = kNoSprite;
  SpriteId faceLocked = kNoSprite;
  SpriteId starOn = kNoSprite;
  SpriteId starOff = kNoSprite;
  Color numberOpen = Color::White();
  Color numberLocked = Color(1, 1, 1, 0.55f);
  Color pathOpen = Color(1, 1, 1, 0.9f);
  Color pathLocked = Color(1, 1, 1, 0.28f);

  // The number of level files "Levels/1", "Levels/2", ... until one is missing (at most
  // kMaxLevels).
  static int CountLevels();
  // The first open level without stars, or 0 when every level has stars.
  static int FindFrontier(int levelCount);

  // Creates the buttons for `levelCount` levels and scrolls to the frontier. A map that
  // was not built by its scene builds itself for the level files found when it starts.
  void Build(int levelCount);
  bool Built() const { return built_; }
  void Refresh() override;

  int LevelCount() const { return static_cast<int>(buttons_.size()); }
  int Frontier() const { return frontier_; }
  const LevelButton* ButtonOf(int level) const;
  // The content's vertical offset: 0 shows level 1 at the bottom; it goes down as the map
  // scrolls up to higher levels.
  float ScrollOffset() const { return offset_; }
  float MinOffset() const;
  void SetScrollOffset(float offset);
  // Scrolls so that `level` sits in the middle of the visible part (as far as possible).
  void ScrollTo(int level);
  // Where a level's slot sits in the content (canvas units from its bottom centre).
  Vec2 SlotPosition(int level) const { return {SlotX(level), SlotY(level)}; }
  // The level button under a screen point, or 0.
  int LevelAt(Vec2 screen) const;

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  float SlotY(int level) const;
  float SlotX(int level) const;
  float ViewHeight() const;
  float BaseScale(int level) const;
  void StyleButton(LevelButton& b);
  void Cull();
  void Animate();
  void HandlePointer();

  std::vector<LevelButton> buttons_;
  bool built_ = false;
  int frontier_ = 0;
  float offset_ = 0;
  float velocity_ = 0;  // canvas units per second after a fling
  bool tracking_ = false;
  bool dragging_ = false;
  Vec2 pressPos_;
  Vec2 lastPos_;
  int pressedLevel_ = 0;
  float pulse_ = 0;
};
