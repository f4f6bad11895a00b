#include "backend/sdl/text_cache.h"

#include <algorithm>
#include <cmath>

#include "backend/sdl/draw_util.h"
#include "backend/sdl/sdl_font.h"

using draw::kMaxTexture;
using draw::HashBytes;
using draw::Mix;

TextCache::TextCache(DrawContext& ctx) : ctx_(ctx) {
  texts_.reserve(512);
  fitted_.assign(1024, {});
  fitLast_.assign(512, {});
  wrapped_.resize(kWrapSlots);
  spareTexts_.reserve(kSpareTexts);
  spareTextures_.reserve(kSpareTextures);
}

TextCache::~TextCache() { Clear(); }

void TextCache::ForgetFits() {
  std::fill(fitted_.begin(), fitted_.end(), FitSlot{});
  std::fill(fitLast_.begin(), fitLast_.end(), FitMemo{});
  for (WrapSlot& w : wrapped_) w.used = false;
}

void TextCache::Clear() {
  for (auto& [k, e] : texts_) Destroy(e);
  texts_.clear();
  DropSpares();
  ForgetFits();
}

bool TextCache::SetFont(const std::string& path, std::string* error) {
  font_.reset();
  Clear();
  if (path.empty()) {
    if (error) *error = "no font file given";
    return false;
  }
  font_ = SdlFont::Open(path, error);
  return font_ != nullptr;
}

void TextCache::Destroy(TextEntry& e) {
  for (auto& l : e.lines) {
    if (l.tex) SDL_DestroyTexture(l.tex);
    l.twins.Destroy();
  }
  e.lines.clear();
}

SdlFont* TextCache::Font(int px) {
  // One open face resized on demand: a face per size costs FreeType's tables for each, and a
  // scaling panel passes through dozens of sizes.
  if (!font_ || !font_->SetPixelSize(px)) return nullptr;
  return font_.get();
}

void TextCache::Unpin() {
  for (auto& [k, e] : texts_) e.pinned = false;
}

void TextCache::Trim() {
  // Texts go, but a few spare entries and textures stay (kSpareTexts, kSpareTextBytes): the
  // next move's new scores are drawn in them.
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (!it->second.pinned && it->second.lastUsed != ctx_.frame)
      it = RetireText(it);
    else
      ++it;
  }
  ForgetFits();
}

void TextCache::DropUnusedTwins(uint64_t keep) {
  for (auto& [k, e] : texts_)
    for (auto& l : e.lines) l.twins.DropUnused(ctx_.frame, keep);
}

size_t TextCache::Bytes() const {
  size_t bytes = 0;
  for (auto& [k, e] : texts_)
    for (auto& l : e.lines) {
      size_t one = static_cast<size_t>(l.texW) * l.texH * 4;
      if (l.tex) bytes += one;
      bytes += one * static_cast<size_t>(l.twins.Count());
    }
  return bytes + spareTextureBytes_;
}

int TextCache::FitPixelSize(const std::string& text, uint64_t textHash, int px, float maxW,
                          float maxH) {
  uint64_t key =
      Mix(Mix(Mix(textHash, static_cast<uint64_t>(px)), static_cast<uint64_t>(std::lround(maxW))),
          static_cast<uint64_t>(std::lround(maxH)));
  FitSlot& slot = fitted_[key % fitted_.size()];
  if (slot.size > 0 && slot.key == key) return slot.size;
  // A size that is still changing (a pop) takes the last fitted size of the same text in
  // proportion, rather than measuring the text again at every size it passes.
  FitMemo& last = fitLast_[textHash % fitLast_.size()];
  if (last.text == textHash && last.px > 0 &&
      !ctx_.Settled(Mix(key, 0xf17ull), false, kSettleFrames)) {
    ctx_.unsettled = true;  // measured once it stays
    return std::max(
        4, static_cast<int>(std::lround(static_cast<float>(last.size) * static_cast<float>(px) /
                                        static_cast<float>(last.px))));
  }
  auto fits = [&](int size, float& ratio) {
    SdlFont* f = Font(size);
    if (!f) return true;
    int widest = 0, lines = 0;
    ForEachLine(text, [&](std::string_view l) {
      widest = std::max(widest, f->Width(l));
      ++lines;
    });
    float height = static_cast<float>(f->LineSkip()) * static_cast<float>(lines);
    ratio = 1;
    if (maxW > 0 && widest > maxW) ratio = std::min(ratio, maxW / static_cast<float>(widest));
    if (maxH > 0 && height > maxH) ratio = std::min(ratio, maxH / height);
    return ratio >= 1;
  };
  int size = px;
  float ratio = 1;
  for (int tries = 0; tries < 8 && size > 4 && !fits(size, ratio); ++tries)
    size = std::max(4, std::min(size - 1, static_cast<int>(std::floor(size * ratio))));
  slot = {key, size};
  last = {textHash, px, size};
  return size;
}

