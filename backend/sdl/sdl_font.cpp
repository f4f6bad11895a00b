#include "backend/sdl/sdl_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The table of FreeType's error codes and messages, built from its own list.
namespace {
struct FreeTypeError {
  int code;
  const char* text;
};
}  // namespace
// clang-format off
#undef FTERRORS_H_
#define FT_ERROR_START_LIST static const FreeTypeError kFreeTypeErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST {0, nullptr}};
#include FT_ERRORS_H
// clang-format on

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kMaxSurfaceSide = 16384;

// Whole pixels up from a 26.6 value (FreeType's FT_PIX_CEIL, then to pixels).
int CeilPixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
int FloorPixels(FT_Pos v) { return static_cast<int>(v >> 6); }

// FreeType's own words for an error (the library may be built without FT_Error_String's).
const char* FreeTypeMessage(FT_Error e) {
  for (const FreeTypeError& m : kFreeTypeErrors)
    if (m.text && m.code == e) return m.text;
  return "unknown FreeType error";
}

// Format characters and the like that a line shows as nothing (Unicode's default-ignorable
// code points): a soft hyphen, zero-width spaces and joiners, direction marks, variation
// selectors, a byte-order mark.
bool Invisible(char32_t c) {
  if (c < 0xAD) return false;
  return c == 0xAD || c == 0x34F || c == 0x61C || (c >= 0x115F && c <= 0x1160) ||
         (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

// Adds coverage rows (`bw` bytes each) to the alpha of ARGB8888 pixels (`w` x `h`, rows of
// `pitch` bytes) with the top-left at (x, y); what falls outside is left out. Where glyphs
// overlap their coverage is combined bit by bit, as the text has always been drawn.
void Blit(const unsigned char* bits, int bw, int bh, unsigned char* pixels, int pitch, int w,
          int h, int x, int y) {
  int c0 = std::max(0, -x), c1 = std::min(bw, w - x);
  int r0 = std::max(0, -y), r1 = std::min(bh, h - y);
  for (int r = r0; r < r1; ++r) {
    const unsigned char* src = bits + static_cast<ptrdiff_t>(r) * bw;
    auto* dst = reinterpret_cast<Uint32*>(pixels + static_cast<ptrdiff_t>(y + r) * pitch) + x;
    for (int c = c0; c < c1; ++c) dst[c] |= static_cast<Uint32>(src[c]) << 24;
  }
}

}  // namespace

char32_t NextCodePoint(std::string_view s, size_t* pos) {
  size_t i = *pos;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  *pos = i + 1;
  if (b < 0x80) return b;
  int more;
  char32_t cp;
  // The range of the second byte rules out overlong forms, surrogates and values past
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  if (s.size() - (i + 1) < static_cast<size_t>(more)) return kReplacement;
  for (int k = 1; k <= more; ++k) {
    unsigned char c = byte(i + static_cast<size_t>(k));
    if (c < lo || c > hi) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *pos = i + 1 + static_cast<size_t>(more);
  return cp;
}

std::unique_ptr<SdlFont> SdlFont::Open(const std::string& path, std::string* error) {
  std::unique_ptr<SdlFont> font(new SdlFont);
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) {
    if (error) *error = std::string("couldn't start FreeType: ") + FreeTypeMessage(e);
    return nullptr;
  }
  font->library_ = lib;
  FT_Face face = nullptr;
  if (FT_Error e = FT_New_Face(lib, path.c_str(), 0, &face)) {
    if (error) {
      *error = FreeTypeMessage(e);
      // The system's reason when the file itself can't be opened (missing, not allowed).
      if (e == FT_Err_Cannot_Open_Resource) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb"))
          std::fclose(f);
        else
          *error = std::strerror(errno);
      }
    }
    return nullptr;
  }
  font->face_ = face;
  if (!FT_IS_SCALABLE(face)) {
    if (error) *error = "not a scalable font";
    return nullptr;
  }
  // Character codes are looked up in the font's Unicode map.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    if (error) *error = "the font has no Unicode character map";
    return nullptr;
  }
  if (!font->SetPixelSize(24)) {
    if (error) *error = "the font can't be set to a pixel size";
    return nullptr;
  }
  return font;
}

