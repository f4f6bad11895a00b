/*
 * Writes surfaces to PNG files and reads PNG files into RGBA bytes with libpng's simplified API.
 * Both directions use four bytes per pixel and report failure through Fail.
 */
#include "backend/sdl/sdl_png.h"

#include <png.h>

#include <limits>
#include <new>

namespace {

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error) {
  if (!surface) return Fail(error, "no image");
  // R, G, B, A bytes in memory, the order libpng writes.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return Fail(error, SDL_GetError());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgba->w);
  image.height = static_cast<png_uint_32>(rgba->h);
  image.format = PNG_FORMAT_RGBA;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba->pixels, rgba->pitch,
                                    nullptr) != 0;
  // Freed before the result is checked, so both outcomes release it; the message lives in `image`.
  SDL_FreeSurface(rgba);
  if (!ok) return Fail(error, image.message);
  return true;
}

bool LoadPngRgba(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                 std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return Fail(error, image.message);
  // Set after the header is read, which fills in the file's own format, and before the pixels are,
  // so they arrive as four bytes each.
  image.format = PNG_FORMAT_RGBA;
  // A row's width * 4 bytes must fit an int, so the widest image is 536870911 pixels.
  if (image.width > static_cast<png_uint_32>(std::numeric_limits<int>::max() / 4) ||
      image.height > static_cast<png_uint_32>(std::numeric_limits<int>::max())) {
    png_image_free(&image);
    return Fail(error, "image too large");
  }
  try {
    // Starting from size_t keeps the product from wrapping at 32 bits where size_t is wider: 40000
    // x 40000 needs 6400000000 bytes.
    rgba.resize(size_t{image.width} * image.height * 4);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return Fail(error, "image too large");
  }
  // Finishing the read frees the image's memory, whether or not it succeeds.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return Fail(error, image.message);
  // Set only on success, though `rgba` may already have been resized when the read fails.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}
