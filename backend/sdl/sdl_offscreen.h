// A frame drawn by SDL's software renderer into memory, the way the window draws it on a machine
// without a GPU driver: the benchmarks and the drawing tests use it to measure and check the
// window's drawing path without a display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "backend/sdl/sdl_draw.h"

class Engine;

class OffscreenFrame {
 public:
  // A width x height frame in the window surface's usual pixel format; `font` as for --font.
  // `partial`: only changed rectangles are drawn again, as in the window.
  OffscreenFrame(int width, int height, const std::string& font = "", bool partial = true);
  ~OffscreenFrame();
  OffscreenFrame(const OffscreenFrame&) = delete;
  OffscreenFrame& operator=(const OffscreenFrame&) = delete;

  bool ok() const { return draw_ != nullptr; }
  // Sets the engine's camera to this frame's size.
  void Attach(Engine& engine) const;
  // Draws the engine's current picture when it differs from the last one drawn, as the window
  // does (which waits, after Prepare, until what the scene shows first is rasterised); true when
  // something was drawn. `spent`: seconds this frame has taken so far.
  bool Draw(Engine& engine, double spent = 0);
  // Draws the whole picture again, whatever changed (and without waiting).
  void Redraw(Engine& engine);
  // Rasterises what the current scene may show, what it shows now first (see SdlDraw::Prepare;
  // after a scene load, as a new scene's).
  void Prepare(Engine& engine);

  // Every copy through SDL's own blitters (on) rather than straight into the frame's pixels.
  void UseSdlBlitters(bool on) { draw_->SetTarget(on ? nullptr : surface_); }

  SdlDraw& draw() { return *draw_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel at (x, y) from the top-left, as 0xRRGGBB.
  uint32_t Pixel(int x, int y) const;
  bool SavePng(const std::string& path) const;

 private:
  int width_, height_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlDraw> draw_;
  uint64_t lastHash_ = 0;
  uint64_t preparedScenes_ = 0;  // the scene loads the last preparation followed
  bool drawn_ = false;
};
