#include "backend/sdl/sdl_draw.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/graphics.h"
#include "platform/ui.h"

namespace {

constexpr int kMaxTexture = 4096;
// Samples per pixel side when rasterising: 3x3 gives ten coverage levels along an edge,
// as smooth to the eye as 4x4 at little more than half the work.
constexpr int kSupersample = 3;
// Raster a bit larger than needed: covers the overshoot of a pop (an out-back ease peaks
// near 1.1) without a second raster.
constexpr float kSpriteHeadroom = 1.15f;
constexpr uint64_t kTextKeepFrames = 180;  // drawn frames an unused text stays cached

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

SDL_Color ToSdlColor(const Color& c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

void SetTint(SDL_Texture* tex, const Color& c) {
  SDL_SetTextureColorMod(tex, ToByte(c.r), ToByte(c.g), ToByte(c.b));
  SDL_SetTextureAlphaMod(tex, ToByte(c.a));
}

// Averages each block of ss x ss pixels of `big` (premultiplied colour, as the software
// renderer's blending leaves it over transparent black) into straight-alpha `small`, then
// spreads edge colours into the transparent pixels around them so linear filtering never
// pulls in black.
void Downsample(SDL_Surface* big, SDL_Surface* small, int ss) {
  const int w = small->w, h = small->h;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned sr = 0, sg = 0, sb = 0, sa = 0;
      for (int dy = 0; dy < ss; ++dy) {
        auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const Uint8*>(big->pixels) + static_cast<size_t>(y * ss + dy) * big->pitch);
        for (int dx = 0; dx < ss; ++dx) {
          uint32_t p = row[x * ss + dx];
          sa += p >> 24;
          sr += (p >> 16) & 255;
          sg += (p >> 8) & 255;
          sb += p & 255;
        }
      }
      uint32_t px = 0;
      if (sa > 0) {
        auto straight = [sa](unsigned v) { return std::min(255u, (v * 255 + sa / 2) / sa); };
        unsigned a = (sa + (ss * ss) / 2) / (ss * ss);
        px = (a << 24) | (straight(sr) << 16) | (straight(sg) << 8) | straight(sb);
      }
      out[static_cast<size_t>(y) * w + x] = px;
    }
  // Two rings of colour bleed around the shape (alpha stays 0).
  std::vector<uint8_t> known(out.size());
  for (size_t i = 0; i < out.size(); ++i) known[i] = (out[i] >> 24) != 0;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint32_t> next = out;
    std::vector<uint8_t> nextKnown = known;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = static_cast<size_t>(y) * w + x;
        if (known[at]) continue;
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            size_t nat = static_cast<size_t>(ny) * w + nx;
            if (!known[nat]) continue;
            uint32_t p = out[nat];
            r += (p >> 16) & 255;
            g += (p >> 8) & 255;
            b += p & 255;
            ++n;
          }
        if (n) {
          next[at] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
          nextKnown[at] = 1;
        }
      }
    out.swap(next);
    known.swap(nextKnown);
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<Uint8*>(small->pixels) + static_cast<size_t>(y) * small->pitch,
                out.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
}

}  // namespace

