#include "backend/sdl/sdl_base_path.h"

#include <SDL.h>

std::string SdlBasePath() {
  char* path = SDL_GetBasePath();  // needs no SDL_Init
  if (!path) return {};
  std::string out = path;
  SDL_free(path);
  return out;
}
