// Building the frame's draw list and dispatching UI clicks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/screen_overlay.h"
#include "platform/ui.h"

namespace {

// Sorted by k1, then k2, then seq, lowest drawn first. Outside a sorting group k1 is the
// renderer's own order and k2 is 0; inside one k1 is the group's order and k2 the renderer's. A
// sprite of order 7 in a group of order 2 gets (2, 7) and lies under an ungrouped sprite of order
// 3, which gets (3, 0).
struct WorldItem {
  int k1, k2;
  uint32_t seq;
  DrawCmd cmd;
};

// Set while the prepare list is built: inactive nodes, hidden colours and zero scales (things
// about to pop in) are drawn as if shown at rest.
bool g_prepare = false;

// A node scaled (almost) to nothing is at the start of a pop, or hidden by its scale: it is
// prepared at its size at rest.
Vec3 PrepareScale(Vec3 s) {
  // Keeps the sign, so a mirrored node stays mirrored: 0.05 becomes 1, -0.05 becomes -1, and 0.5
  // is left alone.
  auto one = [](float v) { return std::fabs(v) < 0.1f ? (v < 0 ? -1.f : 1.f) : v; };
  return {one(s.x), one(s.y), one(s.z)};
}

// While preparing, each scale up the chain is replaced before it is multiplied in. Replacing the
// finished product would lose sizes: a node of 0.5 under a parent of 0 has a product of 0, which
// would turn into 1 instead of 0.5.
Vec3 DrawScale(const Node* n) {
  if (!g_prepare) return n->WorldScale();
  Vec3 s = PrepareScale(n->localScale);
  for (const Node* p = n->Parent(); p; p = p->Parent()) {
    Vec3 ps = PrepareScale(p->localScale);
    s = {s.x * ps.x, s.y * ps.y, s.z * ps.z};
  }
  return s;
}

// The next child a walk visits: an active one, or while preparing any.
size_t NextChild(const Node* n, size_t from) { return g_prepare ? from : n->NextActiveChild(from); }

std::vector<WorldItem>& WorldItems() {
  static std::vector<WorldItem> v = [] {
    std::vector<WorldItem> r;
    r.reserve(512);
    return r;
  }();
  return v;
}

// Walks depth first. The group is passed down and so holds for a subtree only, while seq is shared
// by the whole walk and numbers the items in tree order.
void CollectWorld(Node* n, const Camera& cam, const SortingGroup* group, uint32_t& seq) {
  if (!n->ActiveSelf() && !(g_prepare && n->prepareHidden)) return;
  // An enabled canvas ends the world walk here; its subtree is left to WalkUi.
  if (auto* canvas = n->ComponentOfRole<Canvas>(Component::Role::Canvas);
      canvas && canvas->enabled())
    return;
  if (auto* g = n->ComponentOfRole<SortingGroup>(Component::Role::SortingGroup); g && g->enabled())
    group = g;
  for (size_t i = 0; i < n->ComponentCount(); ++i) {
    Component* c = n->ComponentAt(i);
    if (!c->enabled()) continue;
    if (c->role() == Component::Role::SpriteRenderer) {
      auto* sr = static_cast<SpriteRenderer*>(c);
      const SpriteDef* def = Sprites::Get(sr->sprite);
      if (!def || (sr->color.a <= 0 && !g_prepare)) continue;
      Vec3 p = cam.WorldToScreenPoint(n->WorldPosition());
      Vec3 s = DrawScale(n);
      float ppu = cam.PixelsPerUnit();
      DrawCmd d;
      d.kind = DrawCmd::Sprite;
      d.sprite = sr->sprite;
      // Sprite pixels become world units, then screen pixels: a sprite 128 wide at 64 per unit,
      // scaled by 1.5, with 100 screen pixels per unit comes to 2 * 1.5 * 100 = 300.
      d.dst = {p.x, p.y, def->width / def->pixelsPerUnit * s.x * ppu,
               def->height / def->pixelsPerUnit * s.y * ppu};
      d.color = sr->color;
      d.fixedSprite = sr->fixedSprite;
      if (!sr->scaleLoop.empty()) {
        // Each scale of the loop as the node's own, through its parents as DrawScale goes.
        sr->loopSizes.resize(sr->scaleLoop.size());
        for (size_t k = 0; k < sr->scaleLoop.size(); ++k) {
          Vec3 ls = sr->scaleLoop[k];
          for (const Node* p = n->Parent(); p; p = p->Parent()) {
            Vec3 ps = g_prepare ? PrepareScale(p->localScale) : p->localScale;
            ls = {ls.x * ps.x, ls.y * ps.y, ls.z * ps.z};
          }
          sr->loopSizes[k] = {def->width / def->pixelsPerUnit * ls.x * ppu,
                              def->height / def->pixelsPerUnit * ls.y * ppu};
        }
        // The command borrows the renderer's vector, so it can't outlive the renderer, and the
        // next build, a prepare one included, refills the same sizes.
        d.loopSizes = &sr->loopSizes;
      }
      WorldItems().push_back(
          {group ? group->sortingOrder : sr->sortingOrder, group ? sr->sortingOrder : 0, seq++, d});
    } else if (c->role() == Component::Role::WorldText) {
      auto* wt = static_cast<WorldText*>(c);
      if (wt->text.empty() || (wt->color.a <= 0 && !g_prepare)) continue;
      Vec3 p = cam.WorldToScreenPoint(n->WorldPosition());
      Vec3 s = DrawScale(n);
      float ppu = cam.PixelsPerUnit();
      DrawCmd d;
      d.kind = DrawCmd::Text;
      d.text = &wt->text;
      d.fontPx = wt->fontSize * s.y * ppu;
      d.dst = {p.x, p.y, wt->boxWidth * s.x * ppu, d.fontPx * 1.4f};
      d.fit = wt->boxWidth > 0;
      d.align = wt->align;
      d.color = wt->color;
      WorldItems().push_back(
          {group ? group->sortingOrder : wt->sortingOrder, group ? wt->sortingOrder : 0, seq++, d});
    }
  }
  // Children come after the node's own components, so at equal sorting orders they get a higher
  // seq and are drawn over their parent.
  for (size_t i = NextChild(n, 0); i < n->ChildCount(); i = NextChild(n, i + 1))
    CollectWorld(n->Child(i), cam, group, seq);
}

struct UiFrame {
  Rect rect;
  Vec2 scale;
};

UiFrame ChildFrame(const UiFrame& parent, const Node* n) {
  // The anchor is a fraction of the parent's rectangle, from its left or bottom edge. With a
  // parent centred on 200 and 400 wide, anchor 1 is at 200 - 200 + 400 = 400; a local position of
  // -50 under a parent scale of 2 then puts the centre at 300.
  float ax = parent.rect.cx - parent.rect.w / 2 + n->ui.anchor.x * parent.rect.w;
  float ay = parent.rect.cy - parent.rect.h / 2 + n->ui.anchor.y * parent.rect.h;
  UiFrame f;
  Vec3 ls = g_prepare ? PrepareScale(n->localScale) : n->localScale;
  f.scale = {parent.scale.x * ls.x, parent.scale.y * ls.y};
  f.rect = {ax + n->localPosition.x * parent.scale.x, ay + n->localPosition.y * parent.scale.y,
            n->ui.size.x * f.scale.x, n->ui.size.y * f.scale.y};
  const UiLayout& ui = n->ui;
  // Filling ignores the anchor and centres on the parent. The cap is in the node's own units:
  // under a parent 800 pixels wide, with a combined scale of 2 and a local one of 1, a maxWidth of
  // 300 limits the width to 600.
  if (ui.fillWidth) {
    f.rect.cx = parent.rect.cx + n->localPosition.x * parent.scale.x;
    f.rect.w = parent.rect.w * ls.x;
    if (ui.maxWidth > 0) f.rect.w = std::min(f.rect.w, ui.maxWidth * f.scale.x);
  }
  if (ui.fillHeight) {
    f.rect.cy = parent.rect.cy + n->localPosition.y * parent.scale.y;
    f.rect.h = parent.rect.h * ls.y;
  }
  // Runs after the fills so it sees their edges, and moves only those that reach the safe area's
  // edge. With the safe left at 40 and the screen's at 0, a left edge at 40.3 moves to 0 while one
  // at 41 stays. Children are then laid out in the widened rectangle.
  if (ui.bleed) {
    // Half a pixel of slack: an edge laid out on the canvas's edge may land a rounding off it.
    constexpr float kSlack = 0.5f;
    Rect safe = Canvas::ScreenRect(), screen = Canvas::FullScreenRect();
    float left = f.rect.Left(), right = f.rect.Right();
    float bottom = f.rect.Bottom(), top = f.rect.Top();
    if (left <= safe.Left() + kSlack) left = std::min(left, screen.Left());
    if (right >= safe.Right() - kSlack) right = std::max(right, screen.Right());
    if (bottom <= safe.Bottom() + kSlack) bottom = std::min(bottom, screen.Bottom());
    if (top >= safe.Top() - kSlack) top = std::max(top, screen.Top());
    f.rect = Rect::FromEdges(left, bottom, right, top);
  }
  return f;
}

UiFrame CanvasFrame() {
  float s = Canvas::ScaleFactor();
  return {Canvas::ScreenRect(), {s, s}};
}

// Hit candidates of the UI, in draw order.
struct UiHit {
  Rect rect;
  // Empty for a raycast target under no control; such a hit still covers what is beneath it but
  // has nothing to click.
  Handle<Selectable> control;
};

// One walk serves both drawing and hit testing, with out or hits null for the half not wanted, so
// both use the same layout. Opacity, shade and the control in charge pass down by value, so
// siblings don't affect each other.
void WalkUi(Node* n, const UiFrame& f, float alpha, float shade, std::vector<DrawCmd>* out,
            std::vector<UiHit>* hits, Selectable* control) {
  if (!n->ActiveSelf() && !(g_prepare && n->prepareHidden)) return;
  if (g_prepare) alpha = 1;
  if (auto* g = n->ComponentOfRole<CanvasGroup>(Component::Role::CanvasGroup); g && g->enabled()) {
    alpha *= g->alpha;
    // Dropping the list here silences the whole subtree; a group further down can't turn hits on
    // again.
    if (hits && !g->blocksRaycasts) hits = nullptr;
  }
  if (auto* sel = n->ComponentOfRole<Selectable>(Component::Role::Selectable);
      sel && sel->enabled()) {
    control = sel;
    if (sel->pressed && sel->interactable) shade *= 0.82f;
  }
  for (size_t i = 0; i < n->ComponentCount(); ++i) {
    Component* c = n->ComponentAt(i);
    if (!c->enabled()) continue;
    if (c->role() == Component::Role::Image) {
      auto* img = static_cast<Image*>(c);
      if (out && (g_prepare || (img->color.a * alpha > 0 && img->fillAmount > 0))) {
        DrawCmd d;
        d.kind = DrawCmd::Sprite;
        d.ui = true;
        d.sprite = img->sprite;
        d.dst = f.rect;
        d.color = {img->color.r * shade, img->color.g * shade, img->color.b * shade,
                   img->color.a * alpha};
        d.fill = img->fillAmount;
        out->push_back(d);
      }
      // Not tied to the drawing test above: a fully transparent image still catches the pointer if
      // it is a raycast target.
      if (hits && img->raycastTarget) hits->push_back({f.rect, Handle<Selectable>(control)});
    } else if (c->role() == Component::Role::Text) {
      auto* t = static_cast<Text*>(c);
      if (out && !t->text.empty() && (g_prepare || t->color.a * alpha > 0)) {
        DrawCmd d;
        d.kind = DrawCmd::Text;
        d.ui = true;
        d.text = &t->text;
        d.dst = f.rect;
        d.fontPx = t->fontSize * f.scale.y;
        d.fit = t->bestFit;
        d.wrap = t->wrap;
        d.align = t->align;
        d.color = {t->color.r * shade, t->color.g * shade, t->color.b * shade, t->color.a * alpha};
        out->push_back(d);
      }
      if (hits && t->raycastTarget) hits->push_back({f.rect, Handle<Selectable>(control)});
    } else if (hits && c == control && !n->ComponentOfRole<Image>(Component::Role::Image)) {
      // A control without an Image on its node offers its own rectangle. Comparing with control
      // keeps this to the node that holds it, so descendants don't add it again.
      hits->push_back({f.rect, Handle<Selectable>(control)});
    }
  }
  for (size_t i = 0; i < n->ChildCount(); ++i) {
    Node* ch = n->Child(i);
    WalkUi(ch, ChildFrame(f, ch), alpha, shade, out, hits, control);
  }
}

void CollectCanvases(Node* n, std::vector<Canvas*>& out) {
  if (!n->ActiveSelf() && !(g_prepare && n->prepareHidden)) return;
  if (auto* c = n->ComponentOfRole<Canvas>(Component::Role::Canvas); c && c->enabled()) {
    // Stops at the outermost enabled canvas of a branch; WalkUi then lays out a nested one as an
    // ordinary node.
    out.push_back(c);
    return;
  }
  for (size_t i = NextChild(n, 0); i < n->ChildCount(); i = NextChild(n, i + 1))
    CollectCanvases(n->Child(i), out);
}

// Returns a shared static list that the next call overwrites, so use it at once.
std::vector<Canvas*>& SortedCanvases(Node* root) {
  static std::vector<Canvas*> canvases;
  canvases.clear();
  CollectCanvases(root, canvases);
  // Few canvases: an insertion sort keeps tree order among equals and never allocates.
  for (size_t i = 1; i < canvases.size(); ++i)
    for (size_t j = i; j > 0 && canvases[j - 1]->sortingOrder > canvases[j]->sortingOrder; --j)
      std::swap(canvases[j - 1], canvases[j]);
  return canvases;
}

inline void HashBytes(uint64_t& h, const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
}

// A word at a time: the draw list is hashed every frame.
inline void HashWord(uint64_t& h, uint32_t v) {
  h ^= v;
  h *= 1099511628211ull;
  // The multiply carries changes only towards the high bits; this folds them back down.
  h ^= h >> 29;
}

// Truncates to sixteenths, so 10.01 and 10.05 both hash as 160 and tiny jitter can leave the
// fingerprint alone. Callers scale small ranges up first: a colour times 64 is told apart in steps
// of 1/1024.
inline void HashFloat(uint64_t& h, float f) {
  int32_t q = static_cast<int32_t>(f * 16.f);  // 1/16 pixel is below what anyone sees
  HashWord(h, static_cast<uint32_t>(q));
}

}  // namespace

