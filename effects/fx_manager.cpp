#include "effects/fx_manager.h"

#include <string>

#include "platform/graphics.h"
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

void FXManager::PlayFXScore(Vec3 pos, int64_t value) {
  ObjectPool* pool = Pool();
  Node* popup = pool ? pool->Take(scorePopupTemplate) : nullptr;
  if (!popup) return;
  popup->SetWorldPosition(pos);
  WorldText* label = popup->GetComponentInChildren<WorldText>();
  if (!label) {
    pool->GiveBack(popup);
    return;
  }
  label->text = "+ " + std::to_string(value);
  Tween::MoveY(popup, pos.y + 1.5f, 1.5f);
  Handle<ObjectPool> owner(pool);
  Handle<Node> item(popup);
  Handle<WorldText> text(label);
  Tween::Alpha(label, 0, 1).SetDelay(0.5f).OnComplete([owner, item, text] {
    if (ObjectPool* p = owner.get()) p->GiveBack(item.get());
    if (WorldText* t = text.get()) t->color = Color(1, 1, 1, 1);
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
