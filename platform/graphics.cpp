/*
 * Holds sprite definitions and line segments in static tables, picks the topmost collider under a
 * point, converts between screen and world, and runs toggles and text fields. A sprite id indexes
 * two tables that are filled and cleared together, the definition and its build state. A lazy
 * sprite runs its builder on the first Get, can lose its triangles in ReleaseShape and gets them
 * back from Shape. Picking walks the node tree, then ranks the hits. One text field at a time has
 * the keyboard, through a shared handle plus the field's own flag.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/named_table.h"
#include "platform/ui.h"

// ---- Sprites ---------------------------------------------------------------------------

namespace {
NamedTable<SpriteDef>& SpriteTable() {
  static NamedTable<SpriteDef> t;
  return t;
}
// What the table does not show of each sprite, by id.
struct SpriteState {
  std::function<SpriteDef()> build;  // a lazily added sprite's builder, kept for rebuilds
  bool built = false;     // built once: the size fields are known
  bool shape = false;     // the triangles are in memory
  bool building = false;  // its builder is running
  uint64_t version = 0;
};
std::vector<SpriteState>& States() {
  static std::vector<SpriteState> t;
  return t;
}
SpriteState* StateOf(SpriteId id) {
  auto& states = States();
  if (id < 0 || static_cast<size_t>(id) >= states.size()) return nullptr;
  return &states[static_cast<size_t>(id)];
}
// A new definition under `id`: a version never given before (not even before a Clear).
void SetState(SpriteId id, SpriteState state) {
  // Counts from 1 and is never reset, which leaves 0 free for Version to mean an unknown id.
  static uint64_t lastVersion = 0;
  auto& states = States();
  if (states.size() <= static_cast<size_t>(id)) states.resize(static_cast<size_t>(id) + 1);
  state.version = ++lastVersion;
  states[static_cast<size_t>(id)] = std::move(state);
}
// Runs the builder of lazily added sprite `id`: the first time the whole definition (keeping
// the registered name and family), later the triangles alone (the size fields stay as they are,
// read every frame).
void BuildShape(SpriteId id) {
  SpriteState* st = StateOf(id);
  if (!st || !st->build || st->shape || st->building) return;
  // A copy: the builder may ask for other sprites (never for itself), which may add to the
  // tables and move them.
  std::function<SpriteDef()> build = st->build;
  // While this is set, Get and Shape return the definition as it stands instead of running the
  // builder again.
  st->building = true;
  SpriteDef built = build();
  // Looked up again because the builder may have grown States() and left the old pointer dangling.
  // The definition is fetched only after the builder for the same reason.
  st = StateOf(id);
  st->building = false;
  SpriteDef& def = *SpriteTable().Get(id);
  if (st->built) {
    def.vertices = std::move(built.vertices);
    def.indices = std::move(built.indices);
  } else {
    built.name = std::move(def.name);
    built.family = std::move(def.family);
    def = std::move(built);
  }
  // The builders grow their lists as they go; what stays is only what the sprite has.
  def.vertices.shrink_to_fit();
  def.indices.shrink_to_fit();
  st->built = st->shape = true;
}
// Counts capacity rather than size, since that is the memory held and what ReleaseShape gives
// back.
size_t BytesOf(const SpriteDef& def) {
  return def.vertices.capacity() * sizeof(ShapeVertex) + def.indices.capacity() * sizeof(int);
}
std::vector<Lines::Segment>& SegmentTable() {
  static std::vector<Lines::Segment> t = [] {
    std::vector<Lines::Segment> v;
    v.reserve(1024);
    return v;
  }();
  return t;
}
}  // namespace

SpriteId Sprites::Add(SpriteDef def) {
  SpriteId id = SpriteTable().Add(std::move(def));
  SpriteState st;
  // With no builder stored, ReleaseShape refuses this sprite: its triangles could not be made
  // again.
  st.built = st.shape = true;
  SetState(id, std::move(st));
  return id;
}

SpriteId Sprites::AddLazy(const std::string& name, const std::string& family,
                          std::function<SpriteDef()> build) {
  SpriteDef placeholder;
  placeholder.name = name;
  placeholder.family = family;
  SpriteId id = SpriteTable().Add(std::move(placeholder));
  SpriteState st;
  st.build = std::move(build);
  st.built = st.shape = !st.build;  // no builder: an empty sprite, as Add of a bare definition
  SetState(id, std::move(st));
  return id;
}

// Makes sure the size fields are known, not that the triangles are in memory: after ReleaseShape
// the lists are empty and only Shape refills them.
const SpriteDef* Sprites::Get(SpriteId id) {
  SpriteState* st = StateOf(id);
  if (!st || !SpriteTable().Get(id)) return nullptr;
  if (!st->built && !st->building) {
    BuildShape(id);
    // One of a family stands in for the others on the same object (a block becomes any
    // number in play): the family is built together, not one member in the middle of play.
    const std::string family = Family(id);
    // An empty family means the sprite stands alone. Without this test all sprites with no family
    // would be built together.
    if (!family.empty())
      for (size_t j = 0; j < States().size(); ++j)
        if (!States()[j].built && Family(static_cast<SpriteId>(j)) == family)
          BuildShape(static_cast<SpriteId>(j));
  }
  return SpriteTable().Get(id);
}

const SpriteDef* Sprites::Shape(SpriteId id) {
  const SpriteDef* def = Get(id);
  SpriteState* st = StateOf(id);
  // Get has just built a new sprite with its triangles, so the work below is only for one whose
  // triangles were released.
  if (!def || st->shape || st->building) return def;
  BuildShape(id);
  // A copy, not the reference Family returns: the builders run below may move the table that holds
  // the string.
  const std::string family = Family(id);
  if (!family.empty())
    for (size_t j = 0; j < States().size(); ++j)
      if (States()[j].built && !States()[j].shape && Family(static_cast<SpriteId>(j)) == family)
        BuildShape(static_cast<SpriteId>(j));
  return SpriteTable().Get(id);
}

size_t Sprites::ReleaseShape(SpriteId id) {
  SpriteState* st = StateOf(id);
  SpriteDef* def = SpriteTable().Get(id);
  if (!st || !def || !st->build || !st->shape || st->building) return 0;
  size_t bytes = BytesOf(*def);
  // Swapping with an empty vector frees the storage, where clear() would keep the capacity. The
  // size fields and the version stay, so the sprite can still be measured and counts as the same
  // definition.
  std::vector<ShapeVertex>().swap(def->vertices);
  std::vector<int>().swap(def->indices);
  st->shape = false;
  return bytes;
}

const std::string& Sprites::Family(SpriteId id) {
  static const std::string kNone;
  const SpriteDef* def = SpriteTable().Get(id);
  return def ? def->family : kNone;
}

bool Sprites::Built(SpriteId id) {
  const SpriteState* st = StateOf(id);
  return st && st->built;
}

bool Sprites::HasShape(SpriteId id) {
  const SpriteState* st = StateOf(id);
  return st && st->shape;
}

size_t Sprites::ShapeBytes(SpriteId id) {
  const SpriteDef* def = SpriteTable().Get(id);
  return def && HasShape(id) ? BytesOf(*def) : 0;
}

size_t Sprites::ShapeBytes() {
  size_t bytes = 0;
  for (size_t i = 0; i < Count(); ++i) bytes += ShapeBytes(static_cast<SpriteId>(i));
  return bytes;
}

uint64_t Sprites::Version(SpriteId id) {
  const SpriteState* st = StateOf(id);
  return st && SpriteTable().Get(id) ? st->version : 0;
}

SpriteId Sprites::Find(const std::string& name) { return SpriteTable().Find(name); }
size_t Sprites::Count() { return SpriteTable().Count(); }
// Both tables go together because a state is found by its definition's id; one left behind would
// describe the wrong sprite.
void Sprites::Clear() {
  SpriteTable().Clear();
  States().clear();
}

// ---- Colliders ----------------------------------------------------------------------------

bool CircleCollider2D::OverlapPoint(Vec2 world) const {
  Vec3 c = node()->WorldPosition();
  Vec3 s = node()->WorldScale();
  // The larger scale keeps the shape a circle: radius 0.5 at scale (2, -3) gives 1.5. The absolute
  // values matter for mirrored nodes, while the offset below uses the signed scale and so mirrors
  // with them.
  float r = radius * std::max(std::abs(s.x), std::abs(s.y));
  float dx = world.x - (c.x + offset.x * s.x), dy = world.y - (c.y + offset.y * s.y);
  return dx * dx + dy * dy <= r * r;
}

bool PolygonCollider2D::OverlapPoint(Vec2 world) const {
  if (points.size() < 3) return false;
  Vec3 c = node()->WorldPosition();
  Vec3 s = node()->WorldScale();
  // Inside a convex polygon: the same side of every edge.
  int sign = 0;
  // For the square (0,0), (2,0), (2,2), (0,2), the point (3,1) gives +4 - 2 = 2 > 0 on the first
  // edge if measured as 2*1 - 0*3, then 0*1 - 2*1 = -2 on the second, so it is outside. Either
  // winding works, as only a change of sign counts.
  for (size_t i = 0; i < points.size(); ++i) {
    Vec2 a{c.x + points[i].x * s.x, c.y + points[i].y * s.y};
    const Vec2& nb = points[(i + 1) % points.size()];
    Vec2 b{c.x + nb.x * s.x, c.y + nb.y * s.y};
    float cross = (b.x - a.x) * (world.y - a.y) - (b.y - a.y) * (world.x - a.x);
    int sg = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    // The point lies on this edge's line, which decides nothing; a point on the border therefore
    // counts as inside.
    if (sg == 0) continue;
    if (sign == 0)
      sign = sg;
    else if (sg != sign)
      return false;
  }
  return true;
}

namespace {
// One collider under the point with its sort keys, compared in the order k1, k2, seq. Under a
// sorting group k1 is the group's order and k2 the node's own; without one they are the node's own
// order and 0.
struct Hit {
  Collider2D* c;
  int k1, k2;
  uint32_t seq;
};
// Walks depth first, parents before children, and an inactive node cuts off its whole subtree. The
// innermost enabled group applies: a sprite of order 2 in a group of order 5 gets (5, 2), and an
// ungrouped sprite of order 3 gets (3, 0).
void CollectColliders(Node* n, Vec2 p, const SortingGroup* group, uint32_t& seq,
                      std::vector<Hit>& out) {
  if (!n->ActiveSelf()) return;
  if (auto* g = n->GetComponent<SortingGroup>(); g && g->enabled()) group = g;
  int own = 0;
  if (auto* sr = n->GetComponent<SpriteRenderer>()) own = sr->sortingOrder;
  for (size_t i = 0; i < n->ComponentCount(); ++i) {
    auto* c = dynamic_cast<Collider2D*>(n->ComponentAt(i));
    if (c && c->enabled() && c->OverlapPoint(p))
      out.push_back({c, group ? group->sortingOrder : own, group ? own : 0, seq});
  }
  // Passed by reference, so the count runs on through the whole walk. Colliders on one node share
  // a number.
  ++seq;
  for (size_t i = n->NextActiveChild(0); i < n->ChildCount(); i = n->NextActiveChild(i + 1))
    CollectColliders(n->Child(i), p, group, seq, out);
}
}  // namespace

Collider2D* Physics2D::OverlapPoint(Vec2 world) {
  // Static so that its storage is reused from one call to the next; it must be emptied first.
  static std::vector<Hit> hits;
  hits.clear();
  uint32_t seq = 0;
  CollectColliders(Engine::Get().Root(), world, nullptr, seq, hits);
  Collider2D* best = nullptr;
  int b1 = 0, b2 = 0;
  uint32_t bs = 0;
  for (auto& h : hits) {
    // Higher keys win, and on equal keys the node visited later. The >= lets the later of two
    // colliders on the same node win as well.
    bool better = !best || h.k1 > b1 || (h.k1 == b1 && (h.k2 > b2 || (h.k2 == b2 && h.seq >= bs)));
    if (better) {
      best = h.c;
      b1 = h.k1;
      b2 = h.k2;
      bs = h.seq;
    }
  }
  return best;
}

// ---- Camera ------------------------------------------------------------------------------

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  // Screen coordinates start at a corner and the camera looks at the middle. At 100 pixels per
  // unit, 800 pixels wide and camera x 1, screen x 600 becomes 1 + (600 - 400) / 100 = 3.
  float upp = 1.f / PixelsPerUnit();
  return {position.x + (screen.x - pixelWidth / 2) * upp,
          position.y + (screen.y - pixelHeight / 2) * upp, screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  float ppu = PixelsPerUnit();
  return {(world.x - position.x) * ppu + pixelWidth / 2,
          (world.y - position.y) * ppu + pixelHeight / 2, world.z - position.z};
}

Camera& Camera::Main() { return Engine::Get().camera; }

// ---- Lines -------------------------------------------------------------------------------

void Lines::Draw(Vec3 a, Vec3 b, Color color) { SegmentTable().push_back({a, b, color}); }
const std::vector<Lines::Segment>& Lines::Current() { return SegmentTable(); }
// Segments pile up until this call; the vector keeps its capacity for the next ones.
void Lines::Clear() { SegmentTable().clear(); }

// ---- Canvas and controls -------------------------------------------------------------------

Rect Camera::SafeRect() const {
  Insets in = safeArea;
  // A negative inset counts as zero, so the safe area never reaches past the screen. On a width of
  // 1000, insets of 100 and 50 leave 100 to 950; insets of 400 and 400 leave 200, under the limit
  // of 250, and the full screen is used.
  float left = std::max(0.f, in.left), right = pixelWidth - std::max(0.f, in.right);
  float bottom = std::max(0.f, in.bottom), top = pixelHeight - std::max(0.f, in.top);
  // Insets that leave less than a quarter of either side are not a screen's: ignore them.
  if (right - left < pixelWidth / 4 || top - bottom < pixelHeight / 4)
    return {pixelWidth / 2, pixelHeight / 2, pixelWidth, pixelHeight};
  return Rect::FromEdges(left, bottom, right, top);
}

float Canvas::ScaleFactor() {
  Rect safe = Camera::Main().SafeRect();
  // The smaller ratio makes the reference size fit both ways: 1.5 across and 1.2 up gives 1.2.
  return std::min(safe.w / kReferenceWidth, safe.h / kReferenceHeight);
}

Rect Canvas::ScreenRect() { return Camera::Main().SafeRect(); }

Rect Canvas::FullScreenRect() {
  const Camera& cam = Camera::Main();
  return {cam.pixelWidth / 2, cam.pixelHeight / 2, cam.pixelWidth, cam.pixelHeight};
}

void Toggle::SetIsOn(bool on) {
  bool changed = on != isOn;
  // Set before the others are switched off and before any event, so handlers already see the new
  // state. The others' events come before this toggle's own.
  isOn = on;
  if (checkmark) checkmark->SetActive(on);
  // Only switching on reaches the group, so the nested SetIsOn(false) calls go no deeper. Toggles
  // under the same node that belong to another group are left alone.
  if (on && changed && group) {
    std::vector<Toggle*> all;
    group->node()->GetComponentsInChildren(all, true);
    for (Toggle* other : all)
      if (other != this && other->group == group && other->isOn) other->SetIsOn(false);
  }
  if (changed) onValueChanged.Invoke(on);
}

void Toggle::Click() {
  // Keeps a click from leaving the group with none on. SetIsOn has no such check, since it is what
  // turns the previous toggle off.
  if (isOn && group && !group->allowSwitchOff) return;
  SetIsOn(!isOn);
}

Toggle* ToggleGroup::ActiveToggle() const {
  std::vector<Toggle*> all;
  node()->GetComponentsInChildren(all, true);
  for (Toggle* t : all)
    if (t->group == this && t->isOn) return t;
  return nullptr;
}

void InputField::SetText(const std::string& t) {
  std::string v = t;
  if (characterLimit > 0 && v.size() > characterLimit) v.resize(characterLimit);
  // Compared after the cut: at a limit of 3, typing d after abc is cut back to abc and raises no
  // event.
  if (v == text) return;
  text = v;
  if (textComponent) textComponent->text = DisplayText();
  onValueChanged.Invoke(text);
}

void InputField::Click() { Focus(); }

namespace {
Handle<InputField>& CurrentField() {
  static Handle<InputField> field;
  return field;
}
}  // namespace

// The flag is checked as well as the handle because EndEdit and OnDisable clear only the flag.
InputField* InputField::Current() {
  InputField* f = CurrentField().get();
  return f && f->focused ? f : nullptr;
}

void InputField::Focus() {
  // The other field ends first, so its onEndEdit runs before this one has the keyboard.
  if (InputField* other = Current(); other && other != this) other->EndEdit();
  // Focusing a field that already has focus does not restart its blink.
  if (!focused) focusedAt_ = Engine::Get().time;
  focused = true;
  CurrentField() = Handle<InputField>(this);
}

void InputField::EndEdit() {
  if (!focused) return;
  // Cleared before DisplayText, which would otherwise leave the caret in the label. The early
  // return above means one onEndEdit for each edit.
  focused = false;
  if (textComponent) textComponent->text = DisplayText();
  if (focusMark) focusMark->SetActive(false);
  onEndEdit.Invoke(text);
}

std::string InputField::DisplayText() const {
  if (!focused || !showCaret || !interactable) return text;
  // On for 0.53 s, off for 0.53 s, starting on when the field takes focus.
  double phase = std::fmod(Engine::Get().time - focusedAt_, 1.06);
  // With focus taken at 10.0, time 11.3 gives phase 0.24 and shows the caret; time 10.6 gives 0.6
  // and hides it.
  return phase < 0.53 ? text + kCaret : text;
}

// Seconds until Update would change something by itself: 0 for now, kNotDue for nothing to wait
// for. It must follow the conditions in Update and DisplayText, or a due change would be missed.
// Key presses are not looked at here.
double InputField::UpdateDueIn() const {
  if (focusMark && focusMark->ActiveSelf() != focused) return 0;
  bool caret = focused && showCaret && interactable;
  // Text set directly, past SetText, can be over the limit; Update will cut it.
  if (focused && interactable && characterLimit > 0 && text.size() > characterLimit) return 0;
  if (!textComponent) return kNotDue;
  const std::string& shown = textComponent->text;
  if (!caret) return shown == text ? kNotDue : 0;
  double phase = std::fmod(Engine::Get().time - focusedAt_, 1.06);
  bool on = phase < 0.53;
  std::string_view mark = on ? kCaret : "";
  // Compares the label with text plus caret without joining them. The size test comes first, so
  // the two parts can't overlap.
  bool current =
      shown.size() == text.size() + mark.size() && shown.starts_with(text) && shown.ends_with(mark);
  if (!current) return 0;
  // Time to the next blink: phase 0.40 gives 0.13 until the caret goes, phase 0.80 gives 0.26
  // until it returns.
  return on ? 0.53 - phase : 1.06 - phase;
}

void InputField::Update() {
  if (focusMark && focusMark->ActiveSelf() != focused) focusMark->SetActive(focused);
  if (focused && interactable) {
    std::string t = text;
    if (Input::GetKeyDown(Key::Backspace) && !t.empty()) {
      // Remove one UTF-8 character.
      size_t i = t.size() - 1;
      while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
      // In a text ending in the bytes C3 A9, the loop steps back over A9, a continuation byte, to
      // C3, and both go.
      t.erase(i);
    }
    // Added after Backspace, so when both come in one frame the old character is removed, not the
    // new one.
    t += Input::TypedText();
    SetText(t);
    // Comes after SetText so that onEndEdit gets what was typed in the same frame.
    if (Input::GetKeyDown(Key::Return)) EndEdit();
  }
  if (!textComponent) return;
  if (!focused) {
    if (textComponent->text != text) textComponent->text = text;
    return;
  }
  std::string shown = DisplayText();
  if (textComponent->text != shown) textComponent->text = std::move(shown);
}

// A field that goes away mid-edit just lets go of the keyboard: its owner may be going too.
void InputField::OnDisable() {
  // Raises no onEndEdit. Current() returns null from here on, although the shared handle is left
  // as it is.
  focused = false;
  if (focusMark) focusMark->SetActive(false);
}
