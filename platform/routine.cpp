#include "platform/routine.h"

#include <new>

namespace {

// Blocks in steps of 64 bytes up to 4 KiB; a larger frame goes to the heap each time.
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 64;
// At most this many blocks are kept per size: routines are few, and a burst of them gives
// its memory back.
constexpr int kKeepPerClass = 64;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that a frame ended after the thread's clean-up (a routine of
// an object destroyed late) still finds the lists, closed, and goes straight to the heap.
struct FrameLists {
  FreeBlock* head[kClasses];
  int count[kClasses];
  bool closed;
};
thread_local FrameLists tLists{};

// Gives the kept blocks back when the thread ends.
struct FrameListsCleanup {
  bool armed = false;
  ~FrameListsCleanup() {
    if (!armed) return;
    tLists.closed = true;
    for (std::size_t c = 0; c < kClasses; ++c)
      while (FreeBlock* b = tLists.head[c]) {
        tLists.head[c] = b->next;
        ::operator delete(b);
      }
  }
};
thread_local FrameListsCleanup tCleanup;

// The class of a frame of `size` bytes, or kClasses for one too large to keep.
std::size_t ClassOf(std::size_t size) {
  std::size_t c = (size + kStep - 1) / kStep;
  return c == 0 ? 0 : c - 1;
}

}  // namespace

void* RoutinePromise::operator new(std::size_t size) {
  std::size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size);
  FrameLists& lists = tLists;
  if (FreeBlock* b = lists.head[c]) {
    lists.head[c] = b->next;
    --lists.count[c];
    return b;
  }
  return ::operator new((c + 1) * kStep);
}

void RoutinePromise::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  std::size_t c = ClassOf(size);
  FrameLists& lists = tLists;
  if (c >= kClasses || lists.closed || lists.count[c] >= kKeepPerClass) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  tCleanup.armed = true;
  b->next = lists.head[c];
  lists.head[c] = b;
  ++lists.count[c];
}

std::size_t RoutinePromise::KeptFrames() {
  std::size_t n = 0;
  for (int c : tLists.count) n += static_cast<std::size_t>(c);
  return n;
}
