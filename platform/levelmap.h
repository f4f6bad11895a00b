// The level-map component: the per-level star record kept in the preference store under
// "Level.{0:000}.StarsCount", the lock rule, completing a level, the map's interactable and
// click switches, its level-selected and level-reached events; and the map itself, in world
// space: level buttons (children of one level parent, in level order) dressed with their
// number, stars and lock when they first come into view, the camera that scrolls inside a
// scroll box by dragging with inertia and by the wheel, taps on levels, and the character
// that walks to a level that a play has just opened.
//
// Only what is near the screen is active: the map keeps the children of its level parent
// (and of any other parent it is told to cull) sorted by height and switches on the ones
// inside the view, so a frame costs the same with a thousand levels as with ten thousand.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/ui.h"

// The parts of one level button, made by the scene's dressing the first time the level is
// on screen; the map styles them by the level's state.
struct LevelButtonParts {
  Node* button = nullptr;  // the round face's node: pops on a tap, shakes when locked
  SpriteRenderer* face = nullptr;
  WorldText* number = nullptr;
  Node* lockMark = nullptr;
  Node* damagedMark = nullptr;   // shown on a level that can't be played (see checkLevel)
  Node* frontierMark = nullptr;  // shown on the level to play next
  Node* starRow = nullptr;
  std::array<SpriteRenderer*, 3> stars{};
  // Dots leading from the previous level to this one; the map places them.
  std::vector<SpriteRenderer*> pathDots;
};

// One level button: a node under the map's level parent.
class MapLevel : public Component {
 public:
  int number = 0;
  bool dressed = false;
  LevelButtonParts parts;
  // Why the level can't be played, as a tap on it says ("" when it can); found by the
  // map's checkLevel when the button is first dressed.
  std::string damage;
  bool Damaged() const { return !damage.empty(); }
};

// The map's camera (the main camera) and the box it scrolls in: the view is kept inside the
// box; a box lower than the view keeps the view on its centre.
class MapCamera {
 public:
  void SetScrollBox(Vec3 center, Vec3 size);
  bool HasScrollBox() const { return hasBox_; }
  Vec3 BoxCenter() const { return center_; }
  Vec3 BoxSize() const { return size_; }
  Camera& camera() const { return Camera::Main(); }
  float HalfHeight() const { return camera().orthographicSize; }
  // The camera heights inside the box.
  float MinY() const;
  float MaxY() const;
  float Clamp(float y) const;

 private:
  bool hasBox_ = false;
  Vec3 center_, size_;
};

class LevelMap : public Component, public SingleInstance<LevelMap> {
 public:
  // ---- The record ---------------------------------------------------------------------
  // "Level.007.StarsCount" for level 7; at least three digits.
  static std::string StarsKey(int level);
  static int GetStars(int level);
  // Level 1 (and anything below 2) is open; level n is locked while level n-1 has no star.
  static bool IsLocked(int level);
  // Stores max(stored, stars) for an open level and 1 <= stars <= 3; a live map refreshes.
  // A first completion that opens the next level makes the next map walk there.
  static void CompleteLevel(int level, int stars);

  // A level entry: its number and its stored stars (0 to 3).
  struct LevelEntry {
    int number = 0;
    int starsCount = 0;
  };
  static LevelEntry GetLevel(int number);
  // The first open level without stars among 1..levelCount, or 0 when all have stars.
  static int FindFrontier(int levelCount);

  // The walk the next map shows: from the level just completed to the one it opened. It is
  // kept with the progress (under WalkKey, the level completed), so a play whose progress is
  // not kept (a test play from the editor) leaves none, and one that is kept still walks
  // after a quit and a new start. The map takes it when it shows, and walks only onto a
  // level that is open.
  static constexpr const char* WalkKey = "LevelMap.WalkFrom";
  struct Walk {
    int from = 0, to = 0;
  };
  static Walk PendingWalk();
  static void ClearPendingWalk();

  // ---- Switches and events ------------------------------------------------------------
  // Whether the map reacts to dragging and taps, and whether taps on levels are taken.
  void SetInteractable(bool on) { interactable = on; }
  void SetClickEnabled(bool on) { clickEnabled = on; }
  bool interactable = true;
  bool clickEnabled = true;

  // Fired with the picked level's number (picks of locked levels are refused).
  static Event<int>& LevelSelected();
  // Fired with a level's number when the character arrives there.
  static Event<int>& LevelReached();
  // A removable handler of the level-selected event: the returned token (never 0) takes it
  // off again. Token handlers run after those added with LevelSelected().Add.
  static int SubscribeLevelSelected(std::function<void(int)> handler);
  static void UnsubscribeLevelSelected(int token);
  // The same for the level-reached event.
  static int SubscribeLevelReached(std::function<void(int)> handler);
  static void UnsubscribeLevelReached(int token);
  // Reports a pick of `level` (the map's taps come here).
  void SelectLevel(int level);

