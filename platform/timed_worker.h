// A thread of its own that runs jobs once its clock reaches their time: the network thread
// of a simulated service. The clock is set from the frame loop (SetClock), so latencies
// follow the game's frames, in the window and headless alike. Jobs run on the worker thread
// and hand their results to the frame loop through MainThread::Post.
//
// In lockstep mode (headless runs and tests) SetClock waits until every job due by the new
// time has run, so a run with the same frames gives the same events in the same frames.
// Otherwise SetClock never waits and a job may finish a frame or two after its time.
//
// Without a thread (the browser build, or --no-threads) the jobs due run inside SetClock, on
// the frame loop, in the order the thread would run them: the same events in the same frames
// as lockstep.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TimedWorker {
 public:
  enum class Runs { OnThread, OnFrameLoop };
  explicit TimedWorker(bool lockstep = false, Runs runs = Runs::OnThread);
  ~TimedWorker();  // drops the jobs not yet run and joins the thread
  TimedWorker(const TimedWorker&) = delete;
  TimedWorker& operator=(const TimedWorker&) = delete;

  // Runs `job` on the worker once the clock reaches `time`. Safe from any thread.
  void Post(double time, std::function<void()> job);
  void SetClock(double now);
  double Clock() const;
  size_t QueuedCount() const;
  // The time of the earliest job not yet run, or infinity when none is queued.
  double NextJobTime() const;
  bool lockstep() const { return lockstep_; }
  bool threaded() const { return thread_.joinable(); }

 private:
  struct Job {
    double time;
    uint64_t seq;
    std::function<void()> fn;
  };
  void Run();
  void RunDueHere(std::unique_lock<std::mutex>& lock);  // the jobs due, on this thread
  std::vector<Job>::iterator NextDue();  // with mutex_ held; jobs_.end() when none
  // Takes job `it` out and runs it with the lock let go meanwhile.
  void RunJob(std::unique_lock<std::mutex>& lock, std::vector<Job>::iterator it);
  bool HasDueJob() const;                // with mutex_ held

  const bool lockstep_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the worker waits on it
  std::condition_variable idle_;  // SetClock waits on it in lockstep mode
  std::vector<Job> jobs_;
  uint64_t nextSeq_ = 0;
  double clock_ = 0;
  bool running_ = false;  // a job is running now
  bool stop_ = false;
  std::thread thread_;
};
