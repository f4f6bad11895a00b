/*
 * Turns the RGBA bytes that LoadPngRgba decodes into one 32-bit word per pixel.
 */
#include "backend/sdl/sdl_image_file.h"

#include "backend/sdl/sdl_png.h"

bool LoadImagePixels(const std::string& path, ImagePixels& out, std::string* error) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!LoadPngRgba(path, width, height, rgba, error)) return false;
  out.width = width;
  out.height = height;
  out.argb.resize(rgba.size() / 4);
  for (size_t i = 0; i < out.argb.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    // Bytes 11 22 33 FF (hex) become 0xFF112233, whatever the machine's byte order.
    out.argb[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return true;
}