TextCache::SpareTexture TextCache::TextTexture(int w, int h, bool prepare) {
  SpareTexture t;
  if (ctx_.software) {
    // A little room to spare, so that the next texts of about this size fit when this one goes.
    t.w = std::min(kMaxTexture, (w + 15) / 16 * 16);
    t.h = std::min(kMaxTexture, (h + 7) / 8 * 8);
  } else {
    t.w = w;
    t.h = h;
  }
  const long own = static_cast<long>(t.w) * t.h;
  size_t best = spareTextures_.size();
  for (size_t i = 0; i < spareTextures_.size(); ++i) {
    const SpareTexture& s = spareTextures_[i];
    bool fits = ctx_.software ? s.w >= w && s.h >= h : s.w == w && s.h == h;
    if (prepare && static_cast<long>(s.w) * s.h * 2 > own * 3) fits = false;
    if (fits && (best == spareTextures_.size() ||
                 s.w * s.h < spareTextures_[best].w * spareTextures_[best].h))
      best = i;
  }
  if (best < spareTextures_.size()) {
    SpareTexture s = spareTextures_[best];
    spareTextures_.erase(spareTextures_.begin() + static_cast<long>(best));
    spareTextureBytes_ -= static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 4;
    return s;
  }
  t.tex = ctx_.NewTextTexture(t.w, t.h);
  if (!t.tex) return {};
  // None was at hand for a line this size: the next one like it (a callout beside a few
  // floating scores) finds one kept for it rather than making another in the middle of play.
  size_t bytes = static_cast<size_t>(t.w) * static_cast<size_t>(t.h) * 4;
  if (!prepare && ctx_.software && spareTextures_.size() < kSpareTextures &&
      spareTextureBytes_ + bytes <= kSpareTextBytes) {
    if (SDL_Texture* twin = ctx_.NewTextTexture(t.w, t.h)) {
      spareTextures_.push_back({twin, t.w, t.h});
      spareTextureBytes_ += bytes;
    }
  }
  return t;
}

void TextCache::ReleaseText(TextEntry& e) {
  for (TextLine& l : e.lines) {
    l.twins.Destroy();
    if (!l.tex) continue;
    // The spares kept longest go first: the one just given back is the likeliest to be taken.
    size_t bytes = static_cast<size_t>(l.texW) * static_cast<size_t>(l.texH) * 4;
    while (!spareTextures_.empty() && (spareTextures_.size() >= kSpareTextures ||
                                       spareTextureBytes_ + bytes > kSpareTextBytes)) {
      const SpareTexture& old = spareTextures_.front();
      spareTextureBytes_ -= static_cast<size_t>(old.w) * static_cast<size_t>(old.h) * 4;
      SDL_DestroyTexture(old.tex);
      spareTextures_.erase(spareTextures_.begin());
    }
    if (bytes <= kSpareTextBytes) {
      spareTextures_.push_back({l.tex, l.texW, l.texH});
      spareTextureBytes_ += bytes;
    } else {
      SDL_DestroyTexture(l.tex);
    }
    l.tex = nullptr;
  }
  e.lines.clear();
}

TextCache::Map::iterator TextCache::RetireText(Map::iterator it) {
  ReleaseText(it->second);
  auto next = std::next(it);
  auto node = texts_.extract(it);
  if (spareTexts_.size() < kSpareTexts) spareTexts_.push_back(std::move(node));
  return next;
}

