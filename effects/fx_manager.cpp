#include "effects/fx_manager.h"

#include <algorithm>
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
  // The popups of a busy chain, the chain callout and the tokens may all be out at once.
  if (ObjectPool* pool = ObjectPool::Find(kPoolName)) {
    WarmUp(pool, scorePopupTemplate);
    WarmUp(pool, chainTemplate);
    WarmUp(pool, passTurnTemplate);
  }
}

void FXManager::WarmUp(ObjectPool* pool, const std::string& templateName) {
  size_t n = pool->FreeCount(templateName);
  std::vector<Node*> taken;
  taken.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (Node* item = pool->Take(templateName)) taken.push_back(item);
  // Back in reverse, so the free list keeps its order.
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

void FXManager::PlayFXScore(Vec3 pos, int64_t value) {
  ObjectPool* pool = Pool();
  Node* popup = pool ? pool->Take(scorePopupTemplate) : nullptr;
  if (!popup) return;
  double now = Time::time();
  bool follows = now - lastScoreTime_ < 1.0 &&
                 Vec2(pos.x - lastScorePos_.x, pos.y - lastScorePos_.y).Length() < 0.3f;
  Vec3 start = pos;
  // Above the previous popup where it has risen to by now.
  if (Node* previous = lastScore_.get(); follows && previous && previous->ActiveInHierarchy())
    start.y = std::max(pos.y, previous->WorldPosition().y + stackStep);
  lastScorePos_ = pos;
  lastScoreTime_ = now;
  lastScore_ = Handle<Node>(popup);
  popup->SetWorldPosition(start);
  WorldText* label = nullptr;
  WorldText* shadow = nullptr;
  ScoreLabels(popup, label, shadow);
  if (!label) {
    pool->GiveBack(popup);
    return;
  }
  label->text = "+ " + std::to_string(value);
  if (shadow) shadow->text = label->text;
  Tween::MoveY(popup, start.y + 1.5f, 1.5f);
  float shadowAlpha = shadow ? shadow->color.a : 0;
  float from = label->color.a;
  Tween::Value(popup, from, 0, 1,
               [popup, shadowAlpha](float a) {
                 WorldText* t = nullptr;
                 WorldText* s = nullptr;
                 ScoreLabels(popup, t, s);
                 if (t) t->color.a = a;
                 if (s) s->color.a = a * shadowAlpha;
               })
      .SetDelay(0.5f)
      .OnComplete([popup, shadowAlpha] {
        WorldText* t = nullptr;
        WorldText* s = nullptr;
        ScoreLabels(popup, t, s);
        GiveBackToPool(popup);
        if (t) t->color = Color(1, 1, 1, 1);
        if (s) s->color.a = shadowAlpha;
      });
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
