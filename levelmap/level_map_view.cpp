/*
 * Places level buttons along a path and turns dragging, flings and the wheel into one clamped
 * vertical offset. Build creates the buttons, Refresh finds the frontier and restyles them, and
 * scrolling goes through SetScrollOffset, which moves the content and decorations and then culls
 * distant slots. Update handles input first, then fling motion, then the glow. Hit-testing skips
 * slots that culling has switched off, and content and buttonTemplate must be set before Build.
 */
#include "levelmap/level_map_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/tween.h"

int LevelMapView::CountLevels() {
  ResourceStore* store = ResourceStore::Current();
  if (!store) return 0;
  int n = 0;
  while (n < kMaxLevels && store->LoadText("Levels/" + std::to_string(n + 1))) ++n;
  return n;
}

int LevelMapView::FindFrontier(int levelCount) {
  for (int level = 1; level <= levelCount; ++level)
    if (!IsLocked(level) && GetStars(level) <= 0) return level;
  return 0;
}

// With the default layout level 1 sits at 250 and level 2 at 530.
float LevelMapView::SlotY(int level) const { return firstLevelY + (level - 1) * levelSpacing; }

float LevelMapView::SlotX(int level) const {
  // A zig-zag: centre, right, centre, left, centre, ...
  static constexpr float kSteps[4] = {0, 1, 0, -1};
  // In C++ the remainder of a negative number is negative, so 4 is added before the second
  // remainder. Level 0 gives -1, then 3, the left position; level 6 gives 1, the right one.
  int step = ((level - 1) % 4 + 4) % 4;  // also for level 0, the slot below the first
  return pathAmplitude * kSteps[step];
}

float LevelMapView::BaseScale(int level) const { return level == frontier_ ? 1.12f : 1.0f; }

float LevelMapView::ViewHeight() const { return std::max(0.0f, node()->ui.size.y - topInset); }

// The lowest offset puts the top of the path, three quarters of a spacing above the last slot, at
// the edge of the top bar. For ten levels at the default layout the top is 2770 + 210 = 2980, so a
// view height of 1750 gives -1230. A path shorter than the view gives 0 and does not scroll.
float LevelMapView::MinOffset() const {
  if (buttons_.empty()) return 0;
  float top = SlotY(LevelCount()) + levelSpacing * 0.75f;
  return std::min(0.0f, ViewHeight() - top);
}

void LevelMapView::SetScrollOffset(float offset) {
  // std::clamp requires its lower bound not to exceed the upper; MinOffset is never above 0, which
  // meets that.
  offset_ = std::clamp(offset, MinOffset(), 0.0f);
  if (content) content->localPosition.y = offset_;
  if (decor) decor->localPosition.y = offset_ * parallax;
  Cull();
}

void LevelMapView::ScrollTo(int level) {
  if (level < 1 || level > LevelCount()) return;
  SetScrollOffset(ViewHeight() / 2 - SlotY(level));
}

const LevelMapView::LevelButton* LevelMapView::ButtonOf(int level) const {
  if (level < 1 || level > LevelCount()) return nullptr;
  // Relies on level n being stored at index n - 1. Build appends in level order and empties the
  // list if a slot is missing.
  return &buttons_[level - 1];
}

