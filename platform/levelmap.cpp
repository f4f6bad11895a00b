#include "platform/levelmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/ui.h"

// ---- The record ------------------------------------------------------------------------

std::string LevelMap::StarsKey(int level) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Level.%03d.StarsCount", level);
  return buf;
}

namespace {
// StarsKey written into one string kept for it: a key looked up at the end of every play
// allocates nothing.
const std::string& StarsKeyText(int level) {
  // The next call on this thread overwrites the text, so the returned reference must be used
  // before another key is asked for.
  thread_local std::string key;
  char buf[48];
  std::snprintf(buf, sizeof buf, "Level.%03d.StarsCount", level);
  key.assign(buf);
  return key;
}
}  // namespace

// Without a preference store each level counts as having no stars, which leaves only level 1 open.
int LevelMap::GetStars(int level) {
  PrefStore* p = PrefStore::Current();
  return p ? p->GetInt(StarsKeyText(level), 0) : 0;
}

bool LevelMap::IsLocked(int level) {
  if (level < 2) return false;
  return GetStars(level - 1) <= 0;
}

void LevelMap::CompleteLevel(int level, int stars) {
  if (IsLocked(level) || stars < 1 || stars > 3) return;
  PrefStore* p = PrefStore::Current();
  if (!p) return;
  int stored = GetStars(level);
  if (stars > stored) p->SetInt(StarsKeyText(level), stars);
  if (stored <= 0) p->SetInt(WalkKey, level);
  if (LevelMap* map = Instance()) map->Refresh();
}

LevelMap::LevelEntry LevelMap::GetLevel(int number) { return {number, GetStars(number)}; }

// With stars 3, 1, 0, 0 the answer is 3: level 2 has a star, so level 3 is open, and it has none
// itself. An empty map gives 0 as well.
int LevelMap::FindFrontier(int levelCount) {
  for (int level = 1; level <= levelCount; ++level)
    if (!IsLocked(level) && GetStars(level) <= 0) return level;
  return 0;
}

LevelMap::Walk LevelMap::PendingWalk() {
  PrefStore* p = PrefStore::Current();
  int from = p ? p->GetInt(WalkKey, 0) : 0;
  if (from < 1 || from == std::numeric_limits<int>::max()) return {};
  return {from, from + 1};
}

void LevelMap::ClearPendingWalk() {
  if (PrefStore* p = PrefStore::Current(); p && p->HasKey(WalkKey)) p->DeleteKey(WalkKey);
}

// ---- Events ----------------------------------------------------------------------------

namespace {
// Token handlers of the level-selected event, in subscription order.
std::map<int, std::function<void(int)>>& SelectedSubscribers() {
  static std::map<int, std::function<void(int)>> subs;
  return subs;
}
std::map<int, std::function<void(int)>>& ReachedSubscribers() {
  static std::map<int, std::function<void(int)>> subs;
  return subs;
}
// Both events draw from this one counter, so no token is shared between them, and rising tokens
// make the maps iterate in subscription order.
int NextToken() {
  static int next = 0;
  return ++next;
}
// Calls each handler still subscribed when its turn comes.
void CallSubscribers(std::map<int, std::function<void(int)>>& live, int level) {
  // The loop runs over a copy, so handlers can change the live map without breaking the iteration.
  // One added during the run waits for the next event; one removed is skipped by the count test.
  auto subs = live;
  for (auto& [token, fn] : subs)
    if (live.count(token) && fn) fn(level);
}
}  // namespace

int LevelMap::SubscribeLevelSelected(std::function<void(int)> handler) {
  int token = NextToken();
  SelectedSubscribers()[token] = std::move(handler);
  return token;
}

void LevelMap::UnsubscribeLevelSelected(int token) { SelectedSubscribers().erase(token); }

int LevelMap::SubscribeLevelReached(std::function<void(int)> handler) {
  int token = NextToken();
  ReachedSubscribers()[token] = std::move(handler);
  return token;
}

void LevelMap::UnsubscribeLevelReached(int token) { ReachedSubscribers().erase(token); }

void LevelMap::ReportReached(int level) {
  LevelReached().Invoke(level);
  CallSubscribers(ReachedSubscribers(), level);
}

Event<int>& LevelMap::LevelSelected() {
  static Event<int> e;
  return e;
}

