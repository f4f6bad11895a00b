/*
 * Changes node transforms, graphic alpha and plain floats over time, using a pool of reusable
 * slots held by the engine. A Tween is just an index and a generation, so the builder calls look
 * their slot up in the runner and do nothing once it has been released. Add fills a slot, and
 * Advance then steps it, reads its start value when the delay is over, and applies eased values
 * until the loops are done. Cancelling clears only the target, and a later Advance takes the slot
 * back.
 */
#include "platform/tween.h"

#include "platform/engine.h"
#include "platform/graphics.h"

namespace {
constexpr float kBack = 1.70158f;
// Slack for elapsed time that is summed from many small steps, so that a sum a hair short of the
// delay or the end does not cost another frame.
constexpr double kTimeEpsilon = 1e-6;
TweenRunner& Runner() { return Engine::Get().tweens; }
}  // namespace

float ApplyEase(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InBack: return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1;
      return u * u * ((kBack + 1) * u + kBack) + 1;
    }
    case Ease::InQuad: return t * t;
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::Default:
    case Ease::OutQuad: return t * (2 - t);
  }
  return t;
}

// ---- Tween builder ---------------------------------------------------------------------

namespace {
Tween NodeTween(TweenRunner::Kind kind, Node* node, Vec3 to, float toValue, float time) {
  Tween t = Runner().Add(kind, node, node, nullptr, time);
  // Both end values are stored whatever the kind; Apply reads `to` for the vector kinds and
  // `toValue` for MoveY.
  if (auto* d = Runner().Get(t)) {
    d->to = to;
    d->toValue = toValue;
  }
  return t;
}
}  // namespace

Tween Tween::Move(Node* node, Vec3 to, float time) {
  return NodeTween(TweenRunner::Kind::Move, node, to, 0, time);
}
Tween Tween::MoveLocal(Node* node, Vec3 to, float time) {
  return NodeTween(TweenRunner::Kind::MoveLocal, node, to, 0, time);
}
Tween Tween::MoveY(Node* node, float y, float time) {
  return NodeTween(TweenRunner::Kind::MoveY, node, {}, y, time);
}
Tween Tween::Scale(Node* node, Vec3 to, float time) {
  return NodeTween(TweenRunner::Kind::Scale, node, to, 0, time);
}

Tween Tween::Alpha(Graphic* graphic, float to, float time) {
  // The graphic is the target, so the tween ends with the component, while its node is stored as
  // well so that CancelAll on the node finds it.
  Tween t = Runner().Add(TweenRunner::Kind::Alpha, graphic, graphic ? graphic->node() : nullptr,
                         graphic, time);
  if (auto* d = Runner().Get(t)) d->toValue = to;
  return t;
}

Tween Tween::Value(Node* owner, float from, float to, float time, std::function<void(float)> set) {
  Tween t = Runner().Add(TweenRunner::Kind::Value, owner, owner, nullptr, time);
  if (auto* d = Runner().Get(t)) {
    d->fromValue = from;
    d->toValue = to;
    d->set = std::move(set);
  }
  return t;
}

Tween& Tween::SetDelay(float seconds) {
  if (auto* d = Runner().Get(*this)) d->delay = seconds > 0 ? seconds : 0;
  return *this;
}
Tween& Tween::SetEase(Ease ease) {
  if (auto* d = Runner().Get(*this)) d->ease = ease;
  return *this;
}
Tween& Tween::SetLoops(int count, bool yoyo) {
  if (auto* d = Runner().Get(*this)) {
    d->loops = count < 1 ? 1 : count;
    d->yoyo = yoyo;
  }
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  if (auto* d = Runner().Get(*this)) d->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (auto* d = Runner().Get(*this)) d->onComplete = std::move(fn);
  return *this;
}
void Tween::Cancel() {
  // The slot stays used, and counted by ActiveCount, until Advance reaches it; IsRunning is false
  // at once.
  if (Runner().Get(*this)) Runner().Get(*this)->target.reset();
}
bool Tween::IsRunning() const {
  auto* d = Runner().Get(*this);
  return d && d->target;
}
void Tween::CancelAll(Node* node) { Runner().CancelNode(node); }

// ---- Runner ------------------------------------------------------------------------------

Tween TweenRunner::Add(Kind kind, Object* target, Node* node, Graphic* graphic, float time) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(items_.size());
    items_.emplace_back();
    free_.reserve(items_.capacity());  // giving tweens back never allocates
  }
  Data& d = items_[index];
  // The generation is carried over the reset and raised by one, so handles to the slot's previous
  // tween stop matching.
  uint32_t gen = d.generation + 1;
  d = Data{};
  d.generation = gen;
  d.used = true;
  d.kind = kind;
  d.target = Handle<Object>(target);
  d.node = node;
  d.graphic = graphic;
  d.duration = time > 0 ? time : 0;
  d.createdFrame = Engine::Exists() ? Engine::Get().frameCount : 0;
  ++active_;
  return Tween(index, gen);
}