void LevelMapView::Build(int levelCount) {
  // Set before the checks, so Start does not build a second time even when this attempt returns
  // early.
  built_ = true;
  if (!content) {
    Log::Error("The level map has no content node to put its buttons on");
    return;
  }
  if (!buttonTemplate) {
    Log::Error("The level map has no level button template");
    return;
  }
  if (levelCount <= 0) Log::Warning("No level files found: the level map is empty");
  levelCount = std::clamp(levelCount, 0, kMaxLevels);
  buttons_.clear();
  buttons_.reserve(levelCount);
  for (int level = 1; level <= levelCount; ++level) {
    LevelButton b = buttonTemplate(content, level);
    b.level = level;
    if (!b.slot) {
      Log::Error("The level button template made no slot for level " + std::to_string(level));
      buttons_.clear();
      return;
    }
    b.slot->localPosition = {SlotX(level), SlotY(level), 0};
    // The dots lead from the previous level to this one, in the slot's own space, spaced
    // evenly over the stretch between the two buttons.
    size_t n = b.pathDots.size();
    float dx = SlotX(level - 1) - SlotX(level), dy = -levelSpacing;
    float length = std::sqrt(dx * dx + dy * dy);
    // Distances run from this button towards the previous one. From level 2 to level 1 the default
    // stretch is about 369 long, so three dots sit at 118, 168 and 219. If the gaps leave no room,
    // the limits keep `to` from falling below `from` and the dots share one point.
    float from = std::min(dotGapEnd, length / 2), to = std::max(from, length - dotGapStart);
    for (size_t k = 0; k < n; ++k) {
      if (!b.pathDots[k]) continue;
      Node* dot = b.pathDots[k]->node();
      // The first level has no previous button to lead from, so its dots are hidden.
      if (level == 1) {
        dot->SetActive(false);
        continue;
      }
      // A single dot goes midway, which also avoids dividing by n - 1 when that is zero.
      float along = n == 1 ? (from + to) / 2 : from + (to - from) * k / (n - 1);
      dot->localPosition = {dx * along / length, dy * along / length, 0};
    }
    buttons_.push_back(b);
  }
  // Must come before the focus is chosen, because it sets frontier_. With no frontier the last
  // level is focused, and an empty map gets 0.
  Refresh();
  int focus = frontier_ > 0 ? frontier_ : LevelCount();
  velocity_ = 0;
  offset_ = 0;
  if (focus > 0)
    ScrollTo(focus);
  else
    SetScrollOffset(0);
}

void LevelMapView::Refresh() {
  // Found before the styling loop, since StyleButton and BaseScale compare each level with it.
  frontier_ = FindFrontier(LevelCount());
  for (LevelButton& b : buttons_) StyleButton(b);
}

void LevelMapView::StyleButton(LevelButton& b) {
  bool locked = IsLocked(b.level);
  bool frontier = b.level == frontier_;
  int stars = locked ? 0 : GetStars(b.level);
  if (b.face) b.face->sprite = locked ? faceLocked : (frontier ? faceFrontier : faceOpen);
  if (b.number) b.number->color = locked ? numberLocked : numberOpen;
  if (b.lockMark) b.lockMark->SetActive(locked);
  if (b.glow) b.glow->SetActive(frontier);
  if (b.starRow) b.starRow->SetActive(!locked);
  for (int k = 0; k < 3; ++k)
    if (b.stars[k]) b.stars[k]->sprite = k < stars ? starOn : starOff;
  for (Image* dot : b.pathDots)
    if (dot) dot->color = locked ? pathLocked : pathOpen;
  if (b.button) {
    float s = BaseScale(b.level);
    b.button->localScale = {s, s, 1};
  }
}

int LevelMapView::LevelAt(Vec2 screen) const {
  for (const LevelButton& b : buttons_) {
    if (!b.button || !b.slot->ActiveSelf()) continue;
    Rect r = UiScreenRect(b.button);
    // The target is a circle around the button's centre with half the longer side as radius: a
    // rectangle of 176 by 160 pixels is hit within 88 of its centre.
    float dx = screen.x - r.cx, dy = screen.y - r.cy, radius = std::max(r.w, r.h) / 2;
    if (dx * dx + dy * dy <= radius * radius) return b.level;
  }
  return 0;
}

// The band reaches one levelSpacing past each edge and uses the full view height, including the
// part under the top bar. At offset -1000 with a height of 2000 and the default spacing, slots
// from 720 to 3280 stay active.
void LevelMapView::Cull() {
  // Only the slots near the visible part are drawn and hit-tested.
  float low = -offset_ - levelSpacing, high = -offset_ + node()->ui.size.y + levelSpacing;
  for (LevelButton& b : buttons_) {
    float y = SlotY(b.level);
    bool show = y >= low && y <= high;
    if (b.slot->ActiveSelf() != show) b.slot->SetActive(show);
  }
}

void LevelMapView::Start() {
  if (!built_) Build(CountLevels());
}