Event<int>& LevelMap::LevelReached() {
  static Event<int> e;
  return e;
}

void LevelMap::SelectLevel(int level) {
  if (!interactable || !clickEnabled || IsLocked(level)) return;
  LevelSelected().Invoke(level);
  // A handler may unsubscribe itself or others while the event runs.
  CallSubscribers(SelectedSubscribers(), level);
}

// ---- The camera --------------------------------------------------------------------------

void MapCamera::SetScrollBox(Vec3 center, Vec3 size) {
  hasBox_ = true;
  center_ = center;
  // Negative sizes are made positive, otherwise the lower and upper limits would change places.
  size_ = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
}

// The lowest camera centre that keeps the view's bottom edge in the box: centre 0, height 40 and
// half view 5 give -20 + 5 = -15. With height 6 the sum is 2, above the centre, so the min returns
// 0; MaxY mirrors this and both limits meet at the centre.
float MapCamera::MinY() const {
  if (!hasBox_) return -1e30f;
  float low = center_.y - size_.y / 2 + HalfHeight();
  return std::min(low, center_.y);
}

float MapCamera::MaxY() const {
  if (!hasBox_) return 1e30f;
  float high = center_.y + size_.y / 2 - HalfHeight();
  return std::max(high, center_.y);
}

float MapCamera::Clamp(float y) const {
  float lo = MinY(), hi = MaxY();
  if (hi < lo) return center_.y;  // the box is lower than the view
  return std::clamp(y, lo, hi);
}

// ---- Layout and culling --------------------------------------------------------------------

int LevelMap::LevelCount() const {
  return levelParent ? static_cast<int>(levelParent->ChildCount()) : 0;
}

// Numbers start at 1 and children at 0, so level 7 is child 6. Callers rely on null for a number
// outside the map, such as a frontier of 0.
MapLevel* LevelMap::Level(int number) const {
  if (!levelParent || number < 1 || number > LevelCount()) return nullptr;
  return levelParent->Child(static_cast<size_t>(number - 1))->GetComponent<MapLevel>();
}

Vec3 LevelMap::LevelPosition(int number) const {
  if (!levelParent || number < 1 || number > LevelCount()) return {};
  return levelParent->Child(static_cast<size_t>(number - 1))->WorldPosition();
}

void LevelMap::BeginLayout() {
  pending_ = true;
  laidOut_ = false;
  // A walk under way is dropped without reporting an arrival. A walk still waiting in
  // g_pendingWalk is kept for EndLayout.
  walk_.active = false;
  // Nothing of the map shows while the builder moves it.
  for (CullSet& set : sets_) ShowRange(set, 0, 0);
  // The active ranges are stored in the sets, so the hiding above has to come before this.
  sets_.clear();
  if (character) character->SetActive(false);
  if (lockedHint) lockedHint->SetActive(false);
  hintLeft_ = 0;
}

void LevelMap::EndLayout() {
  pending_ = false;
  laidOut_ = true;
  Index();
  frontier_ = FindFrontier(LevelCount());
  // Buttons dressed before the layout changed get their dots placed again.
  for (const Handle<MapLevel>& h : dressed_)
    if (MapLevel* level = h.get()) {
      PlaceDots(level);
      Style(level);
    }
  Walk w = PendingWalk();
  ClearPendingWalk();
  int count = LevelCount();
  // Only onto a level the stored progress has opened.
  if (w.from >= 1 && w.to <= count && !IsLocked(w.to)) {
    ScrollTo(w.from);
    StartWalk(w.from, w.to);
  } else {
    int at = frontier_ > 0 ? frontier_ : count;
    ScrollTo(at);
    PlaceCharacter(at);
  }
  Cull();
}

