#include "effects/fx_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/lifetime.h"
#include "platform/log.h"
#include "platform/tween.h"

void FXManager::Awake() {
  ClaimScene(this);
  fxpool = ObjectPool::Find(kPoolName);
}

ObjectPool* FXManager::Pool() {
  if (!fxpool) fxpool = ObjectPool::Find(kPoolName);
  if (!fxpool) Log::Error("FXManager: no pool named \"fxpool\"");
  return fxpool;
}

void FXManager::Start() {
  // The popups of a busy chain, the chain callout, the tokens and a blast's pieces may all
  // be out at once.
  if (ObjectPool* pool = ObjectPool::Find(kPoolName)) WarmUp(pool);
}

void FXManager::WarmUp(ObjectPool* pool) {
  const std::string* templates[] = {&scorePopupTemplate, &chainTemplate,      &passTurnTemplate,
                                    &blastRingTemplate,  &blastFlashTemplate, &blastSparkTemplate,
                                    &blastShardTemplate};
  std::vector<Node*> taken;
  for (const std::string* name : templates) {
    size_t n = pool->FreeCount(*name);
    for (size_t i = 0; i < n; ++i)
      if (Node* item = pool->Take(*name)) taken.push_back(item);
  }
  // Back in reverse, so each free list keeps its order.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) pool->GiveBack(*it);
}

FXManager* FXManager::Live(uint32_t serial) {
  FXManager* fx = Instance();
  return fx && !fx->IsDestroying() && fx->serial_ == serial ? fx : nullptr;
}

namespace {
// The popup's text and its shadow (a darker copy just below it, which keeps it readable
// over bright blocks). Found again by each step of its animation: its tweens end with the
// popup, so the popup is alive whenever they call, and they hold one pointer only.
void ScoreLabels(Node* popup, WorldText*& label, WorldText*& shadow) {
  label = popup->GetComponent<WorldText>();
  if (!label) label = popup->GetComponentInChildren<WorldText>();
  Node* child = popup->Child(0);
  shadow = child ? child->GetComponent<WorldText>() : nullptr;
}

void GiveBackToPool(Node* item) {
  auto* pooled = item ? item->GetComponent<PooledObject>() : nullptr;
  if (pooled && pooled->pool) pooled->pool->GiveBack(item);
}
}  // namespace

float FXManager::RiseLimit(float fontSize) const {
  if (!hudBandBottom) return 1e30f;
  const Camera& cam = Camera::Main();
  float band = cam.ScreenToWorldPoint({0, hudBandBottom(), 0}).y;
  // The text's top, a little over half its size above its centre, keeps a gap to the band.
  return band - 0.6f * fontSize;
}

void FXManager::PlayFXScore(Vec3 pos, int64_t value) {
  ObjectPool* pool = Pool();
  Node* popup = pool ? pool->Take(scorePopupTemplate) : nullptr;
  if (!popup) return;
  WorldText* label = nullptr;
  WorldText* shadow = nullptr;
  ScoreLabels(popup, label, shadow);
  if (!label) {
    pool->GiveBack(popup);
    return;
  }
  double now = Time::time();
  bool follows = now - lastScoreTime_ < 1.0 &&
                 Vec2(pos.x - lastScorePos_.x, pos.y - lastScorePos_.y).Length() < 0.3f;
  Vec3 start = pos;
  // Above the previous popup where it has risen to by now.
  if (Node* previous = lastScore_.get(); follows && previous && previous->ActiveInHierarchy())
    start.y = std::max(pos.y, previous->WorldPosition().y + stackStep);
  // Below the HUD's band: a popup never rises onto the score. One whose block is under the
  // band already stays where it starts.
  float limit = RiseLimit(label->fontSize);
  if (start.y > limit) start.y = std::max(pos.y, limit);
  lastScorePos_ = pos;
  lastScoreTime_ = now;
  lastScore_ = Handle<Node>(popup);
  stamps_[nextStamp_ % kStamps] = {popup, nextStamp_};
  ++nextStamp_;
  popup->SetWorldPosition(start);
  label->text = "+ " + std::to_string(value);
  if (shadow) shadow->text = label->text;
  float shadowAlpha = shadow ? shadow->color.a : 0;
  scoreShadowAlpha_ = shadowAlpha;
  if (start.y + 1.5f <= limit) {
    Tween::MoveY(popup, start.y + 1.5f, 1.5f);
  } else {
    // The same rise, cut off where it would enter the band: it stops there, and makes the
    // points already waiting there in its way give way.
    float stop = std::max(start.y, limit);
    Tween::Value(popup, start.y, start.y + 1.5f, 1.5f,
                 [popup, stop, parked = false](float y) mutable {
                   Vec3 p = popup->WorldPosition();
                   p.y = std::min(y, stop);
                   popup->SetWorldPosition(p);
                   if (y < stop || parked) return;
                   parked = true;
                   // The popup lives under the manager's pool, so the manager is this one.
                   if (FXManager* fx = Instance()) fx->Parked(popup);
                 });
  }
  FadeScore(popup, shadowAlpha, label->color.a, 0.5f, 1);
}

