// PNG files through libpng: surfaces are written as 8-bit RGBA, files are read back as
// 8-bit RGBA whatever their colour type.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// Writes `surface` (any format SDL can convert) to `path`. False, with the reason in
// `error`, when it cannot (a partly written file is removed).
bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error = nullptr);

// Reads `path` into `rgba`: width x height pixels of R, G, B, A bytes, rows top to bottom
// without padding. False, with the reason in `error`, when it cannot.
bool LoadPngRgba(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                 std::string* error = nullptr);