namespace {
// The frame of `node` laid out under the canvas above it; false when no canvas is above it.
// Recursive rather than collecting the chain, so asking allocates nothing.
bool FrameUnderCanvas(const Node* node, UiFrame& out) {
  if (!node) return false;
  if (node->ComponentOfRole<Canvas>(Component::Role::Canvas)) {
    out = CanvasFrame();
    return true;
  }
  UiFrame parent;
  // A frame depends on its parent's, so the recursion climbs to the canvas first and lays out on
  // the way back.
  if (!FrameUnderCanvas(node->Parent(), parent)) return false;
  out = ChildFrame(parent, node);
  return true;
}
}  // namespace

Rect UiScreenRect(const Node* node) {
  UiFrame f;
  if (!FrameUnderCanvas(node, f)) return {};
  return f.rect;
}

// The order of appending is the layering: the sorted world, the lines, the canvases, then the
// screen overlays on top.
const std::vector<DrawCmd>& Engine::BuildDrawList() {
  draw_.clear();
  auto& items = WorldItems();
  items.clear();
  uint32_t seq = 0;
  CollectWorld(root_.get(), camera, nullptr, seq);
  // Tree order (seq) breaks ties, so a plain sort is stable and needs no buffer.
  std::sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.k1 != b.k1) return a.k1 < b.k1;
    if (a.k2 != b.k2) return a.k2 < b.k2;
    return a.seq < b.seq;
  });
  for (auto& it : items) draw_.push_back(it.cmd);
  for (auto& seg : Lines::Current()) {
    Vec3 a = camera.WorldToScreenPoint(seg.a), b = camera.WorldToScreenPoint(seg.b);
    DrawCmd d;
    d.kind = DrawCmd::Line;
    d.dst = {a.x, a.y, 0, 0};
    d.x2 = b.x;
    d.y2 = b.y;
    d.color = seg.color;
    draw_.push_back(d);
  }
  for (Canvas* c : SortedCanvases(root_.get()))
    WalkUi(c->node(), CanvasFrame(), 1, 1, &draw_, nullptr, nullptr);
  for (ScreenOverlay* o : ScreenOverlay::All()) o->AppendDraw(draw_);

  uint64_t h = 1469598103934665603ull;
  HashFloat(h, camera.pixelWidth);
  HashFloat(h, camera.pixelHeight);
  for (auto& d : draw_) {
    HashWord(h, static_cast<uint32_t>(d.kind) | (static_cast<uint32_t>(d.align) << 8) |
                    (d.fit ? 1u << 16 : 0u) | (d.ui ? 1u << 17 : 0u) | (d.wrap ? 1u << 18 : 0u));
    HashWord(h, static_cast<uint32_t>(d.sprite));
    HashFloat(h, d.dst.cx);
    HashFloat(h, d.dst.cy);
    HashFloat(h, d.dst.w);
    HashFloat(h, d.dst.h);
    HashFloat(h, d.color.r * 64);
    HashFloat(h, d.color.g * 64);
    HashFloat(h, d.color.b * 64);
    HashFloat(h, d.color.a * 64);
    HashFloat(h, d.fill * 256);
    HashFloat(h, d.fontPx);
    HashFloat(h, d.x2);
    HashFloat(h, d.y2);
    // Hashes the characters and not the pointer, as a component can change its text in place.
    if (d.text) HashBytes(h, d.text->data(), d.text->size());
  }
  drawHash_ = h;
  return draw_;
}

