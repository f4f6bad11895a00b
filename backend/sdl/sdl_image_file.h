// Reads a PNG into 0xAARRGGBB pixels, rows top to bottom;
// used to check screenshots. No SDL types appear here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ImagePixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// False (with the reason in `error`) when the file cannot be read.
bool LoadImagePixels(const std::string& path, ImagePixels& out, std::string* error = nullptr);
