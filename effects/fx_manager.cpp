#include "effects/fx_manager.h"

#include <algorithm>
#include <string>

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

namespace {
// The popup's shadow (a darker copy just below it) keeps it readable over bright blocks.
WorldText* ShadowOf(Node* popup) {
  Node* child = popup->Child(0);
  return child ? child->GetComponent<WorldText>() : nullptr;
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
  WorldText* label = popup->GetComponent<WorldText>();
  if (!label) label = popup->GetComponentInChildren<WorldText>();
  if (!label) {
    pool->GiveBack(popup);
    return;
  }
  label->text = "+ " + std::to_string(value);
  WorldText* shadow = ShadowOf(popup);
  if (shadow) shadow->text = label->text;
  Tween::MoveY(popup, start.y + 1.5f, 1.5f);
  Handle<ObjectPool> owner(pool);
  Handle<Node> item(popup);
  Handle<WorldText> text(label);
  Handle<WorldText> under(shadow);
  float shadowAlpha = shadow ? shadow->color.a : 0;
  float from = label->color.a;
  Tween::Value(popup, from, 0, 1,
               [text, under, shadowAlpha](float a) {
                 if (WorldText* t = text.get()) t->color.a = a;
                 if (WorldText* s = under.get()) s->color.a = a * shadowAlpha;
               })
      .SetDelay(0.5f)
      .OnComplete([owner, item, text, under, shadowAlpha] {
        if (ObjectPool* p = owner.get()) p->GiveBack(item.get());
        if (WorldText* t = text.get()) t->color = Color(1, 1, 1, 1);
        if (WorldText* s = under.get()) s->color.a = shadowAlpha;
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
  WorldText* label = callout->GetComponent<WorldText>();
  WorldText* shadow = ShadowOf(callout);
  std::string text = "Chain x" + std::to_string(steps);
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
  Handle<ObjectPool> owner(pool);
  Handle<Node> item(callout);
  Handle<WorldText> t(label), s(shadow);
  Tween::Value(callout, 1, 0, 0.4f,
               [t, s](float a) {
                 if (WorldText* l = t.get()) l->color.a = a;
                 if (WorldText* sh = s.get()) sh->color.a = 0.7f * a;
               })
      .SetDelay(1.0f)
      .OnComplete(Bind(this, [this, owner, item] {
        if (ObjectPool* p = owner.get()) p->GiveBack(item.get());
        if (chain_.get() == item.get()) chain_.reset();
      }));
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