void FXManager::FadeScore(Node* popup, float shadowAlpha, float from, float delay, float seconds) {
  Tween::Value(popup, from, 0, seconds,
               [popup, shadowAlpha](float a) {
                 WorldText* t = nullptr;
                 WorldText* s = nullptr;
                 ScoreLabels(popup, t, s);
                 if (t) t->color.a = a;
                 if (s) s->color.a = a * shadowAlpha;
               })
      .SetDelay(delay)
      .OnComplete([popup, shadowAlpha] {
        WorldText* t = nullptr;
        WorldText* s = nullptr;
        ScoreLabels(popup, t, s);
        GiveBackToPool(popup);
        if (t) t->color = Color(1, 1, 1, 1);
        if (s) s->color.a = shadowAlpha;
      });
}

uint32_t FXManager::StampOf(const Node* popup) const {
  uint32_t latest = 0;
  for (const Stamp& s : stamps_)
    if (s.popup == popup) latest = std::max(latest, s.stamp);
  return latest;
}

void FXManager::Parked(Node* popup) {
  WorldText* label = nullptr;
  WorldText* shadow = nullptr;
  ScoreLabels(popup, label, shadow);
  Node* pool = popup->Parent();
  if (!label || !pool) return;
  Vec3 at = popup->WorldPosition();
  // Digits of the bold face are about 0.7 of the text size wide.
  float halfWidth = 0.35f * label->fontSize;
  for (size_t i = pool->NextActiveChild(0); i < pool->ChildCount();
       i = pool->NextActiveChild(i + 1)) {
    Node* other = pool->Child(i);
    auto* pooled = other ? other->GetComponent<PooledObject>() : nullptr;
    if (!pooled || other == popup || pooled->templateName != scorePopupTemplate) continue;
    WorldText* t = nullptr;
    WorldText* s = nullptr;
    ScoreLabels(other, t, s);
    Vec3 p = other->WorldPosition();
    if (!t || std::abs(p.y - at.y) > 0.5f * label->fontSize) continue;
    float reach = halfWidth * static_cast<float>(t->text.size() + label->text.size());
    if (std::abs(p.x - at.x) >= reach) continue;
    // Of two popups in one place under the band the later one stays; the other fades at
    // once, its rise over (an earlier one may arrive second: it rose from lower down).
    bool otherIsLater = StampOf(other) > StampOf(popup);
    Node* gives = otherIsLater ? popup : other;
    WorldText* fading = otherIsLater ? label : t;
    Tween::CancelAll(gives);
    FadeScore(gives, scoreShadowAlpha_, fading->color.a, 0, 0.12f);
    if (otherIsLater) return;
  }
}

void FXManager::PlayFXChain(Vec3 pos, int steps) {
  Node* callout = chain_.get();
  ObjectPool* pool = Pool();
  if (!callout) {
    callout = pool ? pool->Take(chainTemplate) : nullptr;
    if (!callout) return;
    chain_ = Handle<Node>(callout);
  }
  Tween::CancelAll(callout);
  WorldText* label = nullptr;
  WorldText* shadow = nullptr;
  ScoreLabels(callout, label, shadow);
  if (!callout->GetComponent<WorldText>()) label = nullptr;  // the callout's own text only
  char text[32];
  std::snprintf(text, sizeof text, "Chain x%d", steps);
  if (label) {
    label->text = text;
    label->color.a = 1;
  }
  if (shadow) {
    shadow->text = text;
    shadow->color.a = 0.7f;
  }
  // Under the merging block, clear of the points that rise above it; it pops in, then fades.
  callout->SetWorldPosition(pos + Vec3(0, -0.85f, 0));
  callout->localScale = {0.01f, 0.01f, 1};
  Tween::Scale(callout, {1, 1, 1}, 0.25f).SetEase(Ease::OutBack);
  Tween::Value(callout, 1, 0, 0.4f,
               [callout](float a) {
                 WorldText* l = callout->GetComponent<WorldText>();
                 Node* child = callout->Child(0);
                 WorldText* sh = child ? child->GetComponent<WorldText>() : nullptr;
                 if (l) l->color.a = a;
                 if (sh) sh->color.a = 0.7f * a;
               })
      .SetDelay(1.0f)
      .OnComplete([callout, serial = serial_] {
        FXManager* fx = Live(serial);
        if (!fx) return;
        GiveBackToPool(callout);
        if (fx->chain_.get() == callout) fx->chain_.reset();
      });
}

