/*
 * Draws an engine's draw list into a surface in memory through SDL's software renderer, so a
 * frame's pixels can be read or saved without a window. Draw renders only when the list's hash
 * differs from the last one rendered or the drawer is unsettled, while Redraw renders regardless.
 * Both record the hash that the next Draw compares against.
 */
#include "backend/sdl/sdl_offscreen.h"

#include "backend/sdl/sdl_png.h"

#include "platform/engine.h"

OffscreenFrame::OffscreenFrame(int width, int height, const std::string& font, bool partial)
    : width_(width), height_(height) {
  // X11 and Wayland hand SDL's software renderer a 32-bit surface without alpha.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  // draw_ stays null here, and Draw, Redraw and Prepare need it.
  if (!renderer_) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  draw_ = std::make_unique<SdlDraw>(renderer_);
  draw_->SetPartialRedraw(partial);
  draw_->SetDeferRasters(true);  // as the window's frames
  draw_->SetTarget(surface_);
  draw_->SetFont(FindFontFile(font));
}

OffscreenFrame::~OffscreenFrame() {
  // Reverse order of making: draw_ uses the renderer, which draws into the surface.
  draw_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenFrame::Attach(Engine& engine) const {
  engine.camera.pixelWidth = static_cast<float>(width_);
  engine.camera.pixelHeight = static_cast<float>(height_);
}

bool OffscreenFrame::Draw(Engine& engine, double spent) {
  const std::vector<DrawCmd>& list = engine.BuildDrawList();
  uint64_t hash = engine.DrawListHash();
  bool drew = false;
  // A held frame leaves lastHash_ alone, so a changed list is still seen as new by a later call.
  if (draw_->HoldFrame(SdlDraw::HoldSeconds(spent))) {
  } else if (drawn_ && hash == lastHash_ && !draw_->Unsettled()) {
    draw_->PrepareStep(draw_->StillPrepareSeconds(spent));
  } else {
    draw_->FrameSpent(spent);
    draw_->Render(list, engine.camera, width_, height_);
    SDL_RenderFlush(renderer_);
    lastHash_ = hash;
    drawn_ = drew = true;
  }
  engine.renderPending = !draw_->ShownReady();
  return drew;
}

void OffscreenFrame::Redraw(Engine& engine) {
  draw_->Invalidate();
  const std::vector<DrawCmd>& list = engine.BuildDrawList();
  draw_->SetDeferRasters(false);  // everything in the picture, made now if need be
  draw_->Render(list, engine.camera, width_, height_);
  draw_->SetDeferRasters(true);
  SDL_RenderFlush(renderer_);
  lastHash_ = engine.DrawListHash();
  drawn_ = true;
}

void OffscreenFrame::Prepare(Engine& engine) {
  const std::vector<DrawCmd>& shown = engine.BuildDrawList();
  // Compared before preparedScenes_ is updated, so newScene is true once per change in the load
  // count.
  const bool newScene = engine.SceneLoads() != preparedScenes_;
  preparedScenes_ = engine.SceneLoads();
  draw_->Prepare(engine.BuildPrepareList(), engine.camera, width_, height_, &shown, newScene);
}

uint32_t OffscreenFrame::Pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  auto* row =
      static_cast<const uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch;
  // Drops the unused top byte: 0xFF102030 reads as 0x102030.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
}

bool OffscreenFrame::SavePng(const std::string& path) const {
  // The :: picks the free function; without it the member's own name would hide it.
  return surface_ && ::SavePng(surface_, path);
}