void TextCache::DropSpares() {
  for (SpareTexture& t : spareTextures_) SDL_DestroyTexture(t.tex);
  spareTextures_.clear();
  spareTextureBytes_ = 0;
  spareTexts_.clear();
}

TextCache::Map::node_type TextCache::TextNode(int w, int h) {
  if (!spareTexts_.empty()) {
    auto node = std::move(spareTexts_.back());
    spareTexts_.pop_back();
    return node;
  }
  // Many texts shown a while ago (the scores of a play go by one after another): one not drawn
  // in this frame makes room, the one drawn longest ago when no texture holds the new line (w x
  // h), else the one whose texture holds it with the least room over (the oldest of those): a
  // short line kept in a wide texture would leave none for the next wide one (a callout drawn
  // beside a few floating scores), which would then be made anew.
  size_t loose = 0;
  auto oldest = texts_.end(), tightest = texts_.end();
  long tightestArea = 0;
  for (auto it = texts_.begin(); it != texts_.end(); ++it) {
    const TextEntry& e = it->second;
    if (e.pinned) continue;
    ++loose;
    if (e.lastUsed == ctx_.frame) continue;
    if (oldest == texts_.end() || e.lastUsed < oldest->second.lastUsed) oldest = it;
    bool fits = !e.lines.empty() && e.lines[0].tex &&
                (ctx_.software ? e.lines[0].texW >= w && e.lines[0].texH >= h
                           : e.lines[0].texW == w && e.lines[0].texH == h);
    if (!fits) continue;
    long area = static_cast<long>(e.lines[0].texW) * e.lines[0].texH;
    if (tightest == texts_.end() || area < tightestArea ||
        (area == tightestArea && e.lastUsed < tightest->second.lastUsed)) {
      tightest = it;
      tightestArea = area;
    }
  }
  if (tightest != texts_.end()) oldest = tightest;
  if (loose >= kLooseTexts && oldest != texts_.end()) {
    ReleaseText(oldest->second);
    return texts_.extract(oldest);
  }
  Map one;
  one.emplace(0, TextEntry{});
  return one.extract(one.begin());
}

TextEntry* TextCache::Get(const std::string& text, uint64_t textHash, int px, bool prepare,
                          TextEntry** fallback) {
  *fallback = nullptr;
  uint64_t key = Mix(textHash, static_cast<uint64_t>(px));
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    if (it->second.px == px && it->second.text == text) {
      it->second.lastUsed = ctx_.frame;
      it->second.pinned |= prepare;
      return &it->second;
    }
    RetireText(it);
  }
  bool settled = ctx_.Settled(key, prepare, kSettleFrames);
  if (!prepare) {
    TextEntry* best = nullptr;
    for (auto& [k, e] : texts_) {
      if (e.textHash != textHash || e.text != text) continue;
      if (!best || std::abs(e.px - px) < std::abs(best->px - px)) best = &e;
    }
    // (A picture not drawn frame by frame, a screenshot, has every text at its own size.)
    if (best && ctx_.defer && !(settled && ctx_.InBudget())) {
      best->lastUsed = ctx_.frame;
      *fallback = best;
      return nullptr;
    }
  }
  SdlFont* font = Font(px);
  if (!font) return nullptr;
  Uint64 t0 = SDL_GetPerformanceCounter();
  SdlFont::Extent first;
  ForEachLine(text, [&](std::string_view line) {
    if (first.w == 0) first = font->Measure(line);
  });
  auto node = TextNode(first.w, first.h);
  TextEntry& e = node.mapped();
  e.text.assign(text);
  e.textHash = textHash;
  e.px = px;
  e.lineSkip = font->LineSkip();
  e.lastUsed = ctx_.frame;
  e.pinned = prepare;
  e.serial = ctx_.nextSerial++;
  e.lines.clear();
  ForEachLine(text, [&](std::string_view line) {
    TextLine tl;
    SdlFont::Extent ext = font->Measure(line);
    SpareTexture t = ext.w > 0 ? TextTexture(ext.w, ext.h, prepare) : SpareTexture{};
    if (t.tex) {
      // Composed straight into the software renderer's pixels; through a buffer for a GPU.
      SDL_Rect area{0, 0, ext.w, ext.h};
      void* pixels = nullptr;
      int pitch = 0;
      if (ctx_.software && SDL_LockTexture(t.tex, &area, &pixels, &pitch) == 0) {
        font->RenderInto(line, ext, pixels, pitch);
        SDL_UnlockTexture(t.tex);
      } else {
        size_t n = static_cast<size_t>(ext.w) * static_cast<size_t>(ext.h);
        if (lineBuf_.size() < n) lineBuf_.resize(n);
        font->RenderInto(line, ext, lineBuf_.data(), ext.w * 4);
        SDL_UpdateTexture(t.tex, &area, lineBuf_.data(), ext.w * 4);
      }
      tl.tex = t.tex;
      tl.w = ext.w;
      tl.h = ext.h;
      tl.texW = t.w;
      tl.texH = t.h;
    }
    e.lines.push_back(tl);
  });
  ctx_.rasterSpent += static_cast<double>(SDL_GetPerformanceCounter() - t0) /
                  static_cast<double>(SDL_GetPerformanceFrequency());
  ++ctx_.rasterCount;
  node.key() = key;
  return &texts_.insert(std::move(node)).position->second;
}