SdlFont::~SdlFont() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool SdlFont::SetPixelSize(int px) {
  if (px == px_) return true;
  if (px < 1 || px > kMaxSurfaceSide) return false;
  for (const SizeMetrics& m : metrics_)
    if (m.px == px) {
      px_ = px;
      ascent_ = m.ascent;
      height_ = m.height;
      lineSkip_ = m.lineSkip;
      return true;
    }
  if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px))) {
    facePx_ = 0;  // whatever FreeType left it at
    return false;
  }
  px_ = facePx_ = px;
  FT_Fixed scale = face_->size->metrics.y_scale;
  ascent_ = CeilPixels(FT_MulFix(face_->ascender, scale));
  height_ = CeilPixels(FT_MulFix(face_->ascender - face_->descender, scale));
  lineSkip_ = CeilPixels(FT_MulFix(face_->height, scale));
  metrics_[nextMetrics_++ % std::size(metrics_)] = {px, ascent_, height_, lineSkip_};
  return true;
}

bool SdlFont::FaceAtSize() {
  if (facePx_ == px_) return true;
  if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px_))) {
    facePx_ = 0;
    return false;
  }
  facePx_ = px_;
  return true;
}

void SdlFont::SetGlyphCache(bool on) {
  cacheOn_ = on;
  if (!on) {
    glyphs_.clear();
    spareGlyphs_.clear();
    coverage_ = {};
    glyphBytes_ = 0;
  }
}

