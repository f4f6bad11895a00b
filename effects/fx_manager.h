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
  void Start() override;

 private:
  ObjectPool* Pool();
  // Takes every free instance of `templateName` and gives it back in the same order, so
  // that the pool's lists have their room before play (a take in play allocates nothing).
  void WarmUp(ObjectPool* pool, const std::string& templateName);
  // A pass-turn token in flight: where it flies and what runs when it arrives. The token's
  // tweens hold the slot's number, so handing them out allocates nothing.
  struct Flight {
    Handle<Node> token;
    Vec3 to;
    Action action;
  };
  static constexpr int kFlights = 8;
  Flight flights_[kFlights];
  // The effect manager a callback was made by, while it lives (0 matches none).
  inline static uint32_t serials_ = 0;
  uint32_t serial_ = ++serials_;
  static FXManager* Live(uint32_t serial);
  void FlightRisen(int slot);
  void FlightArrived(int slot);
  Vec3 lastScorePos_;
  double lastScoreTime_ = -100;
  Handle<Node> lastScore_;
  Handle<Node> chain_;
};
