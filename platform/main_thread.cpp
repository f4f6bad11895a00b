/*
 * Holds a mutex-guarded queue that posting threads fill and RunPending empties.
 */
#include "platform/main_thread.h"

#include <mutex>
#include <vector>

namespace {
std::mutex& QueueMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::function<void()>>& Queue() {
  static std::vector<std::function<void()>> q;
  return q;
}
void (*g_wake)() = nullptr;  // guarded by QueueMutex
}  // namespace

void MainThread::Post(std::function<void()> job) {
  if (!job) return;
  std::lock_guard<std::mutex> lock(QueueMutex());
  Queue().push_back(std::move(job));
  // Called with the mutex held, so the wake function must not call back into MainThread: the mutex
  // is not recursive.
  if (g_wake) g_wake();
}

void MainThread::SetWakeUp(void (*wake)()) {
  std::lock_guard<std::mutex> lock(QueueMutex());
  g_wake = wake;
}

void MainThread::RunPending() {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> lock(QueueMutex());
    if (Queue().empty()) return;
    // Taking the whole batch lets jobs run unlocked, so a job may itself Post.
    jobs.swap(Queue());
  }
  for (auto& job : jobs) job();
}

size_t MainThread::PendingCount() {
  std::lock_guard<std::mutex> lock(QueueMutex());
  return Queue().size();
}

void MainThread::Clear() {
  // Declared before the lock, so the dropped jobs are destroyed after it is released and their
  // destructors may Post.
  std::vector<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(QueueMutex());
  dropped.swap(Queue());
}