bool SdlFont::LoadGlyph(char32_t c, Glyph& g, bool render) {
  if (!FaceAtSize()) return false;
  g.index = FT_Get_Char_Index(face_, c);
  g.loaded = g.coverage = false;
  g.left = g.top = g.w = g.h = g.bw = g.bh = 0;
  g.advance = 0;
  if (FT_Load_Glyph(face_, g.index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return true;
  g.loaded = true;
  FT_GlyphSlot slot = face_->glyph;
  // Loading gives the place and size of the glyph's bitmap; rendering fills it.
  g.left = slot->bitmap_left;
  g.top = -slot->bitmap_top;
  g.w = static_cast<int>(slot->bitmap.width);
  g.h = static_cast<int>(slot->bitmap.rows);
  g.advance = slot->advance.x;
  outlinePending_ = false;
  if (!render || g.w <= 0 || g.h <= 0) return true;
  // An outline is rendered by CopyCoverage straight into where its coverage goes: FreeType's
  // own rendering makes a new bitmap every time. One with overlapping contours FreeType renders
  // its own way (supersampled), so it goes through FT_Render_Glyph as before.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && !(slot->outline.flags & FT_OUTLINE_OVERLAP)) {
    g.bw = g.w;
    g.bh = g.h;
    g.coverage = outlinePending_ = true;
    return true;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return true;
  g.bw = static_cast<int>(bm.width);
  g.bh = static_cast<int>(bm.rows);
  g.coverage = true;
  return true;
}

void SdlFont::CopyCoverage(const Glyph& g, unsigned char* to) {
  FT_GlyphSlot slot = face_->glyph;
  if (outlinePending_) {
    // As FT_Render_Glyph renders it: the outline moved so that the bitmap's bottom-left is at
    // the origin, rasterised with anti-aliasing into cleared rows.
    std::memset(to, 0, g.Bytes());
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = static_cast<unsigned>(g.bh);
    target.width = static_cast<unsigned>(g.bw);
    target.pitch = g.bw;
    target.buffer = to;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    target.num_grays = 256;
    FT_Pos dx = -64 * static_cast<FT_Pos>(slot->bitmap_left);
    FT_Pos dy = 64 * (static_cast<FT_Pos>(g.bh) - slot->bitmap_top);
    FT_Outline_Translate(&slot->outline, dx, dy);
    FT_Raster_Params params{};
    params.target = &target;
    params.source = &slot->outline;
    params.flags = FT_RASTER_FLAG_AA;
    FT_Outline_Render(library_, &slot->outline, &params);
    FT_Outline_Translate(&slot->outline, -dx, -dy);
    return;
  }
  const FT_Bitmap& bm = slot->bitmap;
  for (int r = 0; r < g.bh; ++r)
    std::memcpy(to + static_cast<size_t>(r) * static_cast<size_t>(g.bw),
                bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, static_cast<size_t>(g.bw));
}

SdlFont::Glyph* SdlFont::Scratch(const Glyph& g) {
  if (&g != &scratch_) scratch_ = g;
  if (scratch_.coverage) {
    if (scratchBits_.size() < scratch_.Bytes()) scratchBits_.resize(scratch_.Bytes());
    CopyCoverage(scratch_, scratchBits_.data());
  }
  return &scratch_;
}

const SdlFont::Glyph* SdlFont::GlyphFor(char32_t c, bool draw) {
  if (cacheOn_)
    if (auto it = glyphs_.find(GlyphKey(c)); it != glyphs_.end()) {
      it->second.used = tick_;
      return &it->second;
    }
  // Measuring needs no coverage: loaded, not kept (a text fitted to its box tries sizes that are
  // never drawn), which allocates nothing.
  if (!cacheOn_ || !draw) {
    if (!LoadGlyph(c, scratch_, draw)) return nullptr;
    return draw ? Scratch(scratch_) : &scratch_;
  }
  Glyph* stored = KeepGlyph(c);
  // Scores change every move: the first digit drawn at a size brings the other nine, so a
  // number never shown before is composed from glyphs already kept (not when this one could
  // not be kept: the others would take the scratch glyph it is in).
  if (stored && stored != &scratch_ && c >= U'0' && c <= U'9')
    for (char32_t d = U'0'; d <= U'9'; ++d)
      if (!glyphs_.count(GlyphKey(d))) {
        Glyph* kept = KeepGlyph(d);
        if (!kept || kept == &scratch_) break;
      }
  return stored;
}

uint64_t SdlFont::GlyphKey(char32_t c) const {
  return (static_cast<uint64_t>(px_) << 32) | static_cast<uint64_t>(c);
}

SdlFont::Glyph* SdlFont::KeepGlyph(char32_t c) {
  Glyph g;
  if (!LoadGlyph(c, g, true)) return nullptr;
  size_t bytes = g.Bytes();
  if (bytes > 0) {
    if (coverage_.empty()) {
      coverage_.resize(kGlyphCacheBytes);
      spareGlyphs_.reserve(kSpareGlyphs);
    }
    if (glyphBytes_ + bytes > kGlyphCacheBytes) TrimGlyphs(bytes);
    // No room beside the glyphs of this line (or larger than the whole cache): drawn, not kept.
    if (glyphBytes_ + bytes > kGlyphCacheBytes) return Scratch(g);
    g.at = glyphBytes_;
    CopyCoverage(g, coverage_.data() + g.at);
    glyphBytes_ += bytes;
  }
  g.used = tick_;
  if (spareGlyphs_.empty()) return &glyphs_.emplace(GlyphKey(c), g).first->second;
  GlyphMap::node_type node = std::move(spareGlyphs_.back());
  spareGlyphs_.pop_back();
  node.key() = GlyphKey(c);
  node.mapped() = g;
  return &glyphs_.insert(std::move(node)).position->second;
}

void SdlFont::TrimGlyphs(size_t room) {
  ages_.clear();
  for (const auto& [k, g] : glyphs_) ages_.emplace_back(g.used, g.Bytes());
  std::sort(ages_.begin(), ages_.end());
  size_t target = std::min(kGlyphCacheBytes / 4 * 3, kGlyphCacheBytes - room);
  size_t bytes = glyphBytes_;
  uint64_t cut = 0;
  bool any = false;
  for (const auto& [used, size] : ages_) {
    if (bytes <= target || used >= tick_) break;
    bytes -= size;
    cut = used;
    any = true;
  }
  if (!any) return;
  // Their entries stay for the next new glyphs (as many as there is room for: reserved).
  packing_.clear();
  for (auto it = glyphs_.begin(); it != glyphs_.end();) {
    if (it->second.used > cut) {
      if (it->second.Bytes() > 0) packing_.push_back(&it->second);
      ++it;
      continue;
    }
    auto next = std::next(it);
    if (spareGlyphs_.size() < kSpareGlyphs)
      spareGlyphs_.push_back(glyphs_.extract(it));
    else
      glyphs_.erase(it);
    it = next;
  }
  // The coverage of the glyphs that stay, packed at the start in the order it was in.
  std::sort(packing_.begin(), packing_.end(),
            [](const Glyph* a, const Glyph* b) { return a->at < b->at; });
  size_t end = 0;
  for (Glyph* g : packing_) {
    if (g->at != end) std::memmove(coverage_.data() + end, coverage_.data() + g->at, g->Bytes());
    g->at = end;
    end += g->Bytes();
  }
  glyphBytes_ = end;
}

SdlFont::Box SdlFont::Lay(std::string_view line, unsigned char* pixels, int pitch, int w, int h,
                          int left, int baseline) {
  ++tick_;
  Box box{0, 0, -ascent_, height_ - ascent_};
  const bool kern = kerning_ && FT_HAS_KERNING(face_);
  FT_Pos pen = 0;  // 26.6 pixels
  FT_UInt prev = 0;
  for (size_t i = 0; i < line.size();) {
    char32_t c = NextCodePoint(line, &i);
    if (Invisible(c)) continue;
    const Glyph* g = GlyphFor(c, pixels != nullptr);
    if (!g || !g->loaded) {
      prev = 0;
      continue;
    }
    FT_UInt glyph = g->index;
    if (kern && prev && glyph && FaceAtSize()) {
      FT_Vector k{0, 0};
      if (FT_Get_Kerning(face_, prev, glyph, FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
    }
    prev = glyph;
    int gx = FloorPixels(pen) + g->left, gy = g->top;
    if (g->w > 0 && g->h > 0) {
      box.x0 = std::min(box.x0, gx);
      box.x1 = std::max(box.x1, gx + g->w);
      box.y0 = std::min(box.y0, gy);
      box.y1 = std::max(box.y1, gy + g->h);
      if (pixels && g->coverage)
        Blit(CoverageOf(*g), g->bw, g->bh, pixels, pitch, w, h, left + gx, baseline + gy);
    }
    pen += g->advance;
  }
  box.x1 = std::max(box.x1, FloorPixels(pen));
  return box;
}

int SdlFont::Width(std::string_view line) {
  if (line.empty()) return 0;
  Box b = Lay(line, nullptr, 0, 0, 0, 0, 0);
  return b.x1 - b.x0;
}

SdlFont::Extent SdlFont::Measure(std::string_view line) {
  if (line.empty()) return {};
  Box b = Lay(line, nullptr, 0, 0, 0, 0, 0);
  int w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return {};
  return {w, h};
}

void SdlFont::RenderInto(std::string_view line, Extent size, void* pixels, int pitch) {
  auto* px = static_cast<unsigned char*>(pixels);
  for (int y = 0; y < size.h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(px + static_cast<ptrdiff_t>(y) * pitch);
    std::fill(row, row + size.w, 0x00FFFFFFu);
  }
  if (line.empty()) return;
  Box b = Lay(line, nullptr, 0, 0, 0, 0, 0);
  Lay(line, px, pitch, size.w, size.h, -b.x0, -b.y0);
}

SDL_Surface* SdlFont::Render(std::string_view line) {
  Extent e = Measure(line);
  if (e.w <= 0 || e.h <= 0) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, e.w, e.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  RenderInto(line, e, s->pixels, s->pitch);
  return s;
}