void FXManager::PlayFXPassTurn(Vec3 pos, Vec3 to, Action action) {
  ObjectPool* pool = Pool();
  Node* token = pool ? pool->Take(passTurnTemplate) : nullptr;
  if (!token) {
    // Without the effect the turn is still earned.
    if (action) action();
    return;
  }
  token->SetWorldPosition(pos + Vec3(0.2f, 0, 0));
  // A slot is free once its flight has landed, or was cut short (its token is gone or back
  // in the pool, or is this very token, taken again).
  for (Flight& f : flights_) {
    Node* t = f.token.get();
    auto* pooled = t ? t->GetComponent<PooledObject>() : nullptr;
    if (f.token && (!t || t == token || (pooled && pooled->inPool))) f = {};
  }
  int slot = 0;
  while (slot < kFlights && flights_[slot].token) ++slot;
  if (slot < kFlights) {
    flights_[slot] = {Handle<Node>(token), to, std::move(action)};
    Tween::MoveY(token, pos.y + 1, 0.5f).OnComplete([serial = serial_, slot] {
      if (FXManager* fx = Live(serial)) fx->FlightRisen(slot);
    });
    return;
  }
  // More tokens in flight than slots (never in play): the flight carries its own data.
  Handle<ObjectPool> owner(pool);
  Handle<Node> item(token);
  Tween::MoveY(token, pos.y + 1, 0.5f).OnComplete([owner, item, to, action = std::move(action)] {
    Node* t = item.get();
    if (!t) return;
    float d = Vec3::Distance(t->WorldPosition(), to);
    Tween::Move(t, to, d * 0.06f)
        .SetDelay(0.2f)
        .SetEase(Ease::Linear)
        .OnComplete([owner, item, action] {
          if (ObjectPool* p = owner.get()) p->GiveBack(item.get());
          if (action) action();
        });
  });
}

void FXManager::FlightRisen(int slot) {
  Flight& f = flights_[slot];
  Node* t = f.token.get();
  if (!t) {
    f = {};
    return;
  }
  float d = Vec3::Distance(t->WorldPosition(), f.to);
  Tween::Move(t, f.to, d * 0.06f)
      .SetDelay(0.2f)
      .SetEase(Ease::Linear)
      .OnComplete([serial = serial_, slot] {
        if (FXManager* fx = Live(serial)) fx->FlightArrived(slot);
      });
}

void FXManager::FlightArrived(int slot) {
  Flight& f = flights_[slot];
  Action action = std::move(f.action);
  Node* t = f.token.get();
  f = {};
  GiveBackToPool(t);
  if (action) action();
}

// ---- The blast ------------------------------------------------------------------------------

namespace {
// Fixed offsets that keep the burst's pieces from lining up like spokes (the game's random
// source is left alone: a burst must not change the numbers that come next).
constexpr float kJitter[10] = {0.31f, -0.42f, 0.12f, 0.47f, -0.18f, -0.36f, 0.22f, -0.05f, 0.40f, -0.27f};
constexpr int kSparks = 10;
constexpr int kShards = 8;
constexpr float kTwoPi = 6.2831853f;

Vec3 Outward(float angle, float distance) {
  return {std::cos(angle) * distance, std::sin(angle) * distance, 0};
}
}  // namespace

Node* FXManager::TakePiece(ObjectPool* pool, const std::string& templateName, Vec3 pos) {
  if (!pool || pool->FreeCount(templateName) == 0) return nullptr;
  Node* piece = pool->Take(templateName);
  if (!piece) return nullptr;
  Tween::CancelAll(piece);
  piece->SetWorldPosition(pos);
  piece->localScale = {1, 1, 1};
  return piece;
}

namespace {
// Back to the pool at the size it was made at, so that it is drawn from the same raster next
// time.
void GiveBackPiece(Node* piece) {
  piece->localScale = {1, 1, 1};
  GiveBackToPool(piece);
}
}  // namespace

