// Routines: C++20 coroutines owned by a component and resumed by the frame loop.
//   Routine Foo::_Run() { co_await NextFrame(); ...; co_await Seconds(0.05f); }
// A routine resumes only on the frame loop, in the frame in which its wait ends.
// A routine's frame is kept for the next routine of its size when it ends, so that starting
// routines in play allocates nothing once the same kinds have run before.
#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "platform/object.h"

class Component;

struct RoutinePromise;

class Routine {
 public:
  using promise_type = RoutinePromise;
  using Handle_t = std::coroutine_handle<RoutinePromise>;
  Routine() = default;
  explicit Routine(Handle_t h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle_t Release() {
    auto h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  Handle_t h_ = nullptr;
};

struct RoutinePromise {
  // Routine frames come from per-thread lists of blocks kept by size.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  // Frames held for reuse on this thread (tests).
  static std::size_t KeptFrames();

  enum class Wait : uint8_t { None, NextFrame, Seconds };
  Wait wait = Wait::None;
  double wakeTime = 0;
  uint64_t waitFrame = 0;  // frame in which the wait began
  std::exception_ptr error;

  Routine get_return_object() { return Routine(Routine::Handle_t::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }
};

// Waits until the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept;
  void await_resume() const noexcept {}
};

// Waits a number of seconds of game time (the frame clock).
struct Seconds {
  explicit Seconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept;
  void await_resume() const noexcept {}
};
