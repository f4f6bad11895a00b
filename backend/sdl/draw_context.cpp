#include "backend/sdl/draw_context.h"

void Twins::Destroy() {
  for (SDL_Texture*& t : tex) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

void Twins::DropUnused(uint64_t frame, uint64_t keep) {
  if (frame - used <= keep) return;
  Destroy();
}

bool SettleTracker::Settled(uint64_t key, uint64_t frame, int frames) {
  Pending* slot = nullptr;
  Pending* oldest = &pending_[0];
  for (Pending& p : pending_) {
    if (p.frames > 0 && p.key == key) {
      slot = &p;
      break;
    }
    if (p.lastFrame < oldest->lastFrame) oldest = &p;
  }
  if (!slot) {
    *oldest = {key, frame, 1};
    return frames <= 1;
  }
  if (slot->lastFrame + 1 == frame)
    ++slot->frames;
  else if (slot->lastFrame != frame)
    slot->frames = 1;
  slot->lastFrame = frame;
  return slot->frames >= frames;
}

DrawContext::DrawContext(SDL_Renderer* r) : renderer(r) {
  SDL_RendererInfo info;
  software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

SDL_Texture* DrawContext::MakeTexture(SDL_Surface* s) {
  SDL_Texture* tex = nullptr;
  if (software) {
    tex = NewPixelTexture(s->w, s->h);
    SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? s
                            : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (tex && argb) SDL_UpdateTexture(tex, nullptr, argb->pixels, argb->pitch);
    if (argb && argb != s) SDL_FreeSurface(argb);
  } else {
    tex = SDL_CreateTextureFromSurface(renderer, s);
  }
  if (tex) SetUpCopy(tex);
  return tex;
}

SDL_Texture* DrawContext::NewPixelTexture(int w, int h) {
  if (!software) return nullptr;
  // Not a static texture: the software renderer run-length encodes those, freeing their
  // pixels, and decodes them again (allocating) whenever they are tinted or scaled. A
  // streaming texture of SDL's software renderer is a surface of its own, and locking it hands
  // out that surface's very pixels (unlocking copies nothing): what is drawn into them while
  // locked is the texture.
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
}

void DrawContext::SetUpCopy(SDL_Texture* tex) {
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  // Textures are drawn one to one; only a size that is still changing is drawn scaled, and
  // the software renderer scales with nearest pixels without temporary surfaces.
  SDL_SetTextureScaleMode(tex, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  PrimeCopy(tex);
}

SDL_Texture* DrawContext::NewTextTexture(int w, int h) {
  // Software: not a static texture (see NewPixelTexture).
  SDL_Texture* tex = software ? NewPixelTexture(w, h)
                              : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STATIC, w, h);
  if (tex) SetUpCopy(tex);
  return tex;
}

void DrawContext::PrimeCopy(SDL_Texture* tex) {
  // SDL's software renderer sets up (allocating) how a texture is copied onto its surface the
  // first time it is: done now, while the texture is made, rather than in the frame that first
  // shows it. One pixel is copied and put back as it was, all through SDL (the window's surface
  // may have been made anew since the last frame).
  if (!target) return;
  SDL_Rect clip;
  bool clipped = SDL_RenderIsClipEnabled(renderer);
  if (clipped) SDL_RenderGetClipRect(renderer, &clip);
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_Rect one{0, 0, 1, 1};
  Uint32 saved = 0;
  if (SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &saved, 4) == 0) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_RenderCopy(renderer, tex, &one, &one);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, (saved >> 16) & 255, (saved >> 8) & 255, saved & 255,
                           saved >> 24);
    SDL_RenderDrawPoint(renderer, 0, 0);
    SDL_RenderFlush(renderer);
  }
  if (clipped) SDL_RenderSetClipRect(renderer, &clip);
}

SDL_Texture* DrawContext::Twin(SDL_Texture* tex, Twins& twins, bool scaled, bool tinted) {
  // Scaled and tinted copies are drawn straight from the texture's pixels into the target.
  if (target) return tex;
  int kind = (scaled ? 1 : 0) | (tinted ? 2 : 0);
  if (kind == 0 || !software) return tex;
  twins.used = frame;
  SDL_Texture*& twin = twins.tex[kind - 1];
  if (twin) return twin;
  int w = 0, h = 0;
  void* px = nullptr;
  int pitch = 0;
  if (SDL_QueryTexture(tex, nullptr, nullptr, &w, &h) != 0) return tex;
  if (SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return tex;
  twin = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (twin) {
    SDL_UpdateTexture(twin, nullptr, px, pitch);
    SDL_SetTextureBlendMode(twin, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(twin, SDL_ScaleModeNearest);
  }
  SDL_UnlockTexture(tex);
  return twin ? twin : tex;
}
