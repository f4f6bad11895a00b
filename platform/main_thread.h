// Work handed to the frame loop from other threads. A service that runs a thread of its own
// (the ad networks) posts its events here; the engine runs them, in the order posted, at the
// start of the next frame, so game code only ever runs on the frame loop.
#pragma once
#include <functional>

class MainThread {
 public:
  // Safe from any thread.
  static void Post(std::function<void()> job);
  // Runs what has been posted so far (the engine calls it once a frame). Jobs posted while
  // it runs wait for the next call.
  static void RunPending();
  static size_t PendingCount();
  // Drops what is queued (a new engine starts with an empty queue).
  static void Clear();
  // Called (on the posting thread) after each Post: a frame loop that sleeps between frames
  // wakes up for the job. Null: nothing is called. Once this returns, the old one is no longer
  // called.
  static void SetWakeUp(void (*wake)());
};
