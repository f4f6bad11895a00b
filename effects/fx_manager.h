// The floating effects of the game scene: a score popup that rises and fades, and a
// pass-turn token that rises and flies to the pass button. Both come from the pool "fxpool"
// and go back to it when their animation ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/pool.h"

class FXManager : public Component, public SingleInstance<FXManager> {
 public:
  using Action = std::function<void()>;

  ObjectPool* fxpool = nullptr;
  // Template names in the pool: the popup carries a WorldText, the token a sprite.
  std::string scorePopupTemplate = "score";
  std::string passTurnTemplate = "token";

  static constexpr const char* kPoolName = "fxpool";

  // "+ value" at `pos`, rising 1.5 and fading out over 1.5 s.
  void PlayFXScore(Vec3 pos, int64_t value);
  // A token from `pos` (0.2 to the right) that rises 1, waits 0.2 s and flies to `to`;
  // `action` runs when it arrives.
  void PlayFXPassTurn(Vec3 pos, Vec3 to, Action action);

 protected:
  void Awake() override;

 private:
  ObjectPool* Pool();
};
