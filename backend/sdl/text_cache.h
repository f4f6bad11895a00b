// The text textures: each text drawn is rendered through FreeType at its own pixel size, a
// texture a line, and kept by text and size.
//
// A text whose size is still changing (a pop) is drawn scaled from its nearest size already
// made until its size settles (in the window's frames; a screenshot makes every text at its own
// size), and a text fitted to a box remembers the size it fitted at. Texts the scene prepared
// are pinned; past kLooseTexts others, a new text takes the place (and, when it holds the new
// line, the texture) of the one drawn longest ago. Textures of texts gone are kept as spares for
// new lines (bounded by count and bytes), so that new scores in play are drawn without making
// textures in the middle of a frame; a text the scene prepares takes only a spare of about its
// own size (it keeps it while the scene lasts).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/sdl/draw_context.h"

class SdlFont;

struct TextLine {
  SDL_Texture* tex = nullptr;  // the line in its top-left w x h pixels
  Twins twins;
  int w = 0, h = 0;
  int texW = 0, texH = 0;  // the texture's own size
};

struct TextEntry {
  std::string text;
  uint64_t textHash = 0;
  int px = 0;
  std::vector<TextLine> lines;
  int lineSkip = 0;
  uint32_t serial = 0;
  uint64_t lastUsed = 0;
  bool pinned = false;
};

// Calls `f` with each line of `text` (split at '\n', a '\r' before it left out).
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

class TextCache {
 public:
  static constexpr size_t kLooseTexts = 48;  // texts not prepared before one takes another's place
  static constexpr size_t kSpareTexts = 32;  // entries of texts gone kept for new ones
  static constexpr size_t kSpareTextures = 48;  // and their textures, up to kSpareTextBytes
  static constexpr size_t kSpareTextBytes = 256 * 1024;
  static constexpr int kSettleFrames = 3;

  explicit TextCache(DrawContext& ctx);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Opens the font (every text made so far goes); false, with the reason in *error when given,
  // when it cannot be read.
  bool SetFont(const std::string& path, std::string* error);
  bool HasFont() const { return font_ != nullptr; }

  // The text at `px` pixels (made now when missing); null with `fallback` set to its nearest
  // size made when that stands in while the size settles, or null when nothing can be drawn.
  // `prepare`: for the scene's preparation (pinned, made at once).
  TextEntry* Get(const std::string& text, uint64_t textHash, int px, bool prepare,
                 TextEntry** fallback);
  // The largest pixel size up to `px` at which the text fits maxW x maxH (0: no bound).
  int FitPixelSize(const std::string& text, uint64_t textHash, int px, float maxW, float maxH);
  // `text` (of hash `hash`) with each line broken at spaces to fit `maxW` at `px`; `hash`
  // becomes the result's. Two lines are broken where the longer of them is shortest.
  const std::string& Wrapped(const std::string& text, uint64_t& hash, int px, float maxW);

  // A new preparation: nothing pinned.
  void Unpin();
  // Gives back every text not drawn in the last frame and not pinned (a few spares stay).
  void Trim();
  void Clear();

  size_t Count() const { return texts_.size(); }
  size_t SpareTextures() const { return spareTextures_.size(); }
  // Bytes of pixels held in textures, twins and spares included.
  size_t Bytes() const;
  void DropUnusedTwins(uint64_t keep);

 private:
  using Map = std::unordered_map<uint64_t, TextEntry>;
  struct SpareTexture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  SdlFont* Font(int px);
  // A texture of at least w x h pixels for a line of text (exactly w x h for a GPU renderer,
  // which filters past the line's edge): a spare one, else a new one; null when none can be
  // made. `prepare`: for a text the scene prepares, which keeps it while the scene lasts: a
  // spare only of about its size (the larger ones stay for new texts in play), and no spare
  // made beside a new one.
  SpareTexture TextTexture(int w, int h, bool prepare);
  // The entry a new text is stored in (its first line w x h pixels): a spare one, else, when
  // there are many, the least recently used text not drawn in this frame (one whose texture
  // holds the line if any does), else a new one. Its textures are given back.
  Map::node_type TextNode(int w, int h);
  // Gives a text's textures back to the spares (destroyed past the spares' bound).
  void ReleaseText(TextEntry& e);
  // Drops a text from the cache, keeping its entry and textures for the next new text.
  Map::iterator RetireText(Map::iterator it);
  void DropSpares();
  void Destroy(TextEntry& e);
  void ForgetFits();

  DrawContext& ctx_;
  std::unique_ptr<SdlFont> font_;  // one face, set to the size in use
  Map texts_;
  // Entries and textures of texts no longer cached, kept for new ones, and the pixels a new
  // line is composed in.
  std::vector<Map::node_type> spareTexts_;
  std::vector<SpareTexture> spareTextures_;
  size_t spareTextureBytes_ = 0;
  std::vector<uint32_t> lineBuf_;
  // Fitted sizes by text, size and box; and per text the last size it was fitted at. Kept in
  // slots chosen by the key (a newer key takes an older one's slot): a memo only.
  struct FitSlot {
    uint64_t key = 0;
    int size = 0;  // 0: empty
  };
  std::vector<FitSlot> fitted_;
  struct FitMemo {
    uint64_t text = 0;
    int px = 0, size = 0;
  };
  std::vector<FitMemo> fitLast_;
  // Wrapped texts by text and box width in ems, in slots as the fits are.
  static constexpr size_t kWrapSlots = 64;
  struct WrapSlot {
    uint64_t key = 0;
    bool used = false;
    std::string text;
    uint64_t hash = 0;
  };
  std::vector<WrapSlot> wrapped_;
};