// The pieces are made at the largest size they show at and only ever shrink; a piece that
// changes size does so at a steady pace (linear), so that no size in between lingers.
void FXManager::PlayFXBlast(Vec3 pos) {
  ObjectPool* pool = Pool();
  if (!pool) return;
  pos.z = 0;
  auto fade = [](Node* piece, Color color, float delay, float seconds) {
    auto* sprite = piece->GetComponent<SpriteRenderer>();
    if (!sprite) return;
    sprite->color = color;
    Tween::Alpha(sprite, 0, seconds).SetDelay(delay).SetEase(Ease::Linear);
  };
  // The shock ring spreads well past the neighbours and fades as it goes.
  if (Node* ring = TakePiece(pool, blastRingTemplate, pos)) {
    ring->localScale = {0.33f, 0.33f, 1};
    fade(ring, Color(1, 0.88f, 0.5f, 1), 0.1f, 0.3f);
    Tween::Scale(ring, {1, 1, 1}, 0.4f).SetEase(Ease::Linear).OnComplete([ring] {
      GiveBackPiece(ring);
    });
  }
  // A flash where the 12 stood.
  if (Node* flash = TakePiece(pool, blastFlashTemplate, pos)) {
    flash->localScale = {0.35f, 0.35f, 1};
    fade(flash, Color(1, 0.92f, 0.6f, 1), 0, 0.14f);
    Tween::Scale(flash, {1, 1, 1}, 0.14f).SetEase(Ease::Linear).OnComplete([flash] {
      GiveBackPiece(flash);
    });
  }
  // Sparks, fast and far, in two warm tints.
  for (int k = 0; k < kSparks; ++k) {
    Node* spark = TakePiece(pool, blastSparkTemplate, pos);
    if (!spark) break;
    float angle = kTwoPi * (static_cast<float>(k) + kJitter[k]) / kSparks;
    float distance = 1.35f + 0.55f * kJitter[(k + 3) % 10];
    fade(spark, k % 2 ? Color(1, 0.78f, 0.32f, 1) : Color(1, 0.96f, 0.72f, 1),
         0.12f + 0.1f * kJitter[(k + 6) % 10], 0.22f);
    Tween::Move(spark, pos + Outward(angle, distance), 0.4f).OnComplete([spark] {
      GiveBackPiece(spark);
    });
  }
  // Shards of the 12 itself, slower, between the sparks.
  for (int k = 0; k < kShards; ++k) {
    Node* shard = TakePiece(pool, blastShardTemplate, pos);
    if (!shard) break;
    float angle = kTwoPi * (static_cast<float>(k) + 0.5f + 0.6f * kJitter[(k + 1) % 10]) / kShards;
    float distance = 1.2f + 0.35f * kJitter[(k + 5) % 10];
    fade(shard, Color::White(), 0.25f, kBlastSeconds - 0.25f);
    Tween::Move(shard, pos + Outward(angle, distance), kBlastSeconds).OnComplete([shard] {
      GiveBackPiece(shard);
    });
  }
}

void FXManager::PlayFXShake(Node* target, float amplitude, float seconds) {
  if (!target) return;
  Node* shaking = shakeTarget_.get();
  if (shaking && shaking != target) ShakeEnd();  // the other node back where it stood
  if (shakeTarget_.get() != target) shakeBase_ = target->localPosition;
  shake_.Cancel();
  shakeTarget_ = Handle<Node>(target);
  shakeAmplitude_ = amplitude;
  shake_ = Tween::Value(target, 0, 1, seconds,
                        [serial = serial_](float t) {
                          if (FXManager* fx = Live(serial)) fx->ShakeStep(t);
                        })
               .SetEase(Ease::Linear)
               .OnComplete([serial = serial_] {
                 if (FXManager* fx = Live(serial)) fx->ShakeEnd();
               });
}

void FXManager::ShakeStep(float t) {
  Node* target = shakeTarget_.get();
  if (!target) return;
  // A jolt that swings to and fro (seven half-swings) along a turning line, dying out; its
  // length never exceeds the amplitude.
  float swing = shakeAmplitude_ * (1 - t) * std::sin(kTwoPi * 3.5f * t);
  float turn = 1.1f + 5.3f * t;
  target->localPosition = shakeBase_ + Vec3(std::cos(turn), std::sin(turn), 0) * swing;
}

void FXManager::ShakeEnd() {
  if (Node* target = shakeTarget_.get()) target->localPosition = shakeBase_;
  shakeTarget_.reset();
}
