/*
 * Opens and closes panels in a headless engine and measures when the backdrop, the dim and the
 * controls appear and go. Show returns at once and the sequence runs over the following frames; a
 * call made meanwhile is dropped together with its callback. A panel is therefore left to finish,
 * or closed with CloseNow, before the next Show. Its parts must be in place before its node first
 * becomes active, since the start step hides them. Times are compared with whole frames in mind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/ui.h"
#include "ui/gui_panel.h"

namespace {

// The length of one headless frame, the unit of the timing checks.
constexpr double kFrame = 1.0 / 60.0;

// A panel with a backdrop and `n` controls, configured before its node first activates.
GUIPanel* MakePanel(int n) {
  Node* root = Node::Create("Panel");
  // Keeps the panel from starting while its backdrop and controls are still being added; the
  // activation at the end starts it with everything in place.
  root->SetActive(false);
  Node* bg = Node::Create("Backdrop", root);
  auto* panel = root->AddComponent<GUIPanel>();
  panel->background = bg;
  for (int k = 0; k < n; ++k)
    panel->animatedControls.push_back(Node::Create("Control" + std::to_string(k), root));
  root->SetActive(true);
  return panel;
}

class PanelTest : public ::testing::Test {
 protected:
  Headless h;

  // Runs frames until `cond`, returning the time at which it first held.
  double TimeWhen(const std::function<bool()>& cond) {
    // Gives up after 600 frames, which is ten seconds. That is recorded as a failure, but the test
    // goes on with the time reached.
    EXPECT_TRUE(h.RunUntil(cond, 600));
    return h.engine().time;
  }
};

TEST_F(PanelTest, StartStepHidesBackdropAndControls) {
  GUIPanel* panel = MakePanel(2);
  EXPECT_FALSE(panel->background->ActiveSelf());
  for (Node* c : panel->animatedControls) EXPECT_FALSE(c->ActiveSelf());
  EXPECT_FALSE(panel->Animating());
}

// Checks a show and then a hide for several numbers of controls. Hiding switches off the backdrop
// and the controls but not the panel's own node, which has to stay active for the next show.
TEST_F(PanelTest, ShowTimingFollowsTheStaggerAndHideLeavesRootActive) {
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE("controls: " + std::to_string(n));
    GUIPanel* panel = MakePanel(n);
    // A negative time means the callback has not run yet.
    double done = -1;
    panel->Show(
        true, [&] { done = h.engine().time; }, 0);
    double called = h.engine().time;
    // Activation of the backdrop marks the start of the sequence, one frame after the call.
    double bgStart = TimeWhen([&] { return panel->background->ActiveSelf(); });
    EXPECT_NEAR(bgStart - called, kFrame, 1e-6);  // one frame plus no delay
    TimeWhen([&] { return done >= 0; });
    // 0.2 s until the first control and 0.2 s more for each further one: 0.2 s for one control,
    // 0.6 s for three, 1.0 s for five.
    double expectShow = 0.2 + 0.2 * (n - 1);
    // Frame-quantised: at most one frame late (a control without delay starts on the frame
    // after its tween is created).
    EXPECT_GE(done - bgStart, expectShow - 1e-6);
    EXPECT_LE(done - bgStart, expectShow + kFrame + 1e-6);
    EXPECT_FALSE(panel->Animating());
    h.RunSeconds(0.5);  // let the last control finish popping
    for (Node* c : panel->animatedControls) {
      EXPECT_TRUE(c->ActiveSelf());
      EXPECT_FLOAT_EQ(c->localScale.x, 1);
    }

    done = -1;
    panel->Show(
        false, [&] { done = h.engine().time; }, 0);
    TimeWhen([&] { return done >= 0; });
    EXPECT_FALSE(panel->background->ActiveSelf());
    for (Node* c : panel->animatedControls) EXPECT_FALSE(c->ActiveSelf());
    EXPECT_TRUE(panel->node()->ActiveSelf());
    EXPECT_FALSE(panel->Animating());
    // Removes the panel and lets a frame pass, so the next round starts with a fresh one.
    Destroy(panel->node());
    h.Frame();
  }
}

TEST_F(PanelTest, HideCompletesAfterControlsAndBackdropShrink) {
  for (int n : {1, 3}) {
    SCOPED_TRACE("controls: " + std::to_string(n));
    GUIPanel* panel = MakePanel(n);
    double done = -1;
    // The panel has not been shown before, yet a hide must still run in full and call back.
    panel->Show(
        false, [&] { done = h.engine().time; }, 0);
    // The controls are set to full size and start to shrink together with the backdrop's
    // activation; the backdrop of a hidden panel comes up at full size.
    double shrinkStart = TimeWhen([&] { return panel->background->ActiveSelf(); });
    EXPECT_FLOAT_EQ(panel->background->localScale.x, 1);
    for (Node* c : panel->animatedControls) EXPECT_TRUE(c->ActiveSelf());
    TimeWhen([&] { return done >= 0; });
    // 0.2 s between controls and 0.4 s at the end: 0.4 s for one control, 0.8 s for three.
    EXPECT_NEAR(done - shrinkStart, 0.2 * (n - 1) + 0.4, 1e-6);
    EXPECT_FALSE(panel->background->ActiveSelf());
    Destroy(panel->node());
    h.Frame();
  }
}

TEST_F(PanelTest, DelayPostponesTheBackdropAndShowListenerRunsBeforeIt) {
  GUIPanel* panel = MakePanel(2);
  double listenerAt = -1;
  int listenerCalls = 0;
  // Called when a show begins, not when it ends.
  panel->SetOnShowListener([&](GUIPanel* p) {
    EXPECT_EQ(p, panel);
    listenerAt = h.engine().time;
    ++listenerCalls;
  });
  double called = h.engine().time;
  // The listener runs on the next frame and the backdrop follows 0.5 s after that, so the delay
  // does not hold back the listener.
  panel->Show(true, nullptr, 0.5f);
  double bgStart = TimeWhen([&] { return panel->background->ActiveSelf(); });
  EXPECT_NEAR(listenerAt - called, kFrame, 1e-6);
  EXPECT_NEAR(bgStart - called, kFrame + 0.5, 1e-6);
  // Two controls need 0.4 s from here. Waiting longer makes sure the hide below is not dropped as
  // a call during the animation.
  h.RunSeconds(1.0);
  panel->Show(false, nullptr, 0);
  h.RunSeconds(1.0);
  EXPECT_EQ(listenerCalls, 1);  // never for a hide
}

TEST_F(PanelTest, CallWhileAnimatingIsIgnoredAndItsCallbackNeverRuns) {
  GUIPanel* panel = MakePanel(3);
  int first = 0, ignored = 0;
  panel->Show(
      true, [&] { ++first; }, 0);
  // About 0.05 s into a show that takes 0.6 s with three controls.
  h.Frames(3);
  ASSERT_TRUE(panel->Animating());
  panel->Show(
      false, [&] { ++ignored; }, 0);
  panel->Show(
      true, [&] { ++ignored; }, 0);
  // Long enough for the first show and for a queued call, if one had been kept, to finish.
  h.RunSeconds(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(ignored, 0);
  EXPECT_TRUE(panel->background->ActiveSelf());  // the ignored hide did not run
}

// Fixes the order at the end of a show: the last control is active, the callback runs while the
// panel still counts as animating, then that flag clears, and only then does the last control's
// listener run. Code in the callback thus cannot start another Show, while the last control's
// listener finds the panel idle.
TEST_F(PanelTest, LastControlOrderAndListenersOncePerControl) {
  const int n = 3;
  GUIPanel* panel = MakePanel(n);
  std::vector<std::string> events;
  int shows = 0, hides = 0;
  panel->SetControlShowListener([&] {
    ++shows;
    // Only the last control adds an event, so the list holds exactly the end of the sequence.
    if (shows == n) events.push_back(panel->Animating() ? "listener:animating" : "listener:idle");
  });
  panel->SetControlHideListener([&] { ++hides; });
  panel->Show(
      true,
      [&] {
        // Evaluated inside the callback, to catch the state at that very moment.
        events.push_back(panel->animatedControls[n - 1]->ActiveSelf() ? "action:active"
                                                                      : "action:inactive");
        events.push_back(panel->Animating() ? "action:animating" : "action:idle");
      },
      0);
  h.RunSeconds(2);
  EXPECT_EQ(events,
            (std::vector<std::string>{"action:active", "action:animating", "listener:idle"}));
  EXPECT_EQ(shows, n);
  EXPECT_EQ(hides, 0);
  // A hide must call the hide listener once per control and leave the count of shows as it was.
  panel->Show(false, nullptr, 0);
  h.RunSeconds(2);
  EXPECT_EQ(shows, n);
  EXPECT_EQ(hides, n);
}

TEST_F(PanelTest, ButtonsByIndex) {
  Node* root = Node::Create("Panel");
  root->SetActive(false);
  auto* panel = root->AddComponent<GUIPanel>();
  panel->background = Node::Create("Backdrop", root);
  panel->animatedControls = {Node::Create("C", root)};
  auto* a = Node::Create("A", root)->AddComponent<ButtonX>();
  auto* b = Node::Create("B", root)->AddComponent<ButtonX>();
  panel->buttons = {a, b};
  root->SetActive(true);

  int hits = 0;
  // With two buttons the valid indexes are 0 and 1. Indexes outside are ignored, and the 100 would
  // stand out in the count if one of these listeners were run.
  panel->SetButtonListenerAt(-1, [&](ButtonX*) { hits += 100; });
  panel->SetButtonListenerAt(2, [&](ButtonX*) { hits += 100; });
  EXPECT_FALSE(a->listener);
  EXPECT_FALSE(b->listener);
  // An index out of range gives null, so a caller has to check the result.
  EXPECT_EQ(panel->GetButtonAt(-1), nullptr);
  EXPECT_EQ(panel->GetButtonAt(2), nullptr);
  EXPECT_EQ(panel->GetButtonAt(1), b);
  panel->SetButtonListenerAt(1, [&](ButtonX*) { ++hits; });
  ASSERT_TRUE(b->listener);
  // Called directly, without a click, so no pop has to be waited for.
  b->listener(b);
  EXPECT_EQ(hits, 1);
  panel->ClearButtonListeners();
  EXPECT_FALSE(b->listener);
}

}  // namespace

namespace {

// The dim behind the backdrop fades in while the backdrop grows and out while it shrinks,
// at full size all the while; closing at once puts everything away.
TEST_F(PanelTest, DimFadesWhileTheBackdropScales) {
  Node* root = Node::Create("Panel");
  root->SetActive(false);
  auto* dim = Node::Create("Dim", root)->AddComponent<Image>();
  // The alpha given here, before the panel starts, is the full strength that a show must fade up
  // to.
  dim->color = Color(0, 0, 0, 0.7f);
  Node* bg = Node::Create("Backdrop", root);
  auto* panel = root->AddComponent<GUIPanel>();
  panel->background = bg;
  panel->dim = dim;
  panel->animatedControls = {Node::Create("Control", root)};
  root->SetActive(true);
  EXPECT_FALSE(dim->node()->ActiveSelf());

  panel->Show(true, nullptr, 0);
  // IsOpen changes with the call itself, before the first frame of the animation; the same holds
  // for the hide below.
  EXPECT_TRUE(panel->IsOpen());
  ASSERT_TRUE(h.RunUntil([&] { return bg->ActiveSelf(); }, 10));
  // Half way through the growth of 0.2 s the dim should be near half of 0.7, about 0.35.
  h.RunSeconds(0.1);
  EXPECT_TRUE(dim->node()->ActiveSelf());
  EXPECT_GT(dim->color.a, 0.2f);
  EXPECT_LT(dim->color.a, 0.5f);
  // The dim must keep covering its whole area, so only its alpha moves and not its scale.
  EXPECT_FLOAT_EQ(dim->node()->localScale.x, 1);
  ASSERT_TRUE(h.RunUntil([&] { return !panel->Animating(); }, 120));
  // The panel stops animating while its last control is still popping; this gives the remaining
  // movement time to end.
  h.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(dim->color.a, 0.7f);

  panel->Show(false, nullptr, 0);
  EXPECT_FALSE(panel->IsOpen());
  ASSERT_TRUE(h.RunUntil([&] { return !panel->Animating(); }, 120));
  EXPECT_FALSE(dim->node()->ActiveSelf());
  EXPECT_FALSE(bg->ActiveSelf());

  // Half-way through a show, closed at once: nothing shows and the next show runs in full.
  panel->Show(true, nullptr, 0);
  // Leaves the backdrop and the dim part of the way through, the hardest state to put away.
  h.RunSeconds(0.1);
  panel->CloseNow();
  EXPECT_FALSE(panel->IsOpen());
  EXPECT_FALSE(panel->Animating());
  EXPECT_FALSE(dim->node()->ActiveSelf());
  EXPECT_FALSE(bg->ActiveSelf());
  EXPECT_FALSE(panel->animatedControls[0]->ActiveSelf());
  // Any step left over from the stopped show would have switched the backdrop on again by now.
  h.RunSeconds(1);
  EXPECT_FALSE(bg->ActiveSelf());
  // Works only because CloseNow also cleared the animating state; otherwise this call would be
  // ignored.
  panel->Show(true, nullptr, 0);
  ASSERT_TRUE(h.RunUntil([&] { return !panel->Animating(); }, 120));
  h.RunSeconds(0.3);
  // The dim reaches its full 0.7 again and not the partly faded value it had when it was closed.
  EXPECT_FLOAT_EQ(dim->color.a, 0.7f);
  EXPECT_TRUE(panel->animatedControls[0]->ActiveSelf());
}

}  // namespace
