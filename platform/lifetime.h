// Tying callbacks to the life of the object that registers them.
//
// A callback that an object hands to something that may outlive it (a tween's completion, a
// panel's show callback, a listener on a shared panel, a delayed call) must never run once
// that object is gone. Two tools:
//
//   Bind(this, [this] { ... })
//     A callable that forwards its arguments to the wrapped one while `this` (any node or
//     component) lives, and silently does nothing once it is destroyed or being destroyed.
//
//   Scope play{this};                        // a member of the owner
//   Tween::Move(...).OnComplete(play.Bind([this] { ... }));
//   StartRoutine(_Run(), play);              // a routine that belongs to the scope
//   play.End();                              // drops everything bound so far, stops its routines
//
//     A scope is a lifetime that its owner can end early and that starts again at once: what
//     was bound before End() never runs, what is bound after it does. It also ends with its
//     owner.
//
// Bound callables return nothing (a dropped call has no result to give).
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/object.h"

// A weak view of an object's life: alive while the object exists and is not being destroyed.
class Lifetime {
 public:
  Lifetime() = default;
  explicit Lifetime(const Object* owner) {
    if (owner) token_ = owner->Token();
  }
  bool Alive() const {
    std::shared_ptr<char> t = token_.lock();
    return t && *t == 0;
  }

 private:
  std::weak_ptr<char> token_;
};

template <class F>
auto Bind(const Object* owner, F fn) {
  return [life = Lifetime(owner), fn = std::move(fn)](auto&&... args) mutable {
    if (life.Alive()) fn(std::forward<decltype(args)>(args)...);
  };
}

class Scope {
 public:
  // A token of one period of a scope; expired once the scope ends (or is destroyed).
  class Token {
   public:
    Token() = default;
    bool expired() const { return state_.expired() || *period_ != period; }

   private:
    friend class Scope;
    explicit Token(const std::shared_ptr<uint64_t>& state)
        : state_(state), period_(state.get()), period(*state) {}
    std::weak_ptr<uint64_t> state_;
    const uint64_t* period_ = nullptr;
    uint64_t period = 0;
  };

  // With no owner the scope ends only by End() or its own destruction.
  explicit Scope(const Object* owner = nullptr)
      : owner_(owner), owned_(owner != nullptr), state_(std::make_shared<uint64_t>(0)) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Ends the current period: everything bound so far is dropped and the routines started in
  // it stop before their next step. Later bindings belong to a new period. (A count, not a
  // new token: ending a period allocates nothing.)
  void End() { ++*state_; }

  // The current period, for the routine runner: expired once this period ends.
  Token CurrentToken() const { return Token(state_); }

  // True while the owner lives (always, without one).
  bool OwnerAlive() const { return !owned_ || owner_.Alive(); }

  template <class F>
  auto Bind(F fn) const {
    return [owner = owner_, owned = owned_, period = CurrentToken(),
            fn = std::move(fn)](auto&&... args) mutable {
      if (!period.expired() && (!owned || owner.Alive())) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  Lifetime owner_;
  bool owned_;
  std::shared_ptr<uint64_t> state_;
};
