// Shape toolkit for the procedural sprites: outlines (hexagons, rounded rectangles, circles,
// stars), colour helpers, and a builder that writes fills, gradients, rings, strokes and soft
// shadows as coloured triangles into a SpriteDef (logical pixels, y down).
#pragma once
#include <vector>

#include "platform/graphics.h"
#include "platform/math.h"

// A closed outline; either winding.
using Path = std::vector<Vec2>;

constexpr float kPi = 3.14159265358979f;

// ---- Colours ---------------------------------------------------------------------------
Color Mix(Color a, Color b, float t);  // t = 0 gives a, 1 gives b (alpha too)
Color Lighter(Color c, float t);       // towards white by t, alpha kept
Color Darker(Color c, float t);        // towards black by t, alpha kept
Color WithAlpha(Color c, float a);

// ---- Outlines --------------------------------------------------------------------------
// Flat-topped hexagon: corner k at angle 60k degrees from the +x axis.
Path HexPath(Vec2 center, float radius);
Path EllipsePath(Vec2 center, float rx, float ry, int segments = 48);
Path CirclePath(Vec2 center, float radius, int segments = 48);
// Rounded rectangle with top-left (x, y); the radius is limited to half the shorter side.
Path RoundRectPath(float x, float y, float w, float h, float radius, int cornerSegments = 8);
// Star with `points` tips, the first pointing straight up.
Path StarPath(Vec2 center, float outer, float inner, int points = 5);
// Replaces every corner by an arc of `radius` tangent to both edges (convex or concave
// corners); the radius shrinks where an edge is too short for it.
Path RoundCorners(const Path& p, float radius, int segments = 6);
// Moves every point along its corner bisector so the edges move `d` outward (negative:
// inward). Sharp corners are limited to a miter of 4 d.
Path OffsetPath(const Path& p, float d);
Path Translate(const Path& p, Vec2 by);
// Scales about a centre.
Path ScalePath(const Path& p, Vec2 center, float sx, float sy);
// The part of a convex outline above (y <= yCut) or below (y >= yCut) a horizontal line.
Path ClipAbove(const Path& p, float yCut);
Path ClipBelow(const Path& p, float yCut);
float SignedArea(const Path& p);

// ---- Builder ---------------------------------------------------------------------------
// Appends triangles to a sprite. Later shapes draw over earlier ones.
class ShapeBuilder {
 public:
  explicit ShapeBuilder(SpriteDef& def) : def_(def) {}

  void Triangle(Vec2 a, Vec2 b, Vec2 c, Color color);
  // Fan from the centroid: right for convex and star-shaped outlines.
  void Fill(const Path& p, Color color);
  // Vertical gradient over the outline's own height (top colour at its top).
  void FillGradient(const Path& p, Color top, Color bottom);
  // Vertical gradient between y0 (top colour) and y1, clamped outside.
  void FillGradient(const Path& p, Color top, Color bottom, float y0, float y1);
  // Fan with one colour at the centre and another at the outline (radial glow, vignette).
  void FillRadial(const Path& p, Vec2 center, Color inner, Color outer);
  // Quad strip between two outlines with the same number of points.
  void Band(const Path& inner, const Path& outer, Color innerColor, Color outerColor);
  // Band with a vertical gradient (by each point's y, over y0..y1).
  void BandGradient(const Path& inner, const Path& outer, Color top, Color bottom, float y0,
                    float y1);
  // Outline of `width` lying inside the path.
  void Ring(const Path& p, float width, Color color);
  // Outline inside the path with a vertical gradient over the path's height.
  void RingGradient(const Path& p, float width, Color top, Color bottom);
  // A soft shadow of the outline moved by `offset`: solid in the middle, its alpha falling
  // to 0 over `blur`, half inside and half outside the moved outline.
  void Shadow(const Path& p, Vec2 offset, float blur, Color color);
  // A halo outside the outline, `color` at the edge fading to 0 at `width` out.
  void Glow(const Path& p, float width, Color color);
  // A thick segment; round caps add half circles at both ends.
  void Line(Vec2 a, Vec2 b, float width, Color color, bool roundCaps = true);
  // A thick arc of radius r from angle a0 to a1 (radians, y down so positive turns
  // clockwise on screen).
  void Arc(Vec2 center, float r, float width, float a0, float a1, Color color,
           bool roundCaps = false);

 private:
  int Vertex(Vec2 p, Color c);
  SpriteDef& def_;
};

// A fresh sprite definition.
SpriteDef MakeSprite(const char* name, float width, float height, float pixelsPerUnit = 100,
                     float border = 0);
