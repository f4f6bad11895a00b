// The first-play hint: until the player's very first block has been placed, a hand drags
// from the waiting block to a free cell, over and over, whenever the block can be picked
// up. Once a block has been placed the preference "DRAG_HINT_SHOWN" is set to 1 and the
// hint never shows again.
#pragma once
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/tween.h"

class HexBlock;

class DragHint : public Component {
 public:
  // Scene data: the node that moves (its position is the fingertip), with the hand and a
  // see-through copy of the waiting block (sprite and number) under it.
  Node* pointer = nullptr;
  SpriteRenderer* hand = nullptr;
  SpriteRenderer* ghost = nullptr;
  WorldText* ghostNumber = nullptr;
  float ghostAlpha = 0.6f;
  Vec3 ghostOffset{0, 0.55f, 0};  // the copy from the fingertip
  float dragTime = 0.9f;

  bool Showing() const { return running_; }

 protected:
  void Start() override;
  void Update() override;
  // Once done it never shows again; until then it watches the game every frame.
  double UpdateDueIn() const override { return done_ || !pointer ? kNotDue : 0; }
  void OnDestroy() override;

 private:
  Routine _Demonstrate();
  void Hide();
  void FadeTo(float alpha, float time);
  void SyncGhost(const HexBlock* waiting);
  Vec3 TargetCell() const;
  bool done_ = false;
  bool running_ = false;
  Handle<HexBlock> watched_;
  Tween fade_ = Tween::Null();
  // The fade's tween holds this hint and its serial (small enough for std::function to hold
  // in place) and finds the hint through `current_` while it lives.
  void ApplyFade(float a) const;
  inline static DragHint* current_ = nullptr;
  inline static uint32_t serials_ = 0;
  uint32_t serial_ = ++serials_;
};
