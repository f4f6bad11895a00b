// What the engine says is due after a frame (Engine::DueIn), which a window sleeps on: anything
// it cannot see through must keep the frames coming, and a scene standing still must not.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/main_thread.h"
#include "platform/routine.h"
#include "platform/screen_overlay.h"
#include "platform/tween.h"

namespace {

constexpr double kNotDue = Component::kNotDue;

// Has an Update of its own and tells nothing about it.
class Polls : public Component {
 public:
  int updates = 0;

 protected:
  void Update() override { ++updates; }
};

// Has an Update of its own and says when it is next due.
class Says : public Polls {
 public:
  double dueIn = kNotDue;

 protected:
  double UpdateDueIn() const override { return dueIn; }
};

// Has no Update of its own.
class Plain : public Component {};

class Starts : public Component {
 public:
  std::function<Routine()> routine;

 protected:
  void Start() override {
    if (routine) StartRoutine(routine());
  }
};

class Overlay : public ScreenOverlay {
 public:
  double dueIn = 0;
  void FrameStart(float) override {}
  bool Modal() const override { return false; }
  void AppendDraw(std::vector<DrawCmd>&) override {}
  double DueIn() const override { return dueIn; }
};

Routine WaitSeconds(float s) { co_await Seconds(s); }
Routine EveryFrame() {
  for (;;) co_await NextFrame();
}
// Makes a node in the middle of a frame, after the components were gathered.
Routine MakeNodeLater() {
  co_await Seconds(0.1f);
  Node::Create("late")->AddComponent<Plain>();
}

struct Case {
  const char* what;
  std::function<void(Headless&)> setUp;  // runs before the first of three frames
  double expected;                       // DueIn after them (0, kNotDue or seconds)
};

TEST(DueTest, WhatKeepsTheFramesComing) {
  const double step = 1.0 / 60;
  const std::vector<Case> cases = {
      {"an empty scene", [](Headless&) {}, kNotDue},
      {"components without an Update of their own",
       [](Headless&) {
         Node* n = Node::Create("n");
         n->AddComponent<Plain>();
         n->AddComponent<SpriteRenderer>();
       },
       kNotDue},
      {"an Update that tells nothing", [](Headless&) { Node::Create("n")->AddComponent<Polls>(); },
       0},
      {"an Update that is not due",
       [](Headless&) { Node::Create("n")->AddComponent<Says>()->dueIn = kNotDue; }, kNotDue},
      {"the earliest Update due",
       [](Headless&) {
         Node::Create("a")->AddComponent<Says>()->dueIn = 0.4;
         Node::Create("b")->AddComponent<Says>()->dueIn = 0.25;
       },
       0.25},
      {"an inactive node's Update",
       [](Headless&) {
         Node* n = Node::Create("n");
         n->AddComponent<Polls>();
         n->SetActive(false);
       },
       kNotDue},
      {"a routine waiting seconds",
       [](Headless&) {
         Node::Create("n")->AddComponent<Starts>()->routine = [] { return WaitSeconds(0.5f); };
       },
       0.5 - 2 * step},  // started in the first frame, two more have run
      {"a routine waiting for each frame",
       [](Headless&) { Node::Create("n")->AddComponent<Starts>()->routine = EveryFrame; }, 0},
      {"a tween",
       [](Headless&) {
         Tween::Scale(Node::Create("n"), {2, 2, 2}, 1);
       },
       0},
      {"a tween that has ended",
       [](Headless&) {
         Tween::Scale(Node::Create("n"), {2, 2, 2}, 0.01f);
       },
       kNotDue},
      {"the pointer held",
       [](Headless& h) {
         h.Press({10, 10});
       },
       0},
      {"the pointer released",
       [](Headless& h) {
         h.Press({10, 10});
         h.Frame();
         h.Release({10, 10});
       },
       kNotDue},
      {"a scripted player", [](Headless& h) { h.engine().preFrame = [] {}; }, 0},
      {"an overlay that says when",
       [](Headless&) {
         static Overlay o;
         o.dueIn = 0.3;
         ScreenOverlay::Add(&o);
       },
       0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Headless h;
    c.setUp(h);
    h.Frames(3);
    double due = h.engine().DueIn();
    if (c.expected == kNotDue || c.expected == 0)
      EXPECT_EQ(due, c.expected);
    else
      EXPECT_NEAR(due, c.expected, 1e-4);
    for (ScreenOverlay* o : std::vector<ScreenOverlay*>(ScreenOverlay::All()))
      ScreenOverlay::Remove(o);
  }
}

// Work that arrives between frames, or is made after the components were gathered, is due at
// once; so is a frame that would run an Update it has not asked yet.
TEST(DueTest, WorkFromOutsideTheUpdatesIsDueAtOnce) {
  Headless h;
  Says* says = Node::Create("n")->AddComponent<Says>();
  h.Frame();
  ASSERT_EQ(h.engine().DueIn(), kNotDue);

  MainThread::Post([] {});
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), kNotDue);

  h.engine().RegisterScene("Other", [] {});
  h.engine().LoadScene("Other");
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  // The new scene's components are gathered and started in the next frame.
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), kNotDue);

  says = Node::Create("n")->AddComponent<Says>();
  EXPECT_EQ(h.engine().DueIn(), 0);  // not started yet
  h.Frame();
  EXPECT_EQ(says->updates, 1);
  Destroy(says->node());
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), kNotDue);

  Node::Create("maker")->AddComponent<Starts>()->routine = MakeNodeLater;
  h.Frame();
  EXPECT_NEAR(h.engine().DueIn(), 0.1, 1e-4);
  h.RunSeconds(0.1);  // the node is made in the routine phase of the last of these frames
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), kNotDue);
}

// A job posted from another thread wakes a frame loop that sleeps, until it stops listening.
TEST(DueTest, APostFromAnotherThreadWakesTheFrameLoop) {
  static std::atomic<int> wakes{0};
  MainThread::SetWakeUp([] { ++wakes; });
  std::thread([] { MainThread::Post([] {}); }).join();
  EXPECT_EQ(wakes.load(), 1);
  MainThread::SetWakeUp(nullptr);
  MainThread::Post([] {});
  EXPECT_EQ(wakes.load(), 1);
  MainThread::RunPending();
}

// A component without an Update of its own stops being called; one with its own is called every
// frame, in tree order, whether or not it said it was due.
TEST(DueTest, OwnUpdatesRunEveryFrameInTreeOrder) {
  Headless h;
  std::vector<std::string> order;
  struct Named : Says {
    std::vector<std::string>* out = nullptr;
    std::string name;

   protected:
    void Update() override {
      Says::Update();
      out->push_back(name);
    }
  };
  auto add = [&](const char* name, Node* parent) {
    Node* n = Node::Create(name, parent);
    n->AddComponent<Plain>();
    auto* c = n->AddComponent<Named>();
    c->out = &order;
    c->name = name;
    return n;
  };
  Node* a = add("a", nullptr);
  add("a1", a);
  add("b", nullptr);
  h.Frames(3);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "b", "a", "a1", "b", "a", "a1", "b"}));
}

}  // namespace
