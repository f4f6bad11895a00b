/*
 * Draws the application icon to PNG files at several sizes and loads them back to check size,
 * transparency and colour. It then asks for a zero width and for a missing folder, both of which
 * must fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "backend/sdl/sdl_image_file.h"
#include "backend/sdl/sdl_sprite_png.h"
#include "content/app_icon.h"
#include "content/content.h"

namespace fs = std::filesystem;

TEST(SpritePngTest, IconIsDrawnAtTheSizeAskedWithATransparentCorner) {
  fs::path dir = fs::temp_directory_path() / ("hexfuse_icon_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int size : {16, 64, 256}) {
    std::string path = (dir / (std::to_string(size) + ".png")).string();
    std::string error;
    // The icon is built for the same size as the picture, so it should fill it.
    ASSERT_TRUE(WriteSpritePng(AppIcon(static_cast<float>(size)), size, size, path, &error))
        << error;
    ImagePixels img;
    ASSERT_TRUE(LoadImagePixels(path, img, &error)) << error;
    ASSERT_EQ(img.width, size);
    ASSERT_EQ(img.height, size);
    EXPECT_EQ(img.At(0, 0) >> 24, 0u) << size;  // outside the rounded square
    // The centre is the opaque top tile, in its colour.
    uint32_t p = img.At(size / 2, size / 2);
    // The expected colour is the one the content gives to number 12.
    Color c = NumberColor(12);
    EXPECT_EQ(p >> 24, 255u) << size;
    // Colour channels run from 0 to 1 and are scaled to 0 to 255. The margin of 40 leaves room for
    // shading, while a different hue would still stand out.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 255), c.r * 255, 40) << size;
    EXPECT_NEAR(static_cast<int>((p >> 8) & 255), c.g * 255, 40) << size;
    EXPECT_NEAR(static_cast<int>(p & 255), c.b * 255, 40) << size;
  }
  std::string error;
  // A width of 0 must be refused with a message.
  EXPECT_FALSE(WriteSpritePng(AppIcon(16), 0, 16, (dir / "zero.png").string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(
      WriteSpritePng(AppIcon(16), 16, 16, (dir / "no" / "such" / "x.png").string(), &error));
  fs::remove_all(dir);
}
