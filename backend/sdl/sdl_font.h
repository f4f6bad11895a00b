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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

  // The size of the picture of `line` that Render makes (0 x 0 for an empty line, or one too
  // large for a surface).
  struct Extent {
    int w = 0, h = 0;
  };
  Extent Measure(std::string_view line);
  // Draws `line` as Render does into `pixels`: ARGB8888 rows of `pitch` bytes, `size` (its
  // Measure) wide and high, every pixel of which is set.
  void RenderInto(std::string_view line, Extent size, void* pixels, int pitch);

  // The glyphs drawn are kept, at each size, as their coverage and place: a line of glyphs met
  // before is laid out and drawn without FreeType, allocating nothing. At most
  // kGlyphCacheBytes of coverage are kept, in one block made with the first glyph kept; the
  // glyphs used longest ago go first, making room, and their entries are kept for new glyphs,
  // so that once the cache has been full, keeping a glyph again (one that went, or one at a
  // size never drawn before) allocates nothing either. Measuring alone keeps nothing. Off:
  // every glyph is loaded and rendered by FreeType each time it is drawn (the same pixels).
  void SetGlyphCache(bool on);
  static constexpr size_t kGlyphCacheBytes = 192 * 1024;
  static constexpr size_t kSpareGlyphs = 256;  // entries of glyphs that went, kept for new ones
  size_t GlyphCacheBytes() const { return glyphBytes_; }
  size_t CachedGlyphCount() const { return glyphs_.size(); }

 private:
  SdlFont() = default;
  struct Box {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // pixels, from the pen's start on the baseline, y down
  };
  // A glyph at one size: where its bitmap goes from the pen (as loading places it), how far it
  // advances, and its coverage as rendered.
  struct Glyph {
    unsigned index = 0;
    bool loaded = false;     // FreeType loaded it (else it takes no room)
    bool coverage = false;   // and rendered it as grey levels
    int left = 0, top = 0;   // the bitmap's top-left from the pen, y down
    int w = 0, h = 0;        // its size as loading gives it
    int bw = 0, bh = 0;      // the rendered coverage's size (rows of bw bytes)
    long advance = 0;        // 26.6 pixels
    uint64_t used = 0;
    size_t at = 0;  // where its coverage starts in coverage_ (kept glyphs)
    size_t Bytes() const { return coverage ? static_cast<size_t>(bw) * static_cast<size_t>(bh) : 0; }
  };
  struct SizeMetrics {
    int px = 0, ascent = 0, height = 0, lineSkip = 0;
  };
  // The glyph of `c` at the current size: from the cache, else through FreeType (into the
  // cache when it is to be drawn, else into `scratch_`).
  const Glyph* GlyphFor(char32_t c, bool draw);
  // The cache key of `c` at the current size, and `c` loaded, rendered and kept under it; the
  // scratch glyph when there is no room for it beside the glyphs of the line being laid out.
  uint64_t GlyphKey(char32_t c) const;
  Glyph* KeepGlyph(char32_t c);
  // Loads (and with `render`, renders) the glyph, its coverage left in FreeType's slot for
  // CopyCoverage; false when the face can't take the size.
  bool LoadGlyph(char32_t c, Glyph& g, bool render);
  void CopyCoverage(const Glyph& g, unsigned char* to);
  // The coverage of a glyph from GlyphFor.
  const unsigned char* CoverageOf(const Glyph& g) const {
    return &g == &scratch_ ? scratchBits_.data() : coverage_.data() + g.at;
  }
  // `g` loaded and rendered into the scratch glyph.
  Glyph* Scratch(const Glyph& g);
  // The face at the current size for FreeType's own calls.
  bool FaceAtSize();
  // Drops the glyphs used longest ago (never those of the line being laid out) down to three
  // quarters of the budget, and to no more than leaves `room` bytes free, and packs the rest.
  void TrimGlyphs(size_t room);
  // Walks the glyphs of `line`: their box when `pixels` is null, else draws them into it with
  // the baseline at row `baseline` and the pen starting at column `left`.
  Box Lay(std::string_view line, unsigned char* pixels, int pitch, int w, int h, int left,
          int baseline);

  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  int px_ = 0;
  int facePx_ = 0;  // the size FreeType's face is set to
  bool kerning_ = false;
  int ascent_ = 0, height_ = 0, lineSkip_ = 0;
  bool cacheOn_ = true;
  bool outlinePending_ = false;  // the glyph loaded last is to be rendered from its outline
  using GlyphMap = std::unordered_map<uint64_t, Glyph>;
  GlyphMap glyphs_;  // by size and code point
  std::vector<unsigned char> coverage_;  // the kept glyphs' coverage, packed from the start
  size_t glyphBytes_ = 0;                // of it in use
  std::vector<GlyphMap::node_type> spareGlyphs_;
  std::vector<std::pair<uint64_t, size_t>> ages_;  // TrimGlyphs' lists, kept for the next trim
  std::vector<Glyph*> packing_;
  uint64_t tick_ = 0;
  Glyph scratch_;
  std::vector<unsigned char> scratchBits_;
  SizeMetrics metrics_[16];  // the sizes used lately
  size_t nextMetrics_ = 0;
};

// The code point of `s` at byte `*pos` (which must be inside `s`), advancing past it. A byte
// that does not start a well-formed UTF-8 sequence (a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, a sequence cut short) gives U+FFFD and advances
// by that one byte.
char32_t NextCodePoint(std::string_view s, size_t* pos);
