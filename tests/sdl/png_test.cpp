/*
 * Writes small surfaces to PNG files in a temporary folder and reads them back through two
 * loaders, which must agree with the pixels drawn. LoadPngRgba yields bytes in R, G, B, A order,
 * while LoadImagePixels yields packed ARGB words, so the same pixel is checked in both forms. A
 * second test feeds the saver and the loaders bad input and expects false plus a message. The
 * fixture makes the folder before a test and removes it afterwards with whatever was written.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/sdl/sdl_image_file.h"
#include "backend/sdl/sdl_png.h"

namespace fs = std::filesystem;

namespace {

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("hexfuse_png_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The colour of pixel (x, y) of the test pattern, with alpha running through every value
// including 0 (whose colour must survive too).
SDL_Color PatternAt(int x, int y) {
  // The casts keep the low eight bits. Pixel (0, 0) comes out as {0, 11, 0, 0}: fully transparent,
  // yet with a green of 11 that must come back.
  return {static_cast<Uint8>(x * 37 + y), static_cast<Uint8>(y * 53 + 11),
          static_cast<Uint8>((x ^ y) * 29), static_cast<Uint8>((x * 7 + y * 13) % 256)};
}

TEST_F(PngTest, SurfacesOfEveryKindComeBackAsTheirPixels) {
  // An odd width leaves padding at the end of each row of the 24-bit surface.
  const int w = 37, h = 9;
  struct Case {
    Uint32 format;
    bool alpha;
  } cases[] = {
      {SDL_PIXELFORMAT_ARGB8888, true},  // sprites, and the window read back
      {SDL_PIXELFORMAT_RGBA32, true},    // already in the file's byte order
      {SDL_PIXELFORMAT_RGB888, false},   // the software window surface
      {SDL_PIXELFORMAT_RGB24, false},
  };
  for (const Case& c : cases) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, c.format);
    ASSERT_TRUE(s) << SDL_GetError();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        SDL_Color p = PatternAt(x, y);
        SDL_Rect r{x, y, 1, 1};
        // SDL_FillRect stores the mapped value without blending, so a pixel of alpha 0 keeps its
        // colour. For a format without alpha SDL_MapRGBA drops p.a.
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, p.r, p.g, p.b, p.a));
      }
    const std::string name = SDL_GetPixelFormatName(c.format);
    const std::string path = Path(name + ".png");
    std::string error;
    ASSERT_TRUE(SavePng(s, path, &error)) << name << ": " << error;
    SDL_FreeSurface(s);

    int rw = 0, rh = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(LoadPngRgba(path, rw, rh, rgba, &error)) << name << ": " << error;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    ImagePixels img;
    ASSERT_TRUE(LoadImagePixels(path, img, &error)) << error;
    // Counting gives one failure per format instead of up to 333, one for each pixel.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        SDL_Color p = PatternAt(x, y);
        // A surface without alpha must load as opaque.
        const Uint8 a = c.alpha ? p.a : 255;
        // Rows are packed without padding: pixel (2, 1) starts at byte (37 + 2) * 4 = 156.
        const uint8_t* got = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        const uint32_t argb = uint32_t{a} << 24 | uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b;
        if (got[0] != p.r || got[1] != p.g || got[2] != p.b || got[3] != a ||
            img.At(x, y) != argb)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << name;
  }
}

TEST_F(PngTest, FailuresSayWhyAndLeaveNoFile) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(s);
  std::string error;
  // The parent folders do not exist, so the file cannot be created.
  const std::string nowhere = Path("no/such/folder/x.png");
  EXPECT_FALSE(SavePng(s, nowhere, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(nowhere));
  SDL_FreeSurface(s);
  error.clear();
  EXPECT_FALSE(SavePng(nullptr, Path("null.png"), &error));
  EXPECT_FALSE(error.empty());

  // A file cut short half way through its pixels.
  s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(s);
  // The shift leaves 24 bits of varied colour, so alpha stays 0x80. Indexing straight through the
  // pixels relies on 32-bit rows having no padding.
  for (int i = 0; i < 64 * 64; ++i)
    static_cast<Uint32*>(s->pixels)[i] = 0x80000000u | (i * 2654435761u >> 8);
  ASSERT_TRUE(SavePng(s, Path("cut.png")));
  SDL_FreeSurface(s);
  fs::resize_file(Path("cut.png"), fs::file_size(Path("cut.png")) / 2);

  std::ofstream(Path("text.png")) << "not a picture\n";
  for (const std::string& bad : {Path("missing.png"), Path("text.png"), Path("cut.png")}) {
    int w = -1, h = -1;
    std::vector<uint8_t> rgba;
    error.clear();
    EXPECT_FALSE(LoadPngRgba(bad, w, h, rgba, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    ImagePixels img;
    // The error argument is left out here; failure must still be reported by the result.
    EXPECT_FALSE(LoadImagePixels(bad, img)) << bad;
  }
}

}  // namespace
