// hexfuse_icons OUTDIR ICON-NAME: draws the game's mark into the hicolor icon theme layout,
// OUTDIR/hicolor/NxN/apps/ICON-NAME.png for the usual sizes and
// OUTDIR/hicolor/scalable/apps/ICON-NAME.svg. The build runs it; nothing drawn is kept in
// the repository.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "backend/sdl/sdl_sprite_png.h"
#include "content/app_icon.h"
#include "content/sprite_svg.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hexfuse_icons OUTDIR ICON-NAME\n";
    return 2;
  }
  const fs::path root = fs::path(argv[1]) / "hicolor";
  const std::string name = argv[2];
  std::error_code ec;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    fs::path dir = root / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(dir, ec);
    std::string error;
    // Drawn at its own size, so the small icons get the simpler mark.
    if (!WriteSpritePng(AppIcon(static_cast<float>(size)), size, size,
                        (dir / (name + ".png")).string(), &error)) {
      std::cerr << "hexfuse_icons: " << error << "\n";
      return 1;
    }
  }
  fs::path dir = root / "scalable" / "apps";
  fs::create_directories(dir, ec);
  std::ofstream svg(dir / (name + ".svg"), std::ios::binary);
  svg << SpriteToSvg(AppIcon(512));
  svg.close();
  if (!svg) {
    std::cerr << "hexfuse_icons: cannot write " << (dir / (name + ".svg")).string() << "\n";
    return 1;
  }
  return 0;
}