void LevelMap::Index() {
  sets_.clear();
  std::vector<Node*> parents;
  // The level parent goes first: LevelAtWorld and ActiveLevelCount expect the buttons in sets_[0].
  if (levelParent) parents.push_back(levelParent);
  for (Node* p : cullParents)
    if (p && p != levelParent) parents.push_back(p);
  for (Node* parent : parents) {
    CullSet set;
    set.parent = parent;
    set.items.reserve(parent->ChildCount());
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
      Node* child = parent->Child(i);
      if (child->IsDestroying()) continue;
      // The height is a snapshot. A child moved later is still culled by its old height until the
      // next layout indexes it again.
      set.items.push_back({Handle<Node>(child), child->WorldPosition().y});
      if (parent == levelParent) continue;  // the buttons' parts sit around a bare node
      float half = 0;
      if (auto* sr = child->GetComponent<SpriteRenderer>())
        if (const SpriteDef* def = Sprites::Get(sr->sprite))
          half = def->height / def->pixelsPerUnit * std::fabs(child->WorldScale().y) / 2;
      set.reach = std::max(set.reach, half);
    }
    // Cull searches the items by bisection, which needs them in rising height.
    auto lower = [](const Culled& a, const Culled& b) { return a.y < b.y; };
    // A path that climbs page by page is in order already.
    if (!std::is_sorted(set.items.begin(), set.items.end(), lower))
      std::stable_sort(set.items.begin(), set.items.end(), lower);
    // Everything starts hidden; Cull shows the part in view.
    for (Culled& c : set.items)
      if (Node* n = c.node.get(); n && n->ActiveSelf()) n->SetActive(false);
    // The new set's range is still 0 to 0, which matches its items all being hidden.
    sets_.push_back(std::move(set));
  }
}

// Touches only the difference between the old and new range. Going from 10..20 to 12..22, upper
// ends excluded, hides 10 and 11, shows 20 and 21 and leaves the rest alone, so the cost follows
// the movement and not the map's size.
void LevelMap::ShowRange(CullSet& set, size_t lo, size_t hi) {
  auto show = [&](size_t i, bool on) {
    Node* n = set.items[i].node.get();
    // A node destroyed since indexing gives null here and is passed over; its slot stays so that
    // the indices hold.
    if (!n || n->ActiveSelf() == on) return;
    n->SetActive(on);
    if (on)
      if (auto* level = n->GetComponent<MapLevel>()) {
        if (!level->dressed) Dress(level);
      }
  };
  // Switch off what leaves the range, then on what enters it.
  for (size_t i = set.lo; i < set.hi; ++i)
    if (i < lo || i >= hi) show(i, false);
  for (size_t i = lo; i < hi; ++i)
    if (i < set.lo || i >= set.hi) show(i, true);
  set.lo = lo;
  set.hi = hi;
}

void LevelMap::Cull() {
  if (!laidOut_) return;
  float y = CameraY(), half = camera_.HalfHeight();
  for (CullSet& set : sets_) {
    // Sprites are kept by their own extent; bare nodes (the level buttons, whose parts sit
    // around them) by the margin.
    float reach = set.reach > 0 ? set.reach + 0.25f : cullMargin;
    // With the camera at 20, half view 5 and margin 1.5 the band is 13.5 to 26.5. The two searches
    // below include items lying exactly on either edge.
    float low = y - half - reach, high = y + half + reach;
    auto lo = std::lower_bound(set.items.begin(), set.items.end(), low,
                               [](const Culled& c, float v) { return c.y < v; });
    auto hi = std::upper_bound(lo, set.items.end(), high,
                               [](float v, const Culled& c) { return v < c.y; });
    ShowRange(set, static_cast<size_t>(lo - set.items.begin()),
              static_cast<size_t>(hi - set.items.begin()));
  }
  // UpdateDueIn compares these with the camera to notice a move made outside Update.
  culledY_ = y;
  culledHalf_ = half;
}

size_t LevelMap::ActiveLevelCount() const {
  // Without a level parent the first set belongs to another parent, whose children must not be
  // counted as levels.
  if (sets_.empty() || sets_[0].parent != levelParent) return 0;
  return sets_[0].hi - sets_[0].lo;
}

// ---- Buttons -------------------------------------------------------------------------------

// Tells the renderer every scale the standing character's breath steps through in Animate
// (the same arithmetic), so that each is made once and drawn one to one.
static void DeclareBreath(Node* n, int steps, float depth) {
  auto* sr = n ? n->GetComponent<SpriteRenderer>() : nullptr;
  if (!sr || !sr->scaleLoop.empty()) return;
  constexpr float kTurn = 2 * 3.14159265f;
  for (int k = 0; k < steps; ++k) {
    float s = 1.0f + depth * std::sin(kTurn * static_cast<float>(k) / steps);
    sr->scaleLoop.push_back(Vec3{2.0f - s, s, 1});
  }
}