  // ---- Scene data ---------------------------------------------------------------------
  Node* levelParent = nullptr;     // the level buttons, child 0 is level 1
  std::vector<Node*> cullParents;  // more parents whose children are shown only near the view
  std::function<LevelButtonParts(Node* level, int number)> dressLevel;
  // Why a level can't be played (its file is damaged or missing), as a tap on it says; ""
  // when it can. Asked once a visit, when the level's button is first dressed, so a map of
  // thousands of levels reads none of them at its start. A damaged level keeps the lock
  // rule: it shows as damaged, a tap on it says why instead of picking it, and the level
  // after it opens only when it has stars. Empty: every level can be played.
  std::function<std::string(int number)> checkLevel;
  SpriteId faceOpen = kNoSprite, faceFrontier = kNoSprite, faceLocked = kNoSprite;
  SpriteId faceDamaged = kNoSprite;  // kNoSprite: the locked face
  SpriteId starOn = kNoSprite, starOff = kNoSprite;
  Color numberOpen = Color::White();
  Color numberLocked = Color(1, 1, 1, 0.6f);
  Color pathOpen = Color::White();
  Color pathLocked = Color(1, 1, 1, 0.45f);
  Node* character = nullptr;          // stands at the frontier, walks to a newly opened level
  Vec3 characterOffset{0, 0.78f, 0};  // from the level's centre
  float walkDelay = 1.2f;             // after the map is laid out, before the walk starts
  float walkTime = 1.1f;
  Node* lockedHint = nullptr;  // shown over a locked level that was tapped
  WorldText* lockedHintText = nullptr;
  Node* lockedHintTail = nullptr;  // a child of the hint kept pointing at the level
  Vec3 lockedHintOffset{0, 1.05f, 0};
  float lockedHintHalfWidth = 0;  // keeps the hint inside the view's width
  float lockedHintTime = 1.8f;
  std::string backScene;    // the back key (Escape) loads it; empty: nothing
  float cullMargin = 1.5f;  // world units beyond the view that stay active
  float tapRadius = 0.62f;  // world units around a level's centre
  float tapSlop = 28;       // canvas units a press may move and still be a tap
  float wheelStep = 1.2f;   // world units per wheel notch
  // World units that fit across the screen, kept when the window changes shape (0: the
  // camera's size is left alone). On a screen wider than a phone held upright (9:16) the
  // view keeps a phone's height instead, fitWidth * 16 / 9, and shows more of the map's sides.
  float fitWidth = 0;
  // The camera half-height that fits `width` world units so on `camera`'s screen.
  static float FitHalfHeight(const Camera& camera, float width);

  // ---- The map ------------------------------------------------------------------------
  MapCamera& ScrollCamera() { return camera_; }
  // A builder that places the levels calls BeginLayout when it starts and EndLayout when
  // all are placed; meanwhile the map shows nothing and takes no input. A map without a
  // builder lays itself out in its first frame.
  void BeginLayout();
  void EndLayout();
  bool LayoutPending() const { return pending_; }
  bool LaidOut() const { return laidOut_; }

  int LevelCount() const;
  MapLevel* Level(int number) const;
  Vec3 LevelPosition(int number) const;
  int Frontier() const { return frontier_; }
  // The camera's height; setting it keeps the view inside the scroll box.
  float CameraY() const { return camera_.camera().position.y; }
  void SetCameraY(float y);
  // Scrolls so that `level` sits a little below the middle of the view.
  void ScrollTo(int level);
  // The active level whose button is under a world point, or 0.
  int LevelAtWorld(Vec2 world) const;
  // What a tap on a level does: a damaged one shakes and says why it can't be played; a
  // locked one shakes and tells which level opens it; an open one pops and is picked.
  void TapLevel(int level);
  // The character's level and whether it is walking.
  int CharacterLevel() const { return characterLevel_; }
  bool Walking() const { return walk_.active; }
  // The number of level buttons active now (near the view).
  size_t ActiveLevelCount() const;
  // Redraws the buttons after a change of the record.
  virtual void Refresh();

 protected:
  void Awake() override { ClaimScene(this); }
  void Update() override;
  // Standing still: the next step of the breathing marks, or the locked hint's end; at once
  // while it lays out, scrolls, follows the pointer, walks, or the camera moved under it.
  double UpdateDueIn() const override;
  void OnDisable() override;

 private:
  struct Culled {
    Handle<Node> node;
    float y;
  };
  struct CullSet {
    Node* parent = nullptr;
    std::vector<Culled> items;  // by height
    float reach = 0;            // the largest half-height of an item
    size_t lo = 0, hi = 0;      // the active range
  };
  void Index();
  void Cull();
  void ShowRange(CullSet& set, size_t lo, size_t hi);
  void Dress(MapLevel* level);
  void Style(MapLevel* level);
  void PlaceDots(MapLevel* level);
  // Shakes the level's button and shows `text` in the hint over it.
  void RefuseTap(int level, const std::string& text);
  void HandlePointer();
  void Animate(float dt);
  void FitCamera();
  bool FitPending() const;
  void PlaceCharacter(int level);
  void StartWalk(int from, int to);
  static void ReportReached(int level);

  MapCamera camera_;
  std::vector<CullSet> sets_;
  std::vector<Handle<MapLevel>> dressed_;  // the buttons that have their parts
  bool pending_ = false;
  bool laidOut_ = false;
  int frontier_ = 0;
  int characterLevel_ = 0;
  struct {
    bool active = false;
    int from = 0, to = 0;
    float delay = 0, t = 0;
  } walk_;
  bool tracking_ = false, dragging_ = false;
  Vec2 pressPos_, lastPos_;
  int pressedLevel_ = 0;
  float velocity_ = 0;  // world units per second
  float pulse_ = 0;
  float culledY_ = 0, culledHalf_ = 0;     // the camera the active range was chosen for
  static constexpr int kPulseSteps = 8;    // changes a second of the breathing marks
  static constexpr int kGlowSteps = 12;    // steps of one pulse of the frontier glow (1.5 s)
  static constexpr int kBreathSteps = 16;  // and of one breath of the standing character (2 s)
  static constexpr float kGlowDepth = 0.07f;    // how far the glow swells and shrinks
  static constexpr float kBreathDepth = 0.035f; // and the character, each way
  int beat_ = 0;
  float hintLeft_ = 0;
  Vec3 hintScale_{1, 1, 1};
  bool hintScaleKnown_ = false;
};