const std::string& TextCache::Wrapped(const std::string& text, uint64_t& hash, int px, float maxW) {
  // The breaks are worked out at one size for every size whose box holds as many ems.
  constexpr int kWrapPx = 64;
  const float ems = maxW / static_cast<float>(std::max(px, 1));
  uint64_t key = Mix(hash, static_cast<uint64_t>(std::lround(ems * 64)));
  WrapSlot& slot = wrapped_[key % wrapped_.size()];
  if (slot.used && slot.key == key) {
    hash = slot.hash;
    return slot.text;
  }
  slot.used = true;
  slot.key = key;
  slot.text.clear();
  SdlFont* f = Font(kWrapPx);
  const float limit = ems * kWrapPx;
  auto width = [f](std::string_view s) { return f ? static_cast<float>(f->Width(s)) : 0.f; };
  bool firstLine = true;
  ForEachLine(text, [&](std::string_view line) {
    if (!firstLine) slot.text += '\n';
    firstLine = false;
    // Greedy: each word on the line so far while the line fits; a word wider than the box
    // has a line of its own.
    const size_t start = slot.text.size();
    size_t lineStart = start;
    int breaks = 0;
    for (size_t pos = 0;;) {
      size_t space = line.find(' ', pos);
      std::string_view word =
          line.substr(pos, space == std::string_view::npos ? space : space - pos);
      size_t before = slot.text.size();
      if (before > lineStart) slot.text += ' ';
      slot.text += word;
      if (before > lineStart && width(std::string_view(slot.text).substr(lineStart)) > limit) {
        slot.text[before] = '\n';
        lineStart = before + 1;
        ++breaks;
      }
      if (space == std::string_view::npos) break;
      pos = space + 1;
    }
    if (breaks != 1) return;
    // Two lines: the break that leaves the longer of them shortest ("Failed to show / reward
    // video", not "Failed to show reward / video").
    std::string_view all = std::string_view(slot.text).substr(start);
    size_t best = all.find('\n');
    float bestWidth = std::max(width(all.substr(0, best)), width(all.substr(best + 1)));
    for (size_t at = 0; (at = all.find_first_of(" \n", at)) != std::string_view::npos; ++at) {
      float w = std::max(width(all.substr(0, at)), width(all.substr(at + 1)));
      if (w < bestWidth) {
        best = at;
        bestWidth = w;
      }
    }
    for (size_t k = start; k < slot.text.size(); ++k)
      if (slot.text[k] == '\n') slot.text[k] = ' ';
    slot.text[start + best] = '\n';
  });
  slot.hash = HashBytes(slot.text.data(), slot.text.size());
  hash = slot.hash;
  return slot.text;
}
