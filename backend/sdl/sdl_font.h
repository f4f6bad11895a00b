// Text through FreeType: one font file at the pixel size in use; lines of UTF-8 measured and
// rendered white with the glyph coverage in alpha. Glyphs are hinted with the font's own
// instructions (FreeType's normal target) and advance by their hinted widths, each bitmap
// placed from the whole pixel at or left of the pen. A line's surface reaches from the
// leftmost ink (or the pen's start) to the rightmost ink (or the pen's end), and from the
// font's ascent above the baseline to its descent below it, taller when a glyph reaches beyond
// them. Format characters (a soft hyphen, zero-width spaces) take no room; a character the
// font lacks shows its missing-glyph box and a byte that is not UTF-8 shows as U+FFFD.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <string_view>

struct FT_LibraryRec_;
struct FT_FaceRec_;

class SdlFont {
 public:
  // Opens the font file at `path`; null, with the reason in *error when given, when FreeType
  // cannot read it as a scalable font.
  static std::unique_ptr<SdlFont> Open(const std::string& path, std::string* error = nullptr);
  ~SdlFont();
  SdlFont(const SdlFont&) = delete;
  SdlFont& operator=(const SdlFont&) = delete;

  // Sets the size: `px` pixels to the em. False (the size is then unchanged) when FreeType
  // refuses it.
  bool SetPixelSize(int px);
  int PixelSize() const { return px_; }

  // Metrics at the current size, whole pixels rounded up: the baseline below the top of a
  // line, the font's height from its ascender to its descender (a line's least height), and
  // the distance between the baselines of two lines.
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }
  int LineSkip() const { return lineSkip_; }

  // Pair kerning from the font's kerning table; off by default, as text has always been laid
  // out (glyphs advance by their hinted widths only).
  void SetKerning(bool on) { kerning_ = on; }

  // The width of the surface Render makes for `line` (0 for an empty line).
  int Width(std::string_view line);
  // `line` as a new ARGB8888 surface, white with the coverage in alpha; null for an empty line
  // or when the surface cannot be made.
  SDL_Surface* Render(std::string_view line);

 private:
  SdlFont() = default;
  struct Box {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // pixels, from the pen's start on the baseline, y down
  };
  // Walks the glyphs of `line`: their box when `surface` is null, else draws them into it with
  // the baseline at row `baseline` and the pen starting at column `left`.
  Box Lay(std::string_view line, SDL_Surface* surface, int left, int baseline);

  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  int px_ = 0;
  bool kerning_ = false;
  int ascent_ = 0, height_ = 0, lineSkip_ = 0;
};

// The code point of `s` at byte `*pos` (which must be inside `s`), advancing past it. A byte
// that does not start a well-formed UTF-8 sequence (a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, a sequence cut short) gives U+FFFD and advances
// by that one byte.
char32_t NextCodePoint(std::string_view s, size_t* pos);
