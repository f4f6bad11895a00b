#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/lifetime.h"

namespace {

class Counter : public Component {
 public:
  int calls = 0;
  std::vector<int> steps;
  Scope play{this};
  Routine Steps() {
    for (int i = 0; i < 5; ++i) {
      steps.push_back(i);
      co_await Seconds(0.1f);
    }
  }
};

// Something that outlives the counter and calls it back later: a tween on another node.
void CallLater(Node* on, std::function<void()> fn) {
  Tween::Scale(on, {2, 2, 2}, 0.2f).OnComplete(std::move(fn));
}

TEST(LifetimeTest, BoundCallbackIsDroppedOnceItsOwnerIsDestroyedOrBeingDestroyed) {
  Headless h;
  Node* keeper = Node::Create("keeper");
  // Destroyed at the end of the frame: a callback due later is dropped, and so is one that
  // comes due in the frame the owner is asked to go (it must not see a half-gone owner).
  for (bool destroyBeforeDue : {true, false}) {
    Node* n = Node::Create("owner");
    auto* c = n->AddComponent<Counter>();
    int outside = 0;
    CallLater(keeper, Bind(c, [c, &outside] {
                ++c->calls;
                ++outside;
              }));
    if (destroyBeforeDue) {
      Destroy(n);
      h.Frames(30);
    } else {
      h.Frames(5);
      Destroy(n);
      h.Frames(30);
    }
    EXPECT_EQ(outside, 0) << destroyBeforeDue;
  }
  // While the owner lives the call goes through, with its arguments.
  auto* c = Node::Create("alive")->AddComponent<Counter>();
  std::function<void(int)> add = Bind(c, [c](int k) { c->calls += k; });
  add(3);
  EXPECT_EQ(c->calls, 3);
}

TEST(LifetimeTest, EndingAScopeDropsItsCallbacksAndStopsItsRoutinesButNotLaterOnes) {
  Headless h;
  Node* keeper = Node::Create("keeper");
  auto* c = Node::Create("owner")->AddComponent<Counter>();
  int before = 0, after = 0;
  CallLater(keeper, c->play.Bind([&] { ++before; }));
  c->StartRoutine(c->Steps(), c->play);
  h.Frames(8);  // the routine has taken two steps
  EXPECT_EQ(c->steps, (std::vector<int>{0, 1}));
  c->play.End();
  CallLater(keeper, c->play.Bind([&] { ++after; }));
  h.Frames(60);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(c->steps, (std::vector<int>{0, 1}));
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
  // A routine outside any scope is not touched by it; one in the new period runs on.
  c->StartRoutine(c->Steps());
  c->StartRoutine(c->Steps(), c->play);
  h.Frames(60);
  EXPECT_EQ(c->steps.size(), 12u);
}

TEST(LifetimeTest, ScopeEndsWithItsOwner) {
  Headless h;
  Node* keeper = Node::Create("keeper");
  Node* n = Node::Create("owner");
  auto* c = n->AddComponent<Counter>();
  int calls = 0;
  CallLater(keeper, c->play.Bind([&] { ++calls; }));
  Destroy(n);
  h.Frames(60);
  EXPECT_EQ(calls, 0);
}

// The shape of the fault that made this necessary: an object that survives scene loads is
// asked to call back an object of the scene, and the scene is swapped before it does.
TEST(LifetimeTest, PersistentObjectNeverCallsBackAnObjectOfAnUnloadedScene) {
  Headless h;
  Node* keeper = Node::Create("keeper");
  DontDestroyOnLoad(keeper);
  int calls = 0;
  h.engine().RegisterScene("A", [&] {
    auto* c = Node::Create("controller")->AddComponent<Counter>();
    CallLater(keeper, Bind(c, [c, &calls] {
                ++c->calls;  // would touch freed memory without the binding
                ++calls;
              }));
  });
  h.engine().RegisterScene("B", [] {});
  h.engine().LoadSceneNow("A");
  h.Frames(2);
  h.engine().LoadScene("B");
  h.Frames(60);
  EXPECT_EQ(calls, 0);
}

}  // namespace
