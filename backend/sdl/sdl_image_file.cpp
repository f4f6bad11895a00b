#include "backend/sdl/sdl_image_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

bool LoadImagePixels(const std::string& path, ImagePixels& out, std::string* error) {
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) {
    if (error) *error = IMG_GetError();
    return false;
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  out.width = s->w;
  out.height = s->h;
  out.argb.resize(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y)
    std::memcpy(out.argb.data() + static_cast<size_t>(y) * s->w,
                static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                static_cast<size_t>(s->w) * 4);
  SDL_FreeSurface(s);
  return true;
}
