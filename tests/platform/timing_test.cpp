/*
 * Pins down when routines, delayed calls and tweens act, to the frame where possible, and checks
 * picking and camera mapping. Headless advances the engine in steps of 1/60 s, so durations turn
 * into frame counts: 0.1 s is six frames. Each test creates its Headless before any node, starts
 * the timed work and then runs frames, since nothing waiting moves on between them. Results are
 * collected by callbacks or by Owner, then compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/graphics.h"

namespace {

class Owner : public Component {
 public:
  std::vector<uint64_t> marks;
  // Notes the frame of each resumption. It writes to a member after every wait, so it may only be
  // resumed while its component is alive.
  Routine Wait(float seconds) {
    co_await Seconds(seconds);
    marks.push_back(Time::frameCount());
    co_await NextFrame();
    marks.push_back(Time::frameCount());
  }
};

TEST(RoutineTest, SecondsWaitResumesInTheFrameItEnds) {
  Headless h;
  auto* o = Node::Create("o")->AddComponent<Owner>();
  h.Frame();  // frame 1
  o->StartRoutine(o->Wait(0.05f));
  // 0.05 s at 60 fps is three frames: resumes in frame 4, the next-frame wait in 5.
  h.Frames(5);
  EXPECT_EQ(o->marks, (std::vector<uint64_t>{4, 5}));
}

TEST(RoutineTest, StopsWhenOwnerDeactivatedOrDestroyed) {
  Headless h;
  Node* n = Node::Create("o");
  auto* o = n->AddComponent<Owner>();
  o->StartRoutine(o->Wait(0.1f));
  // No frame runs between the two calls, so the deactivation itself must end the routine; coming
  // back does not revive it. The wait is six frames long, and 20 are run to give it every chance.
  n->SetActive(false);
  n->SetActive(true);
  h.Frames(20);
  EXPECT_TRUE(o->marks.empty());
  o->StartRoutine(o->Wait(0.1f));
  Destroy(n);
  h.Frames(20);
  // The owner is gone and its marks can't be read, so the engine's own count is checked instead.
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
}

TEST(RoutineTest, InvokeCallsOnceAfterDelay) {
  Headless h;
  auto* o = Node::Create("o")->AddComponent<Owner>();
  int calls = 0;
  double at = 0;
  o->Invoke(0.5f, [&] {
    ++calls;
    at = Time::time();
  });
  // Four times the delay, so a call that repeated would be counted more than once.
  h.RunSeconds(2);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(at, 0.5, 1e-4);
}

TEST(ClockTest, StallIsClampedToAThirdOfASecond) {
  Headless h;
  // Only 1/3 s of the five is passed on, as much as 20 ordinary frames, so a long stall can't
  // carry the game far ahead in one step.
  h.engine().Step(5.0f);
  EXPECT_FLOAT_EQ(h.engine().deltaTime, 1.0f / 3.0f);
}

// ---- Tweens ------------------------------------------------------------------------------

TEST(TweenTest, DelayYoyoAndCallbackOrder) {
  Headless h;
  Node* n = Node::Create("n");
  std::vector<std::string> order;
  double startAt = -1, doneAt = -1;
  h.Frame();
  double t0 = h.engine().time;
  // Two loops are one trip out and one back. The delay takes 3 frames and each trip 6, so the
  // tween ends after 15 frames, or 0.25 s, at the scale it started from.
  Tween::Scale(n, {2, 2, 1}, 0.1f)
      .SetDelay(0.05f)
      .SetLoops(2)
      .OnStart([&] {
        order.push_back("start");
        startAt = h.engine().time - t0;
      })
      .OnComplete([&] {
        order.push_back("complete");
        doneAt = h.engine().time - t0;
      });
  h.Frames(6);  // delay passed, half-way out
  EXPECT_GT(n->localScale.x, 1.0f);
  h.RunSeconds(1);
  EXPECT_EQ(order, (std::vector<std::string>{"start", "complete"}));
  EXPECT_NEAR(startAt, 0.05, 1e-4);
  EXPECT_NEAR(doneAt, 0.25, 1e-4);  // delay + out + back
  EXPECT_EQ(n->localScale, Vec3(1, 1, 1));
}

TEST(TweenTest, CompletesInTheFrameItsTimeIsReached) {
  Headless h;
  Node* n = Node::Create("n");
  uint64_t doneFrame = 0;
  Tween::Move(n, {3, 0, 0}, 0.2f).SetEase(Ease::Linear).OnComplete([&] {
    doneFrame = Time::frameCount();
  });
  // Twelve added steps of 1/60 s may not sum to exactly 0.2 in floating point, yet the tween must
  // neither end a frame late nor stop short of its target.
  h.Frames(12);
  EXPECT_EQ(doneFrame, 12u);  // created in frame 0, 12 frames of 1/60 s
  EXPECT_EQ(n->WorldPosition(), Vec3(3, 0, 0));
}

TEST(TweenTest, SideBySideOnOneNodeAndKilledWithItsTarget) {
  Headless h;
  Node* n = Node::Create("n");
  bool completed = false;
  Tween::Move(n, {1, 0, 0}, 0.1f);
  Tween::Scale(n, {3, 3, 3}, 0.1f);
  h.RunSeconds(0.2);
  EXPECT_EQ(n->WorldPosition(), Vec3(1, 0, 0));
  EXPECT_EQ(n->localScale, Vec3(3, 3, 3));
  Tween::Move(n, {5, 0, 0}, 0.5f).OnComplete([&] { completed = true; });
  // One frame lets the move get going, so the node is destroyed in mid-tween. The second run
  // outlasts the 0.5 s, and the callback must still not come.
  h.Frame();
  Destroy(n);
  h.RunSeconds(1);
  EXPECT_FALSE(completed);
  EXPECT_EQ(h.engine().tweens.ActiveCount(), 0u);
}

TEST(TweenTest, EasesHitTheirEnds) {
  for (Ease e : {Ease::Default, Ease::Linear, Ease::InBack, Ease::OutBack}) {
    EXPECT_NEAR(ApplyEase(e, 0), 0, 1e-6);
    EXPECT_NEAR(ApplyEase(e, 1), 1, 1e-6);
  }
  // Out-quad is 1 - (1 - t)^2, which at 0.5 gives 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(ApplyEase(Ease::Default, 0.5f), 0.75f);  // out-quad
  EXPECT_LT(ApplyEase(Ease::InBack, 0.2f), 0);             // swells back first
  EXPECT_GT(ApplyEase(Ease::OutBack, 0.7f), 1);            // overshoots
}

TEST(TweenTest, AlphaFadesAGraphic) {
  Headless h;
  auto* sr = Node::Create("s")->AddComponent<SpriteRenderer>();
  Tween::Alpha(sr, 0, 0.5f).SetEase(Ease::Linear);
  h.RunSeconds(0.25);
  // One frame changes alpha by 1/30, about 0.033, so this tolerance does not let the fade be a
  // whole frame off.
  EXPECT_NEAR(sr->color.a, 0.5f, 0.02f);
  h.RunSeconds(0.3);
  EXPECT_EQ(sr->color.a, 0);
}

// ---- Point query and camera ---------------------------------------------------------------

TEST(PhysicsTest, TopmostColliderByDrawOrder) {
  Headless h;
  // Both circles sit at the origin with radius 0.5, so {0.1, 0} hits both and only the sorting
  // order decides; {2, 0} hits neither.
  auto make = [](const char* name, int order) {
    Node* n = Node::Create(name);
    n->AddComponent<SortingGroup>()->sortingOrder = order;
    n->AddComponent<CircleCollider2D>()->radius = 0.5f;
    return n;
  };
  Node* low = make("low", 1);
  Node* high = make("high", 5);
  EXPECT_EQ(Physics2D::OverlapPoint({0.1f, 0})->node(), high);
  high->GetComponent<CircleCollider2D>()->SetEnabled(false);
  EXPECT_EQ(Physics2D::OverlapPoint({0.1f, 0})->node(), low);
  EXPECT_EQ(Physics2D::OverlapPoint({2, 0}), nullptr);
}

TEST(CameraTest, ScreenWorldRoundTrip) {
  Headless h(1080, 1920);
  Camera& cam = Camera::Main();
  cam.orthographicSize = 4.5f;
  cam.position = {0, 0, -10};
  Vec3 w = cam.ScreenToWorldPoint({540, 960, 0});
  EXPECT_NEAR(w.x, 0, 1e-5);
  EXPECT_NEAR(w.y, 0, 1e-5);
  Vec3 top = cam.ScreenToWorldPoint({540, 1920, 0});
  // orthographicSize is half the visible height: 960 pixels above the centre are 4.5 units, about
  // 213.3 pixels a unit. The point {1, -2} below thus lands near pixel (753.3, 533.3).
  EXPECT_NEAR(top.y, 4.5f, 1e-5);
  Vec3 s = cam.WorldToScreenPoint({1, -2, 0});
  Vec3 back = cam.ScreenToWorldPoint(s);
  EXPECT_NEAR(back.x, 1, 1e-4);
  EXPECT_NEAR(back.y, -2, 1e-4);
}

}  // namespace
