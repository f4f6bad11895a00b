// The floating effects of the game scene: a score popup that rises and fades, a pass-turn
// token that rises and flies to the pass button, and the burst and board shake of a 12's
// blast. All come from the pool "fxpool" and go back to it when their animation ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/tween.h"

class FXManager : public Component, public SingleInstance<FXManager> {
 public:
  using Action = std::function<void()>;

  ObjectPool* fxpool = nullptr;
  // Template names in the pool: the popup carries a WorldText, the token a sprite.
  std::string scorePopupTemplate = "score";
  std::string passTurnTemplate = "token";
  std::string chainTemplate = "chain";  // a WorldText for the chain callout
  // The blast's pieces, sprites at the largest size they show at: the ring that spreads out,
  // the flash, the sparks and the shards.
  std::string blastRingTemplate = "blast_ring";
  std::string blastFlashTemplate = "blast_flash";
  std::string blastSparkTemplate = "blast_spark";
  std::string blastShardTemplate = "blast_shard";
  // A popup close in time and place to the one before (the steps of one chain) starts this
  // much above where that one has risen to, so that they never pile up.
  float stackStep = 0.6f;
  // The lower edge (screen pixels, y up) of the HUD's band along the top of the screen, asked
  // for each popup: a popup that would rise into it stops below it. Empty: no band.
  std::function<float()> hudBandBottom;

  static constexpr const char* kPoolName = "fxpool";

  // "+ value" at `pos`, rising 1.5 and fading out over 1.5 s.
  // A popup that follows another one at the same place within a second starts higher.
  void PlayFXScore(Vec3 pos, int64_t value);
  // "Chain xN" over a merge chain of N steps; a longer chain updates the callout on screen.
  void PlayFXChain(Vec3 pos, int steps);
  // A token from `pos` (0.2 to the right) that rises 1, waits 0.2 s and flies to `to`;
  // `action` runs when it arrives.
  void PlayFXPassTurn(Vec3 pos, Vec3 to, Action action);
  // The burst of a 12's blast at `pos`: a ring spreading out, a flash, and sparks and shards
  // flying off, all gone after kBlastSeconds. Pieces the pool has none of left are left out:
  // the burst never makes an object.
  void PlayFXBlast(Vec3 pos);
  // Shakes `target` about where it stands, at most `amplitude` away, dying out over
  // `seconds`; it ends exactly where it started. A shake of the same node while one runs
  // takes over from it.
  void PlayFXShake(Node* target, float amplitude, float seconds);

  static constexpr float kBlastSeconds = 0.45f;

 protected:
  void Awake() override;
  void Start() override;

 private:
  ObjectPool* Pool();
  // Takes every free instance of every effect template at once and gives them back in the
  // same order, so that the pool's lists have their room before play for all the effects
  // that may be out together (a take in play allocates nothing).
  void WarmUp(ObjectPool* pool);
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
  // The world y a popup's centre may rise to under the HUD's band, for a text of `fontSize`;
  // none (a very large y) without a band.
  float RiseLimit(float fontSize) const;
  // A free piece of the template, reset to `pos`, or none when the pool has none free.
  Node* TakePiece(ObjectPool* pool, const std::string& templateName, Vec3 pos);
  // A popup has stopped under the HUD's band: of it and the popups it covers there, all but
  // the one shown last fade at once.
  void Parked(Node* popup);
  // The order the popups were shown in: the latest number given to a popup (0: none).
  uint32_t StampOf(const Node* popup) const;
  struct Stamp {
    const Node* popup = nullptr;  // compared only
    uint32_t stamp = 0;
  };
  static constexpr int kStamps = 16;  // more than the popups the pool holds
  Stamp stamps_[kStamps];
  uint32_t nextStamp_ = 1;
  // Fades a popup's text and shadow from `from` to 0 and gives it back to the pool.
  static void FadeScore(Node* popup, float shadowAlpha, float from, float delay, float seconds);
  float scoreShadowAlpha_ = 0;
  void ShakeStep(float t);
  void ShakeEnd();
  Handle<Node> shakeTarget_;
  Vec3 shakeBase_;
  float shakeAmplitude_ = 0;
  Tween shake_{Tween::Null()};
  Vec3 lastScorePos_;
  double lastScoreTime_ = -100;
  Handle<Node> lastScore_;
  Handle<Node> chain_;
};
