// Drawing data: sprites (shape geometry that a backend rasterises once), sprite
// renderers with sorting order and groups, world text, 2D colliders with the point
// query, the main orthographic camera and the one-frame line overlay.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"

// ---- Sprites ---------------------------------------------------------------------------
// A sprite is a list of coloured triangles in its own logical pixel space (0..width,
// 0..height, y down). A backend rasterises it (supersampled) into a texture at each size it is
// drawn at, and then only copies that texture.
struct ShapeVertex {
  float x, y;
  Color color;
};

struct SpriteDef {
  std::string name;
  float width = 100, height = 100;  // logical pixels; also the UI size at native scale
  float pixelsPerUnit = 100;        // logical pixels per world unit when drawn in the world
  float border = 0;                 // nine-slice border (logical pixels); 0 stretches the whole
  // Sprites of one family stand in for one another on the same object (the numbered blocks):
  // a renderer that prepares one at a size prepares the others at that size too.
  std::string family;
  // The shape. Of a sprite added lazily these may have been given back (see Sprites): read
  // them through Sprites::Shape, which builds them again.
  std::vector<ShapeVertex> vertices;
  std::vector<int> indices;  // triangles
};

using SpriteId = int;
constexpr SpriteId kNoSprite = -1;

// A sprite added lazily is built by its function the first time Get asks for it, so art that
// a run never shows costs no memory. Sprites are used on the frame thread only.
//
// What every frame reads (name, family, width, height, pixelsPerUnit, border) stays once built.
// The triangles are needed only to rasterise a new size, so the backend may give them back
// (ReleaseShape) once it has rasterised a sprite; the sprite keeps its builder, and the next
// Shape builds them again, the same as before (a builder is a pure function of constants and of
// other sprites' shapes). Get never builds a shape again: it is the accessor for the size
// fields, called every frame. A sprite added outright (Add: no builder) keeps its shape.
//
// Version tells a sprite replaced (added again under its name, by Add or AddLazy) from the same
// one whose shape was given back and built again: it changes on replacement only, and no two
// definitions, even across Clear, share one. A rasterised copy of a sprite is still its picture
// while the version is the one it was made from.
class Sprites {
 public:
  static SpriteId Add(SpriteDef def);
  // `family` is known before the sprite is built (the renderer groups by it); the built
  // definition keeps the registered name and family.
  static SpriteId AddLazy(const std::string& name, const std::string& family,
                          std::function<SpriteDef()> build);
  // The definition: built the first time (with the rest of its family: one stands in for
  // another in the middle of play), its vertices and indices empty when they were given back.
  static const SpriteDef* Get(SpriteId id);
  // The same definition with its triangles: built again when they were given back (and with
  // them those of its family given back too, so that the family's shapes come back together).
  static const SpriteDef* Shape(SpriteId id);
  // Gives back the triangles of a lazily added sprite; the bytes they held (0 when there was
  // nothing to give back: added outright, not built, given back already, or being built).
  static size_t ReleaseShape(SpriteId id);
  // The family of a sprite without building it.
  static const std::string& Family(SpriteId id);
  // Whether the sprite has been built (a lazy one not yet asked for: false); its size fields
  // are then known.
  static bool Built(SpriteId id);
  // Whether its triangles are in memory now (false before the first build and once given back).
  static bool HasShape(SpriteId id);
  // The bytes its triangles hold now (0 when given back or not built).
  static size_t ShapeBytes(SpriteId id);
  // The bytes all sprites' triangles hold now.
  static size_t ShapeBytes();
  // The definition's version (see above); 0 for no sprite.
  static uint64_t Version(SpriteId id);
  static SpriteId Find(const std::string& name);
  static size_t Count();
  static void Clear();
};

// ---- Renderers -----------------------------------------------------------------------
class Graphic : public Component {
 public:
  Color color = Color::White();
};

class SpriteRenderer : public Graphic {
 public:
  SpriteRenderer() { role_ = Role::SpriteRenderer; }
  SpriteId sprite = kNoSprite;
  int sortingOrder = 0;
  // The object only ever shows this sprite, never another of its family in its place (a
  // decoration): a renderer then prepares this sprite alone, not its whole family.
  bool fixedSprite = false;
  // The local scales the node steps through over and over (a pulse in steps): a renderer
  // makes the sprite at each of them the first time it is drawn, so that no step costs more
  // than another later. The draw list fills `loopSizes` with their sizes on screen.
  std::vector<Vec3> scaleLoop;
  std::vector<Vec2> loopSizes;
};

// Sorts everything drawn below its node together, at its own order.
class SortingGroup : public Component {
 public:
  SortingGroup() { role_ = Role::SortingGroup; }
  int sortingOrder = 0;
};

enum class TextAlign : uint8_t { Left, Center, Right };

// Text in the world, centred on its node; `fontSize` in world units, `boxWidth` (world
// units, 0 = none) shrinks text that would not fit.
class WorldText : public Graphic {
 public:
  WorldText() { role_ = Role::WorldText; }
  std::string text;
  float fontSize = 0.4f;
  float boxWidth = 0;
  TextAlign align = TextAlign::Center;
  int sortingOrder = 0;
};

// ---- Colliders -------------------------------------------------------------------------
class Collider2D : public Component {
 public:
  virtual bool OverlapPoint(Vec2 world) const = 0;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  Vec2 offset;
  bool OverlapPoint(Vec2 world) const override;
};

// A convex polygon in the node's local space.
class PolygonCollider2D : public Collider2D {
 public:
  std::vector<Vec2> points;
  bool OverlapPoint(Vec2 world) const override;
};

class Physics2D {
 public:
  // The enabled collider on an active node under a world point; the one drawn on top
  // when several overlap.
  static Collider2D* OverlapPoint(Vec2 world);
};

// ---- Camera ----------------------------------------------------------------------------
// Screen coordinates are pixels with the origin at the bottom-left, y up.
class Camera {
 public:
  float orthographicSize = 5;  // half the visible height in world units
  Vec3 position{0, 0, -10};
  Color background = Color::Hex(0x1d2433);
  float pixelWidth = 1080, pixelHeight = 1920;
  // The part of the screen that a notch, rounded corners or a home indicator leave free,
  // as distances in from each edge (pixels). Controls and text keep inside it; backdrops
  // and the scrolled world may run under it.
  Insets safeArea;

  // The screen less its safe-area insets (pixels, y up); the whole screen when they do not
  // leave a usable rectangle.
  Rect SafeRect() const;

  float PixelsPerUnit() const { return pixelHeight / (2 * orthographicSize); }
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;

  static Camera& Main();
};

// ---- Line overlay ----------------------------------------------------------------------
class Lines {
 public:
  struct Segment {
    Vec3 a, b;
    Color color;
  };
  // Draws a segment for the current frame only.
  static void Draw(Vec3 a, Vec3 b, Color color);
  static const std::vector<Segment>& Current();
  static void Clear();
};