std::string FindFontFile(const std::string& requested) {
  if (!requested.empty()) return requested;
  std::string found;
  if (FcConfig* cfg = FcInitLoadConfigAndFonts()) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Bold"));
    if (pat) {
      FcConfigSubstitute(cfg, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result = FcResultNoMatch;
      if (FcPattern* match = FcFontMatch(cfg, pat, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
          found = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pat);
    }
    FcConfigDestroy(cfg);
  }
  std::error_code ec;
  if (found.empty() || !std::filesystem::exists(found, ec)) {
    const char* fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    found = std::filesystem::exists(fallback, ec) ? fallback : "";
  }
  return found;
}

SdlDraw::SdlDraw(SDL_Renderer* renderer) : renderer_(renderer) { lineVerts_.reserve(8192); }

SdlDraw::~SdlDraw() {
  DropTextures();
  if (font_) TTF_CloseFont(font_);
}

bool SdlDraw::SetFont(const std::string& path) {
  if (font_) TTF_CloseFont(font_);
  font_ = nullptr;
  fontPx_ = 0;
  for (auto& [k, e] : texts_)
    for (auto& l : e.lines)
      if (l.tex) SDL_DestroyTexture(l.tex);
  texts_.clear();
  fitted_.clear();
  fontPath_.clear();
  if (path.empty()) return false;
  TTF_Font* probe = TTF_OpenFont(path.c_str(), 24);
  if (!probe) return false;
  TTF_CloseFont(probe);
  fontPath_ = path;
  return true;
}

void SdlDraw::DropTextures() {
  for (auto& [id, s] : sprites_)
    if (s.tex) SDL_DestroyTexture(s.tex);
  sprites_.clear();
  for (auto& [k, e] : texts_)
    for (auto& l : e.lines)
      if (l.tex) SDL_DestroyTexture(l.tex);
  texts_.clear();
}

SDL_FRect SdlDraw::ToSdl(float cx, float cy, float w, float h) const {
  return {cx - w / 2, static_cast<float>(outH_) - (cy + h / 2), w, h};
}

// ---- Sprites -----------------------------------------------------------------------------

SDL_Texture* SdlDraw::Rasterise(const SpriteDef& def, float scale, int& w, int& h) {
  w = std::clamp(static_cast<int>(std::ceil(def.width * scale)), 1, kMaxTexture);
  h = std::clamp(static_cast<int>(std::ceil(def.height * scale)), 1, kMaxTexture);
  int ss = kSupersample;
  while (ss > 1 && (w * ss > kMaxTexture || h * ss > kMaxTexture)) --ss;
  float k = static_cast<float>(w) / def.width;  // pixels per logical pixel actually used
  float kh = static_cast<float>(h) / def.height;

  SDL_Surface* big =
      SDL_CreateRGBSurfaceWithFormat(0, w * ss, h * ss, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Texture* tex = nullptr;
  if (big && small) {
    SDL_FillRect(big, nullptr, 0);
    if (SDL_Renderer* sr = SDL_CreateSoftwareRenderer(big)) {
      SDL_SetRenderDrawBlendMode(sr, SDL_BLENDMODE_BLEND);
      std::vector<SDL_Vertex> verts;
      verts.reserve(def.vertices.size());
      for (auto& v : def.vertices)
        verts.push_back({{v.x * k * ss, v.y * kh * ss}, ToSdlColor(v.color), {0, 0}});
      std::vector<int> idx;
      idx.reserve(def.indices.size());
      for (int i : def.indices)
        if (i >= 0 && static_cast<size_t>(i) < verts.size()) idx.push_back(i);
      idx.resize(idx.size() / 3 * 3);
      if (!verts.empty() && !idx.empty())
        SDL_RenderGeometry(sr, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                           static_cast<int>(idx.size()));
      SDL_RenderFlush(sr);
      SDL_DestroyRenderer(sr);
      Downsample(big, small, ss);
      tex = SDL_CreateTextureFromSurface(renderer_, small);
    }
  }
  if (big) SDL_FreeSurface(big);
  if (small) SDL_FreeSurface(small);
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  }
  return tex;
}

SdlDraw::SpriteTex* SdlDraw::SpriteTexture(SpriteId id, float neededScale, float nativeScale) {
  const SpriteDef* def = Sprites::Get(id);
  if (!def || def->width <= 0 || def->height <= 0) return nullptr;
  neededScale = std::max(neededScale, 1.f / std::min(def->width, def->height));
  float target = neededScale;
  auto it = sprites_.find(id);
  if (it != sprites_.end()) {
    SpriteTex& s = it->second;
    bool same = s.def == def && s.vertexCount == def->vertices.size();
    if (same && s.tex && s.scale >= neededScale * 0.999f) return &s;
    // Outgrown while it grows (a pop-in): straight to its native size rather than a
    // ladder of rasters on the way up.
    if (same) target = std::max(neededScale, nativeScale);
    if (s.tex) SDL_DestroyTexture(s.tex);
    sprites_.erase(it);
  }
  SpriteTex s;
  s.def = def;
  s.vertexCount = def->vertices.size();
  s.scale = target * kSpriteHeadroom;
  s.tex = Rasterise(*def, s.scale, s.w, s.h);
  if (!s.tex) return nullptr;
  return &sprites_.emplace(id, s).first->second;
}

void SdlDraw::DrawRect(const DrawCmd& d) {
  float w = d.dst.w * std::clamp(d.fill, 0.f, 1.f);
  SDL_FRect r = ToSdl(d.dst.cx - d.dst.w / 2 + w / 2, d.dst.cy, w, d.dst.h);
  SDL_Color c = ToSdlColor(d.color);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(renderer_, &r);
}

void SdlDraw::DrawSprite(const DrawCmd& d, float uiScale) {
  if (d.sprite == kNoSprite) {
    DrawRect(d);
    return;
  }
  const SpriteDef* def = Sprites::Get(d.sprite);
  if (!def || def->width <= 0 || def->height <= 0) return;
  float fill = std::clamp(d.fill, 0.f, 1.f);
  float aw = std::fabs(d.dst.w), ah = std::fabs(d.dst.h);
  if (aw < 0.01f || ah < 0.01f || fill <= 0) return;

  if (def->border > 0) {
    // Corners keep the border's size at the canvas scale (world: the drawn scale) and
    // shrink together when the box is too small for them.
    float k = d.ui ? uiScale : std::min(aw / def->width, ah / def->height);
    float b = def->border * k;
    float limit = std::min(aw, ah) / 2;
    if (b > limit) {
      k *= limit / b;
      b = limit;
    }
    SpriteTex* s = SpriteTexture(d.sprite, k, d.ui ? uiScale : worldPpu_ / def->pixelsPerUnit);
    if (!s) return;
    SetTint(s->tex, d.color);
    int tb = std::clamp(static_cast<int>(std::lround(def->border * s->scale)), 0,
                        std::min(s->w, s->h) / 2);
    SDL_FRect box = ToSdl(d.dst.cx, d.dst.cy, aw, ah);
    bool clip = fill < 1;
    if (clip) {
      SDL_Rect cr{static_cast<int>(std::floor(box.x)), static_cast<int>(std::floor(box.y)),
                  static_cast<int>(std::ceil(aw * fill)), static_cast<int>(std::ceil(ah)) + 1};
      SDL_RenderSetClipRect(renderer_, &cr);
    }
    const int sx[4] = {0, tb, s->w - tb, s->w};
    const int sy[4] = {0, tb, s->h - tb, s->h};
    // The nine pieces meet on whole pixels: split at fractions, each piece is rounded on
    // its own and a seam of background shows between neighbours while the box scales.
    const float dx[4] = {std::round(box.x), std::round(box.x + b), std::round(box.x + aw - b),
                         std::round(box.x + aw)};
    const float dy[4] = {std::round(box.y), std::round(box.y + b), std::round(box.y + ah - b),
                         std::round(box.y + ah)};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        SDL_Rect src{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
        SDL_FRect dst{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
        if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) continue;
        SDL_RenderCopyF(renderer_, s->tex, &src, &dst);
      }
    if (clip) SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }

  SpriteTex* s = SpriteTexture(d.sprite, std::max(aw / def->width, ah / def->height),
                               d.ui ? uiScale : worldPpu_ / def->pixelsPerUnit);
  if (!s) return;
  SetTint(s->tex, d.color);
  SDL_FRect box = ToSdl(d.dst.cx, d.dst.cy, aw, ah);
  SDL_Rect src{0, 0, s->w, s->h};
  SDL_FRect dst = box;
  int flip = (d.dst.w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (d.dst.h < 0 ? SDL_FLIP_VERTICAL : 0);
  if (fill < 1) {
    src.w = std::max(1, static_cast<int>(std::lround(s->w * fill)));
    dst.w = aw * fill;
    if (flip & SDL_FLIP_HORIZONTAL) src.x = s->w - src.w;
  }
  SDL_RenderCopyExF(renderer_, s->tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
}

// ---- Text --------------------------------------------------------------------------------

TTF_Font* SdlDraw::Font(int px) {
  // One open face resized on demand: a face per size costs a few hundred kilobytes of
  // FreeType and HarfBuzz tables each, and a scaling panel passes through dozens of sizes.
  if (!font_) {
    if (fontPath_.empty()) return nullptr;
    font_ = TTF_OpenFont(fontPath_.c_str(), px);
    fontPx_ = font_ ? px : 0;
    return font_;
  }
  if (px != fontPx_) {
    if (TTF_SetFontSize(font_, px) != 0) return nullptr;
    fontPx_ = px;
  }
  return font_;
}

namespace {
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}
}  // namespace

int SdlDraw::FitPixelSize(const std::string& text, int px, float maxW, float maxH) {
  std::string key = text;
  key += '\x1f';
  key += std::to_string(px) + 'x' + std::to_string(std::lround(maxW)) + 'x' +
         std::to_string(std::lround(maxH));
  if (auto it = fitted_.find(key); it != fitted_.end()) return it->second;
  if (fitted_.size() > 4096) fitted_.clear();
  std::vector<std::string> lines = SplitLines(text);
  auto fits = [&](int size, float& ratio) {
    TTF_Font* f = Font(size);
    if (!f) return true;
    int widest = 0;
    for (auto& l : lines) {
      int w = 0, h = 0;
      if (!l.empty() && TTF_SizeUTF8(f, l.c_str(), &w, &h) == 0) widest = std::max(widest, w);
    }
    float height = static_cast<float>(TTF_FontLineSkip(f)) * static_cast<float>(lines.size());
    ratio = 1;
    if (maxW > 0 && widest > maxW) ratio = std::min(ratio, maxW / static_cast<float>(widest));
    if (maxH > 0 && height > maxH) ratio = std::min(ratio, maxH / height);
    return ratio >= 1;
  };
  int size = px;
  float ratio = 1;
  for (int tries = 0; tries < 8 && size > 4 && !fits(size, ratio); ++tries)
    size = std::max(4, std::min(size - 1, static_cast<int>(std::floor(size * ratio))));
  fitted_[key] = size;
  return size;
}

SdlDraw::TextEntry* SdlDraw::TextFor(const std::string& text, int px) {
  std::string key = text;
  key += '\x1f';
  key += std::to_string(px);
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* font = Font(px);
  if (!font) return nullptr;
  TextEntry e;
  e.lineSkip = TTF_FontLineSkip(font);
  e.lastUsed = frame_;
  for (auto& line : SplitLines(text)) {
    TextLine tl;
    if (!line.empty()) {
      if (SDL_Surface* surf = TTF_RenderUTF8_Blended(font, line.c_str(), {255, 255, 255, 255})) {
        tl.tex = SDL_CreateTextureFromSurface(renderer_, surf);
        tl.w = surf->w;
        tl.h = surf->h;
        SDL_FreeSurface(surf);
        if (tl.tex) {
          SDL_SetTextureBlendMode(tl.tex, SDL_BLENDMODE_BLEND);
          SDL_SetTextureScaleMode(tl.tex, SDL_ScaleModeLinear);
        }
      }
    }
    e.lines.push_back(tl);
  }
  return &texts_.emplace(std::move(key), std::move(e)).first->second;
}

void SdlDraw::DrawText(const DrawCmd& d) {
  if (!HasFont() || !d.text || d.text->empty()) return;
  int px = std::clamp(static_cast<int>(std::lround(d.fontPx)), 1, 1024);
  if (px < 4) return;
  if (d.fit) px = FitPixelSize(*d.text, px, d.dst.w, d.dst.h);
  TextEntry* e = TextFor(*d.text, px);
  if (!e) return;
  float blockH = static_cast<float>(e->lineSkip) * static_cast<float>(e->lines.size());
  float top = static_cast<float>(outH_) - d.dst.cy - blockH / 2;
  float left = d.dst.cx - d.dst.w / 2, right = d.dst.cx + d.dst.w / 2;
  for (size_t i = 0; i < e->lines.size(); ++i) {
    const TextLine& l = e->lines[i];
    if (!l.tex) continue;
    float x = d.align == TextAlign::Left    ? left
              : d.align == TextAlign::Right ? right - static_cast<float>(l.w)
                                            : d.dst.cx - static_cast<float>(l.w) / 2;
    float y = top + static_cast<float>(e->lineSkip) * static_cast<float>(i);
    // Whole pixels keep the glyphs as sharp as they were rasterised.
    SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(l.w), static_cast<float>(l.h)};
    SetTint(l.tex, d.color);
    SDL_RenderCopyF(renderer_, l.tex, nullptr, &dst);
  }
}

void SdlDraw::EvictText() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kTextKeepFrames) {
      for (auto& l : it->second.lines)
        if (l.tex) SDL_DestroyTexture(l.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlDraw::Trim() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.lastUsed != frame_) {
      for (auto& l : it->second.lines)
        if (l.tex) SDL_DestroyTexture(l.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  fitted_.clear();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// ---- Lines -------------------------------------------------------------------------------

void SdlDraw::AddLine(const DrawCmd& d) {
  float ax = d.dst.cx, ay = static_cast<float>(outH_) - d.dst.cy;
  float bx = d.x2, by = static_cast<float>(outH_) - d.y2;
  float dx = bx - ax, dy = by - ay;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-4f) return;
  dx /= len;
  dy /= len;
  // A solid core with a soft edge on each side: about two pixels that do not stair-step.
  constexpr float kCore = 0.6f, kEdge = 1.0f;
  float nx = -dy, ny = dx;
  // Overlap a little along the segment so outline corners close.
  ax -= dx * 0.5f;
  ay -= dy * 0.5f;
  bx += dx * 0.5f;
  by += dy * 0.5f;
  SDL_Color solid = ToSdlColor(d.color), clear = solid;
  clear.a = 0;
  auto v = [](float x, float y, SDL_Color c) { return SDL_Vertex{{x, y}, c, {0, 0}}; };
  auto quad = [&](float o1, SDL_Color c1, float o2, SDL_Color c2) {
    SDL_Vertex a1 = v(ax + nx * o1, ay + ny * o1, c1), b1 = v(bx + nx * o1, by + ny * o1, c1);
    SDL_Vertex a2 = v(ax + nx * o2, ay + ny * o2, c2), b2 = v(bx + nx * o2, by + ny * o2, c2);
    lineVerts_.insert(lineVerts_.end(), {a1, b1, a2, a2, b1, b2});
  };
  quad(-kCore, solid, kCore, solid);
  quad(kCore, solid, kCore + kEdge, clear);
  quad(-kCore, solid, -kCore - kEdge, clear);
}

void SdlDraw::FlushLines() {
  if (lineVerts_.empty()) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, nullptr, lineVerts_.data(), static_cast<int>(lineVerts_.size()),
                     nullptr, 0);
  lineVerts_.clear();
}

// ---- Frame -------------------------------------------------------------------------------

void SdlDraw::Render(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth,
                     int outHeight) {
  outW_ = outWidth;
  outH_ = outHeight;
  worldPpu_ = camera.PixelsPerUnit();
  ++frame_;
  SDL_Color bg = ToSdlColor(camera.background);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
  SDL_RenderClear(renderer_);
  float uiScale = Canvas::ScaleFactor();
  for (const DrawCmd& d : list) {
    if (d.kind == DrawCmd::Line) {
      AddLine(d);
      continue;
    }
    FlushLines();
    if (d.kind == DrawCmd::Sprite)
      DrawSprite(d, uiScale);
    else
      DrawText(d);
  }
  FlushLines();
  if (frame_ % 60 == 0) EvictText();
}
