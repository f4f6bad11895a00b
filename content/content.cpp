/*
 * Registers the game's sprites and clips, and picks block and text colours. The text colour is
 * computed from the block's colour through a luminance contrast ratio, so a palette change carries
 * over to it without a second table.
 */
#include "content/content.h"

#include <algorithm>
#include <cmath>

#include "content/content_parts.h"

namespace {

// A rising palette: cool greens through warm colours to purples and blues, gold on top.
constexpr unsigned kNumberColors[12] = {
    0x2fb39a,  // 1 teal
    0x5bbf5e,  // 2 green
    0xa5cf3f,  // 3 lime
    0xeedc4e,  // 4 yellow
    0xf7943a,  // 5 orange
    0xef6c57,  // 6 coral
    0xe8679a,  // 7 pink
    0xa066d6,  // 8 purple
    0x6b6be0,  // 9 indigo
    0x4290e8,  // 10 blue
    0x52cfe8,  // 11 cyan
    0xffc22e,  // 12 gold
};

constexpr Color kDarkText = Color::Hex(0x1d2433);

float Channel(float c) {
  // Undoes the sRGB curve, because the luminance weights apply to linear light.
  return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float Luminance(Color c) {
  return 0.2126f * Channel(c.r) + 0.7152f * Channel(c.g) + 0.0722f * Channel(c.b);
}
float Contrast(Color a, Color b) {
  float la = Luminance(a), lb = Luminance(b);
  // Lighter over darker, so argument order does not matter; the result runs from 1 for equal
  // luminance to 21 for black on white.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace

void AddSpriteOnce(const std::string& name, std::function<SpriteDef()> build,
                   const std::string& family) {
  if (Sprites::Find(name) == kNoSprite) Sprites::AddLazy(name, family, std::move(build));
}

void LoadContent() {
  LoadSprites();
  LoadMapSprites();
  LoadAdSprites();
  LoadEditorSprites();
  LoadClips();
}

// Clamping comes before the shift to a zero-based index: 0 reads entry 0 and 15 reads entry 11.
Color NumberColor(int number) { return Color::Hex(kNumberColors[std::clamp(number, 1, 12) - 1]); }

Color NumberTextColor(int number) {
  Color block = NumberColor(number);
  return Contrast(block, Color::White()) >= Contrast(block, kDarkText) ? Color::White() : kDarkText;
}