// The frontier glow is made once, at the largest scale of its pulse, and drawn scaled down
// from it through the pulse: a soft glow loses nothing to that, and a raster for each of the
// pulse's seven sizes would hold 0.6 MB more on a phone-sized map.
static void DeclareGlow(Node* n, float depth) {
  auto* sr = n ? n->GetComponent<SpriteRenderer>() : nullptr;
  if (!sr || !sr->scaleLoop.empty()) return;
  float s = 1.0f + depth;
  sr->scaleLoop.push_back(Vec3{s, s, 1});
}

void LevelMap::Dress(MapLevel* level) {
  level->dressed = true;
  dressed_.emplace_back(level);
  if (checkLevel) level->damage = checkLevel(level->number);
  if (!dressLevel) return;
  level->parts = dressLevel(level->node(), level->number);
  PlaceDots(level);
  Style(level);
}

void LevelMap::PlaceDots(MapLevel* level) {
  auto& dots = level->parts.pathDots;
  if (dots.empty()) return;
  int n = level->number, count = LevelCount();
  auto at = [this, count](int k) {
    // Numbers past either end repeat the end level, so the curve has four points even at the first
    // and last level.
    return levelParent->Child(static_cast<size_t>(std::clamp(k, 1, count) - 1))->localPosition;
  };
  // Along a smooth curve through the levels around (a Catmull-Rom spline from the previous
  // level to this one), clear of both faces.
  Vec3 p0 = at(n - 2), p1 = at(n - 1), p2 = at(n), p3 = at(n + 1);
  size_t total = dots.size();
  for (size_t k = 0; k < total; ++k) {
    if (!dots[k]) continue;
    // No path leads to level 1, so its dots are hidden.
    dots[k]->node()->SetActive(n > 1);
    // Dots spread from 0.26 to 0.74 of the way: five land at 0.26, 0.38, 0.50, 0.62 and 0.74. A
    // single dot sits at 0.5, which also avoids dividing by zero.
    float t =
        0.26f + 0.48f * (total == 1 ? 0.5f : static_cast<float>(k) / static_cast<float>(total - 1));
    float t2 = t * t, t3 = t2 * t;
    Vec3 p = (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
              (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
             0.5f;
    // The curve is in the level parent's space; subtracting this level's position makes it an
    // offset from the button.
    dots[k]->node()->localPosition = p - p2;
  }
}

void LevelMap::Style(MapLevel* level) {
  if (!level->dressed) return;
  LevelButtonParts& p = level->parts;
  int n = level->number;
  bool locked = IsLocked(n);
  bool damaged = level->Damaged();
  bool frontier = n == frontier_ && !damaged;
  int stars = locked ? 0 : GetStars(n);
  SpriteId face = locked ? faceLocked : (frontier ? faceFrontier : faceOpen);
  if (damaged) face = faceDamaged != kNoSprite ? faceDamaged : faceLocked;
  if (p.face) p.face->sprite = face;
  if (p.number) p.number->color = locked || damaged ? numberLocked : numberOpen;
  // The damage says more than the lock: the level can't be played even once it opens.
  if (p.lockMark) p.lockMark->SetActive(locked && !damaged);
  if (p.damagedMark) p.damagedMark->SetActive(damaged);
  if (p.frontierMark) p.frontierMark->SetActive(frontier);
  if (frontier) DeclareGlow(p.frontierMark, kGlowDepth);
  // Stars it earned before it was damaged still show (they opened the next level).
  if (p.starRow) p.starRow->SetActive(!locked && (!damaged || stars > 0));
  for (int k = 0; k < 3; ++k)
    if (p.stars[k]) p.stars[k]->sprite = k < stars ? starOn : starOff;
  for (SpriteRenderer* dot : p.pathDots)
    if (dot) dot->color = locked ? pathLocked : pathOpen;
}

// The frontier moves first, then all dressed buttons are restyled, so the old frontier loses its
// mark as the new one gains it.
void LevelMap::Refresh() {
  frontier_ = FindFrontier(LevelCount());
  for (const Handle<MapLevel>& h : dressed_)
    if (MapLevel* level = h.get()) Style(level);
}

int LevelMap::LevelAtWorld(Vec2 world) const {
  if (sets_.empty() || sets_[0].parent != levelParent) return 0;
  const CullSet& set = sets_[0];
  int best = 0;
  // Squared distances are compared, with the tap radius as the starting limit. At 0.62 the limit
  // is 0.3844; centres 0.3 and 0.5 away score 0.09 and 0.25, so the nearer wins, and a point
  // outside all circles gives 0.
  float bestD = tapRadius * tapRadius;
  for (size_t i = set.lo; i < set.hi; ++i) {
    Node* n = set.items[i].node.get();
    if (!n || !n->ActiveSelf()) continue;
    auto* level = n->GetComponent<MapLevel>();
    if (!level) continue;
    Vec3 p = n->WorldPosition();
    float dx = world.x - p.x, dy = world.y - p.y, d = dx * dx + dy * dy;
    if (d <= bestD) {
      bestD = d;
      best = level->number;
    }
  }
  return best;
}

void LevelMap::TapLevel(int level) {
  if (!interactable || !clickEnabled) return;
  MapLevel* entry = Level(level);
  if (entry && entry->Damaged()) {
    RefuseTap(level, entry->damage);
    return;
  }
  if (IsLocked(level)) {
    RefuseTap(level, "Finish level " + std::to_string(level - 1) + " first");
    return;
  }
  Node* button = entry && entry->dressed ? entry->parts.button : nullptr;
  if (button) {
    Tween::CancelAll(button);
    button->localScale = {1, 1, 1};
    button->localPosition = {0, 0, 0};
    Tween::Scale(button, {1.15f, 1.15f, 1}, 0.08f).SetLoops(2);
  }
  SelectLevel(level);
}

void LevelMap::RefuseTap(int level, const std::string& text) {
  MapLevel* entry = Level(level);
  Node* button = entry && entry->dressed ? entry->parts.button : nullptr;
  if (button) {
    Tween::CancelAll(button);
    button->localPosition = {-0.06f, 0, 0};
    Tween::MoveLocal(button, {0.06f, 0, 0}, 0.05f)
        .SetLoops(6)
        .SetEase(Ease::InOutQuad)
        .OnComplete([h = Handle<Node>(button)] {
          if (Node* b = h.get()) b->localPosition = {0, 0, 0};
        });
  }
  if (lockedHint) {
    if (lockedHintText) lockedHintText->text = text;
    // It pops up to the size the scene gave it.
    if (!hintScaleKnown_) hintScale_ = lockedHint->localScale;
    hintScaleKnown_ = true;
    Tween::CancelAll(lockedHint);
    lockedHint->localScale = hintScale_ * 0.6f;
    Tween::Scale(lockedHint, hintScale_, 0.18f).SetEase(Ease::OutBack);
    lockedHint->SetActive(true);
    Vec3 at = LevelPosition(level) + lockedHintOffset;
    Vec3 wanted = at;
    const Camera& cam = camera_.camera();
    float halfView =
        cam.pixelHeight > 0 ? cam.orthographicSize * cam.pixelWidth / cam.pixelHeight : 0;
    if (lockedHintHalfWidth > 0 && halfView > lockedHintHalfWidth)
      at.x = std::clamp(at.x, cam.position.x - halfView + lockedHintHalfWidth,
                        cam.position.x + halfView - lockedHintHalfWidth);
    lockedHint->SetWorldPosition(at);
    if (lockedHintTail) {
      float s = hintScale_.x;
      lockedHintTail->localPosition.x = s != 0 ? (wanted.x - at.x) / s : 0;
    }
    hintLeft_ = lockedHintTime;
  }
}

// ---- Camera, input and animation ---------------------------------------------------------------

void LevelMap::SetCameraY(float y) {
  Camera& cam = camera_.camera();
  // A scroll box also pins the camera sideways to its centre, so the map scrolls only up and down.
  if (camera_.HasScrollBox()) cam.position.x = camera_.BoxCenter().x;
  cam.position.y = camera_.Clamp(y);
}

void LevelMap::ScrollTo(int level) {
  if (level < 1 || level > LevelCount()) return;
  SetCameraY(LevelPosition(level).y + camera_.HalfHeight() * 0.2f);
}

float LevelMap::FitHalfHeight(const Camera& cam, float width) {
  if (cam.pixelWidth <= 0) return cam.orthographicSize;
  float upright = Canvas::kReferenceHeight / Canvas::kReferenceWidth;
  return std::max(cam.pixelHeight / cam.pixelWidth, upright) * width * 0.5f;
}

bool LevelMap::FitPending() const {
  const Camera& cam = camera_.camera();
  if (fitWidth <= 0 || cam.pixelWidth <= 0) return false;
  return std::fabs(FitHalfHeight(cam, fitWidth) - cam.orthographicSize) >= 1e-4f;
}

void LevelMap::FitCamera() {
  if (!FitPending()) return;
  Camera& cam = camera_.camera();
  cam.orthographicSize = FitHalfHeight(cam, fitWidth);
  SetCameraY(CameraY());
}

void LevelMap::Update() {
  FitCamera();
  // Runs after the fit, so the first scroll and cull already use the right view size.
  if (!laidOut_ && !pending_) EndLayout();
  if (interactable && Input::GetKeyDown(Key::Escape) && !backScene.empty()) {
    SceneManager::LoadScene(backScene);
    return;
  }
  if (pending_) return;
  float dt = Time::deltaTime();
  if (interactable) {
    HandlePointer();
    float wheel = Input::ScrollDelta();
    if (wheel != 0 && !Input::IsPointerOverUI()) {
      // The wheel takes over from a glide, which would otherwise keep pulling the camera.
      velocity_ = 0;
      SetCameraY(CameraY() + wheel * wheelStep);
    }
  } else {
    tracking_ = dragging_ = false;
    velocity_ = 0;
  }
  if (!tracking_ && velocity_ != 0) {
    float before = CameraY();
    SetCameraY(before + velocity_ * dt);
    // Exponential decay makes the glide independent of the frame rate: after one second about 2%
    // of the speed is left.
    velocity_ *= std::exp(-4.0f * dt);
    // A camera that did not move is held at a limit of the box. Dropping the speed to exactly 0
    // there lets UpdateDueIn report rest.
    if (std::fabs(velocity_) < 0.15f || CameraY() == before) velocity_ = 0;
  }
  Animate(dt);
  Cull();
}

// Seconds until Update has work to do, 0 meaning at once. Whatever new motion is added to Update
// or Animate needs a case here, or it may stall on a still map.
double LevelMap::UpdateDueIn() const {
  if (FitPending() || (!laidOut_ && !pending_)) return 0;
  if (pending_) return kNotDue;  // the builder's routine runs the frames
  if (walk_.active || tracking_ || velocity_ != 0) return 0;
  if (CameraY() != culledY_ || camera_.HalfHeight() != culledHalf_) return 0;
  double due = kNotDue;
  MapLevel* f = Level(frontier_);
  bool glows = f && f->dressed && f->parts.frontierMark;
  // The time left in the current pulse step: with 0.05 s gathered of 0.125 s, the next change is
  // due in 0.075 s.
  if (glows || (character && character->ActiveSelf()))
    due = std::max(0.0, 1.0 / kPulseSteps - static_cast<double>(pulse_));
  if (hintLeft_ > 0) due = std::min(due, static_cast<double>(hintLeft_));
  return due;
}

void LevelMap::HandlePointer() {
  float ppu = camera_.camera().PixelsPerUnit();
  float scale = Canvas::ScaleFactor();
  if (ppu <= 0 || scale <= 0) return;
  Vec2 p = Input::PointerPosition();
  if (Input::GetPointerDown() && !Input::IsPointerOverUI()) {
    tracking_ = true;
    dragging_ = false;
    velocity_ = 0;
    pressPos_ = lastPos_ = p;
    Vec3 w = camera_.camera().ScreenToWorldPoint({p.x, p.y, 0});
    // Remembered so that the release can check it is still over the same level.
    pressedLevel_ = LevelAtWorld(w.xy());
  }
  if (!tracking_) return;
  bool up = Input::GetPointerUp();
  if (!Input::GetPointer() && !up) {  // the pointer went away without a release
    tracking_ = dragging_ = false;
    return;
  }
  // Measured in canvas units so that the slop feels alike on all screens: at scale 2 the 28 units
  // are 56 pixels.
  float dx = (p.x - pressPos_.x) / scale, dy = (p.y - pressPos_.y) / scale;
  if (!dragging_ && dx * dx + dy * dy > tapSlop * tapSlop) dragging_ = true;
  if (dragging_) {
    // The camera moves against the pointer so that the map follows it: 96 pixels up at 192 per
    // unit lowers the camera by 0.5.
    float step = -(p.y - lastPos_.y) / ppu;
    SetCameraY(CameraY() + step);
    float dt = Time::deltaTime();
    // Blending in 40% of each frame's speed evens out jerky pointer steps; what remains at release
    // becomes the glide in Update.
    if (dt > 0) velocity_ = 0.6f * velocity_ + 0.4f * (step / dt);
  }
  lastPos_ = p;
  if (!up) return;
  tracking_ = false;
  // A drag never ends as a tap, even when the pointer has come back to where it was pressed.
  if (dragging_) {
    dragging_ = false;
    return;
  }
  Vec3 w = camera_.camera().ScreenToWorldPoint({p.x, p.y, 0});
  int level = LevelAtWorld(w.xy());
  if (level != 0 && level == pressedLevel_) TapLevel(level);
}

void LevelMap::PlaceCharacter(int level) {
  characterLevel_ = level;
  if (!character) return;
  DeclareBreath(character, kBreathSteps, kBreathDepth);
  character->SetActive(level > 0);
  if (level > 0) character->SetWorldPosition(LevelPosition(level) + characterOffset);
}

void LevelMap::StartWalk(int from, int to) {
  PlaceCharacter(from);
  walk_ = {};
  walk_.active = true;
  walk_.from = from;
  walk_.to = to;
  walk_.delay = walkDelay;
}

void LevelMap::Animate(float dt) {
  // The slow breathing of the frontier glow and the standing character moves in steps, a
  // few a second, through a loop of a whole number of steps: a still map then repaints its
  // small animated patch on those frames only, and shows a handful of sizes over and over,
  // each drawn from a texture made once, rather than a new size every frame (a step of a
  // pixel or two still reads as a smooth pulse).
  pulse_ += dt;
  constexpr float kStep = 1.0f / kPulseSteps;
  while (pulse_ >= kStep) {
    pulse_ -= kStep;
    beat_ = (beat_ + 1) % (kGlowSteps * kBreathSteps);
  }
  constexpr float kTurn = 2 * 3.14159265f;
  const float glowPhase = kTurn * static_cast<float>(beat_ % kGlowSteps) / kGlowSteps;
  const float breathPhase = kTurn * static_cast<float>(beat_ % kBreathSteps) / kBreathSteps;
  if (walk_.active) {
    if (walk_.delay > 0) {
      walk_.delay -= dt;
    } else {
      walk_.t = std::min(1.0f, walk_.t + (walkTime > 0 ? dt / walkTime : 1.0f));
      float e = walk_.t * walk_.t * (3 - 2 * walk_.t);
      Vec3 a = LevelPosition(walk_.from), b = LevelPosition(walk_.to);
      Vec3 at = a + (b - a) * e + characterOffset;
      // Three little hops on the way.
      at.y += 0.32f * std::fabs(std::sin(walk_.t * 3.14159265f * 3));
      if (character) character->SetWorldPosition(at);
      if (!tracking_ && velocity_ == 0) {
        float target = at.y + camera_.HalfHeight() * 0.2f;
        SetCameraY(CameraY() + (target - CameraY()) * std::min(1.0f, dt * 5));
      }
      if (walk_.t >= 1) {
        walk_.active = false;
        PlaceCharacter(walk_.to);
        ReportReached(walk_.to);
      }
    }
  }
  if (character && character->ActiveSelf()) {
    // Breathing while it stands, a squash on every hop while it walks.
    float s = walk_.active && walk_.delay <= 0
                  ? 1.0f - 0.08f * std::fabs(std::cos(walk_.t * 3.14159265f * 3))
                  : 1.0f + kBreathDepth * std::sin(breathPhase);
    character->localScale = {2.0f - s, s, 1};
  }
  if (MapLevel* f = Level(frontier_); f && f->dressed && f->parts.frontierMark) {
    float s = 1.0f + kGlowDepth * std::sin(glowPhase);
    f->parts.frontierMark->localScale = {s, s, 1};
  }
  if (hintLeft_ > 0) {
    hintLeft_ -= dt;
    if (hintLeft_ <= 0 && lockedHint) lockedHint->SetActive(false);
  }
}

void LevelMap::OnDisable() {
  // A press or glide cut off here must not resume from stale positions when the map is enabled
  // again.
  tracking_ = dragging_ = false;
  velocity_ = 0;
}
