#include "backend/sdl/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <thread>

namespace {
volatile std::sig_atomic_t g_signal = 0;
// The handler writes a byte here (all it may safely do); a thread waiting on the other end
// calls the wake function.
int g_pipe[2] = {-1, -1};
std::atomic<void (*)()> g_wake{nullptr};

void OnSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
  if (g_pipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    if (write(g_pipe[1], &b, 1) < 0) {
    }  // a full pipe already has a wake in it
    errno = saved;
  }
}

void WatchSignals() {
  char b;
  for (;;) {
    ssize_t n = read(g_pipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (auto* wake = g_wake.load()) wake();
  }
}
}  // namespace

void InstallQuitSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#ifdef __EMSCRIPTEN__
  return;  // a browser tab has no signals (and no thread to watch for them)
#endif
  if (pipe2(g_pipe, O_CLOEXEC) == 0) {
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread(WatchSignals).detach();
  } else {
    g_pipe[0] = g_pipe[1] = -1;  // the loop still sees the flag at its next frame
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int QuitSignal() { return g_signal; }

void SetQuitWake(void (*wake)()) { g_wake.store(wake); }
