// Value tweens on nodes: move (world position), move along y, scale, fade a colour's
// alpha, or any float. A fluent builder sets duration, delay, ease, yoyo loops and the
// start and completion callbacks. Tweens whose target is destroyed end silently.
//   Tween::Scale(node, {1.3f, 1.3f, 1}, 0.075f).SetLoops(2).OnComplete([] { ... });
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

class Node;
class Graphic;

enum class Ease : uint8_t { Default, Linear, InBack, OutBack, OutQuad, InQuad, InOutQuad };
float ApplyEase(Ease ease, float t);

class Tween {
 public:
  // World position of the node.
  static Tween Move(Node* node, Vec3 to, float time);
  static Tween MoveLocal(Node* node, Vec3 to, float time);
  // World y of the node; x and z stay.
  static Tween MoveY(Node* node, float y, float time);
  static Tween Scale(Node* node, Vec3 to, float time);
  // The alpha of a graphic's colour.
  static Tween Alpha(Graphic* graphic, float to, float time);
  // Any float from `from` to `to`, handed to `set`; ends when `owner` is destroyed.
  static Tween Value(Node* owner, float from, float to, float time, std::function<void(float)> set);

  Tween& SetDelay(float seconds);
  Tween& SetEase(Ease ease);
  // `count` loops of `time` each; with yoyo every second loop runs back (2 = out and back).
  Tween& SetLoops(int count, bool yoyo = true);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);
  // Stops the tween without callbacks.
  void Cancel();
  bool IsRunning() const;

  // Stops every tween on a node (no callbacks).
  static void CancelAll(Node* node);
  // A handle that refers to no tween.
  static Tween Null() { return Tween(UINT32_MAX, 0); }

 private:
  friend class TweenRunner;
  Tween(uint32_t index, uint32_t generation) : index_(index), gen_(generation) {}
  uint32_t index_;
  uint32_t gen_;
};

class TweenRunner {
 public:
  enum class Kind : uint8_t { Move, MoveLocal, MoveY, Scale, Alpha, Value };
  struct Data {
    uint32_t generation = 0;
    bool used = false;
    bool started = false;
    Kind kind = Kind::Move;
    Ease ease = Ease::Default;
    bool yoyo = true;
    int loops = 1;
    Handle<Object> target;
    Node* node = nullptr;
    Graphic* graphic = nullptr;
    Vec3 from, to;
    float fromValue = 0, toValue = 0;
    float duration = 0, delay = 0;
    double elapsed = 0;
    uint64_t createdFrame = 0;
    std::function<void(float)> set;
    std::function<void()> onStart, onComplete;
  };

  Tween Add(Kind kind, Object* target, Node* node, Graphic* graphic, float time);
  Data* Get(const Tween& t);
  void Advance(float dt, uint64_t frame);
  void CancelNode(Node* node);
  void Clear();
  // Room for `count` tweens at once, so that a scene's busiest moment allocates nothing.
  void Reserve(size_t count);
  size_t ActiveCount() const { return active_; }

 private:
  void Apply(Data& d, float t);
  void Release(uint32_t index);
  std::vector<Data> items_;
  std::vector<uint32_t> free_;
  size_t active_ = 0;
};
