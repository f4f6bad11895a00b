// Small value types shared by the whole game: 2D/3D vectors, colours, rectangles.
#pragma once
#include <cmath>

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
  // Exact comparison without tolerance, so two results that differ only by rounding are unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 xy() const { return {x, y}; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  // Takes 0xRRGGBB: each byte is shifted down, masked and divided by 255, so 0xFF8000 gives r 1, g
  // about 0.502 and b 0. Bits above the low 24 are ignored; alpha comes only from the second
  // argument.
  static constexpr Color Hex(unsigned rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
  }
};

// Axis-aligned rectangle given by its centre and size.
struct Rect {
  float cx = 0, cy = 0, w = 0, h = 0;
  // The edges count as inside, so a point on the border shared by two touching rectangles is in
  // both.
  constexpr bool Contains(Vec2 p) const {
    return p.x >= cx - w / 2 && p.x <= cx + w / 2 && p.y >= cy - h / 2 && p.y <= cy + h / 2;
  }
  constexpr float Left() const { return cx - w / 2; }
  constexpr float Right() const { return cx + w / 2; }
  // Y grows upwards here: the bottom edge has the smaller y.
  constexpr float Bottom() const { return cy - h / 2; }
  constexpr float Top() const { return cy + h / 2; }
  // Edges 0, 0, 4, 2 give the centre (2, 1) and the size 4 by 2. Left must not exceed right, nor
  // bottom top: swapped edges give a negative size, and Contains is then false for every point.
  static constexpr Rect FromEdges(float left, float bottom, float right, float top) {
    return {(left + right) / 2, (bottom + top) / 2, right - left, top - bottom};
  }
};

// Distances in from the four edges of a rectangle (pixels for the screen's safe area).
struct Insets {
  // Brace initialisation follows this order, which differs from the left, bottom, right, top of
  // Rect::FromEdges.
  float top = 0, right = 0, bottom = 0, left = 0;
  constexpr bool operator==(const Insets&) const = default;
};