// The pointer leads into items_ and holds only until the next Add, which may grow the vector.
// Null() has the index UINT32_MAX and fails the range check.
TweenRunner::Data* TweenRunner::Get(const Tween& t) {
  if (t.index_ >= items_.size()) return nullptr;
  Data& d = items_[t.index_];
  if (!d.used || d.generation != t.gen_) return nullptr;
  return &d;
}

void TweenRunner::Release(uint32_t index) {
  Data& d = items_[index];
  d.used = false;
  d.target.reset();
  d.set = nullptr;
  d.onStart = nullptr;
  d.onComplete = nullptr;
  free_.push_back(index);
  --active_;
}

void TweenRunner::Apply(Data& d, float t) {
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  auto lerp3 = [&](Vec3 a, Vec3 b, float t) {
    return Vec3{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
  };
  switch (d.kind) {
    case Kind::Move: d.node->SetWorldPosition(lerp3(d.from, d.to, t)); break;
    case Kind::MoveLocal: d.node->localPosition = lerp3(d.from, d.to, t); break;
    case Kind::MoveY: {
      // The position is read afresh on every step, so x and z keep following whatever else moves
      // the node.
      Vec3 p = d.node->WorldPosition();
      p.y = lerp(d.fromValue, d.toValue, t);
      d.node->SetWorldPosition(p);
      break;
    }
    case Kind::Scale: d.node->localScale = lerp3(d.from, d.to, t); break;
    case Kind::Alpha: d.graphic->color.a = lerp(d.fromValue, d.toValue, t); break;
    case Kind::Value:
      if (d.set) d.set(lerp(d.fromValue, d.toValue, t));
      break;
  }
}

void TweenRunner::Advance(float dt, uint64_t frame) {
  // The size is taken once, so tweens appended by callbacks wait for the next pass; one put into a
  // reused slot is held back by its createdFrame.
  size_t count = items_.size();
  for (uint32_t i = 0; i < count; ++i) {
    if (!items_[i].used) continue;
    if (!items_[i].target) {
      Release(i);
      continue;
    }
    if (items_[i].createdFrame >= frame) continue;  // starts with the next frame
    items_[i].elapsed += dt;
    if (!items_[i].started) {
      if (items_[i].elapsed + kTimeEpsilon < items_[i].delay) continue;
      Data& d = items_[i];
      d.started = true;
      // Start values are read here and not in Add, so a delayed tween starts from where the node
      // is once the delay is over. A Value tween already has its start from the builder.
      switch (d.kind) {
        case Kind::Move: d.from = d.node->WorldPosition(); break;
        case Kind::MoveLocal: d.from = d.node->localPosition; break;
        case Kind::MoveY: d.fromValue = d.node->WorldPosition().y; break;
        case Kind::Scale: d.from = d.node->localScale; break;
        case Kind::Alpha: d.fromValue = d.graphic->color.a; break;
        case Kind::Value: break;
      }
      if (d.onStart) {
        auto fn = d.onStart;  // the callback may add tweens and move items_
        uint32_t gen = d.generation;
        fn();
        // onStart may have cancelled this very tween, which leaves the slot used but without a
        // target.
        if (!items_[i].used || items_[i].generation != gen) continue;
        if (!items_[i].target) {
          Release(i);
          continue;
        }
      }
    }
    // Fetched again, because onStart may have added tweens and moved items_.
    Data& d = items_[i];
    double run = d.elapsed - d.delay;
    double total = static_cast<double>(d.duration) * d.loops;
    // A duration of zero finishes in the pass in which it starts, which also keeps the divisions
    // below from dividing by zero.
    if (d.duration <= 0 || run + kTimeEpsilon >= total) {
      // The exact end value is applied without easing. With yoyo an even number of loops ends back
      // at the start value: 2 loops end at 0, 3 at 1.
      bool endsReversed = d.yoyo && d.loops % 2 == 0;
      Apply(d, endsReversed ? 0.f : 1.f);
      // Taken out before Release clears it. The slot is already free when the callback runs, so a
      // tween added there may reuse it.
      auto fn = std::move(d.onComplete);
      Release(i);
      if (fn) fn();
      continue;
    }
    // With a duration of 0.5 and a run of 0.6, loop is 1 and p is 0.2; with yoyo that loop runs
    // back, so the curve gets 0.8.
    int loop = static_cast<int>(run / d.duration);
    double within = run - loop * static_cast<double>(d.duration);
    float p = static_cast<float>(within / d.duration);
    bool reverse = d.yoyo && (loop % 2 == 1);
    Apply(d, ApplyEase(d.ease, reverse ? 1 - p : p));
  }
}

void TweenRunner::CancelNode(Node* node) {
  for (auto& d : items_)
    if (d.used && d.node == node) d.target.reset();
}

void TweenRunner::Reserve(size_t count) {
  items_.reserve(count);
  free_.reserve(items_.capacity());
}

void TweenRunner::Clear() {
  items_.clear();
  free_.clear();
  active_ = 0;
}
