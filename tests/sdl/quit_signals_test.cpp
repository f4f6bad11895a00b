// A termination signal asks the program to quit and wakes a sleeping frame loop at once, from a
// thread of its own (the handler itself only writes a byte). Run in a child process: the flag
// stays set for the rest of the process.
#include "backend/sdl/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_woken{0};
void Woken() { ++g_woken; }

TEST(QuitSignalsDeathTest, ASignalSetsTheFlagAndWakesTheLoop) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          InstallQuitSignals();
          SetQuitWake(Woken);
          bool before = QuitSignalled();
          raise(sig);
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (g_woken.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // The first signal is the one kept; a second one wakes again.
          raise(SIGTERM);
          while (g_woken.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          _exit(!before && QuitSignal() == sig && g_woken.load() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << sig;
  }
}

}  // namespace
