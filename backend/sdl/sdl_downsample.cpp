#include "backend/sdl/sdl_downsample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

void DownsampleRows(SDL_Surface* band, SDL_Surface* small, int ss, int row0, int rows) {
  const int w = small->w;
  for (int y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(small->pixels) +
                                            static_cast<size_t>(row0 + y) * small->pitch);
    for (int x = 0; x < w; ++x) {
      unsigned sr = 0, sg = 0, sb = 0, sa = 0;
      for (int dy = 0; dy < ss; ++dy) {
        auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(band->pixels) +
                                              static_cast<size_t>(y * ss + dy) * band->pitch);
        for (int dx = 0; dx < ss; ++dx) {
          uint32_t p = row[x * ss + dx];
          sa += p >> 24;
          sr += (p >> 16) & 255;
          sg += (p >> 8) & 255;
          sb += p & 255;
        }
      }
      uint32_t px = 0;
      unsigned a = (sa + (ss * ss) / 2) / (ss * ss);
      if (a > 0) {
        auto straight = [sa](unsigned v) { return std::min(255u, (v * 255 + sa / 2) / sa); };
        px = (a << 24) | (straight(sr) << 16) | (straight(sg) << 8) | straight(sb);
      }
      out[x] = px;
    }
  }
}