void LevelMapView::Update() {
  float dt = Time::deltaTime();
  if (interactable) {
    HandlePointer();
    float wheel = Input::ScrollDelta();
    if (wheel != 0 && !Input::IsPointerOverUI()) {
      velocity_ = 0;
      SetScrollOffset(offset_ - wheel * levelSpacing * 0.5f);
    }
  } else {
    // Losing interactivity drops the press in progress, so it cannot finish as a tap once input
    // returns.
    tracking_ = dragging_ = false;
    velocity_ = 0;
  }
  if (!tracking_ && velocity_ != 0) {
    float before = offset_;
    SetScrollOffset(offset_ + velocity_ * dt);
    // Exponential decay makes the slowdown independent of the frame rate: after a quarter of a
    // second about 37% of the speed is left. The next line ends the fling below 20 units a second,
    // or when the clamp stopped the map from moving.
    velocity_ *= std::exp(-4.0f * dt);
    if (std::fabs(velocity_) < 20 || offset_ == before) velocity_ = 0;
  }
  Animate();
}

void LevelMapView::HandlePointer() {
  float scale = Canvas::ScaleFactor();
  // Pointer distances are divided by the scale below to turn pixels into canvas units.
  if (scale <= 0) return;
  Vec2 p = Input::PointerPosition();
  // A press that begins over other UI is never tracked, so its later movement and release are
  // ignored here.
  if (Input::GetPointerDown() && !Input::IsPointerOverUI()) {
    tracking_ = true;
    dragging_ = false;
    velocity_ = 0;
    pressPos_ = lastPos_ = p;
    pressedLevel_ = LevelAt(p);
  }
  if (!tracking_) return;
  bool up = Input::GetPointerUp();
  if (!Input::GetPointer() && !up) {  // the pointer went away without a release
    tracking_ = dragging_ = false;
    return;
  }
  float dx = (p.x - pressPos_.x) / scale, dy = (p.y - pressPos_.y) / scale;
  // Compares squares to avoid a root: 20 across and 20 up give 800, above 28 * 28 = 784, so that
  // is a drag. It stays one until release, even if the pointer comes back.
  if (!dragging_ && dx * dx + dy * dy > tapSlop * tapSlop) dragging_ = true;
  if (dragging_) {
    float step = (p.y - lastPos_.y) / scale;
    SetScrollOffset(offset_ + step);
    float dt = Time::deltaTime();
    // Blends in each frame's speed so that one uneven frame does not decide the fling. From rest,
    // 10 units in 0.02 seconds is 500 a second and contributes 200.
    if (dt > 0) velocity_ = 0.6f * velocity_ + 0.4f * (step / dt);
  }
  lastPos_ = p;
  if (!up) return;
  tracking_ = false;
  if (dragging_) {
    dragging_ = false;
    // velocity_ is left as it is, and Update carries on with it as the fling now that tracking_ is
    // false.
    return;
  }
  int level = LevelAt(p);
  // A tap counts only if press and release hit the same unlocked level.
  if (level == 0 || level != pressedLevel_ || !clickEnabled || IsLocked(level)) return;
  if (const LevelButton* b = ButtonOf(level); b && b->button) {
    float s = BaseScale(level);
    // Restores the resting scale first, so quick repeated taps do not build on a half-grown
    // button.
    Tween::CancelAll(b->button);
    b->button->localScale = {s, s, 1};
    Tween::Scale(b->button, {s * 1.15f, s * 1.15f, 1}, 0.08f).SetLoops(2);
  }
  SelectLevel(level);
}

void LevelMapView::Animate() {
  pulse_ += Time::deltaTime();
  // Without a frontier this is ButtonOf(0), which is null, so nothing pulses. Otherwise the glow's
  // scale swings between 0.92 and 1.08 while its alpha swings between 0.5 and 1.
  const LevelButton* b = ButtonOf(frontier_);
  if (!b || !b->glow) return;
  float s = 1.0f + 0.08f * std::sin(pulse_ * 4.0f);
  b->glow->localScale = {s, s, 1};
  if (auto* image = b->glow->GetComponent<Image>())
    image->color.a = 0.75f + 0.25f * std::sin(pulse_ * 4.0f);
}

void LevelMapView::OnDisable() {
  // Without this, a press or fling cut off by disabling would resume when the view is enabled
  // again.
  tracking_ = dragging_ = false;
  velocity_ = 0;
}