const std::vector<DrawCmd>& Engine::BuildPrepareList() {
  // The world and the canvases as BuildDrawList gathers them, into a list of its own.
  std::swap(draw_, prepare_);
  uint64_t hash = drawHash_;
  g_prepare = true;
  BuildDrawList();
  // Must be off again before anything else lays out, since ChildFrame serves UiScreenRect and
  // DispatchUi too.
  g_prepare = false;
  drawHash_ = hash;
  std::swap(draw_, prepare_);
  return prepare_;
}

void Engine::DispatchUi() {
  bool down = Input::GetPointerDown(), up = Input::GetPointerUp(), held = Input::GetPointer();
  // A wheel turned over a control (or a panel's dim) is the UI's, not the world's under it.
  bool wheel = Input::ScrollDelta() != 0;
  if (!down && !up && !held && !wheel) {
    Input::SetOverUI(false);
    return;
  }
  static std::vector<UiHit> hits;
  hits.clear();
  for (Canvas* c : SortedCanvases(root_.get()))
    WalkUi(c->node(), CanvasFrame(), 1, 1, nullptr, &hits, nullptr);
  Vec2 p = Input::PointerPosition();
  const UiHit* top = nullptr;
  // Backwards, since the last hit in draw order is the one on top.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it)
    if (it->rect.Contains(p)) {
      top = &*it;
      break;
    }
  Input::SetOverUI(top != nullptr);
  Selectable* under = top ? top->control.get() : nullptr;
  if (down) {
    if (InputField* f = InputField::Current(); f && f != under) f->EndEdit();
    if (Selectable* old = static_cast<Selectable*>(pressedControl_.get())) old->pressed = false;
    pressedControl_.reset();
    if (under && under->interactable && under->IsActiveAndEnabled()) {
      pressedControl_ = Handle<Component>(under);
      under->pressed = true;
    }
  }
  if (up) {
    auto* pressed = static_cast<Selectable*>(pressedControl_.get());
    // A press and release in the same frame still click, because the press was recorded just
    // above. The handle is cleared before Click, whose handler may press on with other changes to
    // the engine.
    pressedControl_.reset();
    if (pressed) {
      pressed->pressed = false;
      // Clicks only where the press began: pressing one control and releasing over another clicks
      // neither.
      if (pressed == under && pressed->interactable && pressed->IsActiveAndEnabled())
        pressed->Click();
    }
  }
}
