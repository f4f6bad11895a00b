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
  std::string chainTemplate = "chain";  // a WorldText for the chain callout
  // A popup close in time and place to the one before (the steps of one chain) starts this
  // much above where that one has risen to, so that they never pile up.
  float stackStep = 0.6f;

  static constexpr const char* kPoolName = "fxpool";

  // "+ value" at `pos`, rising 1.5 and fading out over 1.5 s.
  // A popup that follows another one at the same place within a second starts higher.
  void PlayFXScore(Vec3 pos, int64_t value);
  // "Chain xN" over a merge chain of N steps; a longer chain updates the callout on screen.
  void PlayFXChain(Vec3 pos, int steps);
  // A token from `pos` (0.2 to the right) that rises 1, waits 0.2 s and flies to `to`;
  // `action` runs when it arrives.
  void PlayFXPassTurn(Vec3 pos, Vec3 to, Action action);

 protected:
  void Awake() override;

 private:
  ObjectPool* Pool();
  Vec3 lastScorePos_;
  double lastScoreTime_ = -100;
  Handle<Node> lastScore_;
  Handle<Node> chain_;
};
