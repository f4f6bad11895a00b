/*
 * Clicks buttons in a headless engine and follows a click from the sound, through the pop of the
 * effect, to the listener. A button turns busy on the click and ignores others until the pop has
 * ended; one-time mode keeps it locked for longer. SoundSpy counts accepted clicks, so sound and
 * listener can be told apart: the sound comes at once, the listener about 0.2 s later. Tests
 * therefore have to run frames between a click and its result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "scenes/ui_kit.h"
#include "ui/audio_button.h"
#include "ui/button_x.h"

namespace {

// Records click sounds, and what a watched toggle showed at that moment.
class SoundSpy : public AudioInterface::ButtonClickAudioListener {
 public:
  void OnButtonClicked() override {
    ++clicks;
    // Reading the toggle inside the callback shows whether its state had already changed when the
    // sound was asked for.
    if (toggle) mutedAtSound.push_back(toggle->Mute());
  }
  int clicks = 0;
  AudioButton* toggle = nullptr;
  std::vector<bool> mutedAtSound;
};

class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() { LoadContent(); }
  Headless h;
  SoundSpy spy;

  // Builds a button directly on a node, without canvas or picture, so tests call OnClicked
  // themselves. Passing false leaves out the effect, the part that finishes a click.
  template <class T = ButtonX>
  T* MakeBare(bool effect = true) {
    Node* n = Node::Create("Button");
    T* b = n->AddComponent<T>();
    if (effect) n->AddComponent<ButtonEffect>();
    // The spy belongs to the fixture and the sound component only points to it.
    n->AddComponent<ButtonSound>()->listener = &spy;
    return b;
  }
};

TEST_F(ButtonTest, ClickThroughTheCanvasRunsListenerOnceAfterThePop) {
  Node* canvas = ui_kit::MakeCanvas("Canvas", 0);
  ButtonX* b =
      ui_kit::MakeButton("Ok", canvas, {"btn_pill_green", "", "OK", 96, 60}, {0, 0}, {400, 140});
  b->GetComponent<ButtonSound>()->listener = &spy;
  std::vector<double> calls;
  // Records the time of the call and checks that the button passes itself.
  b->SetListener([&](ButtonX* who) {
    EXPECT_EQ(who, b);
    calls.push_back(h.engine().time);
  });
  h.Click(b->node());
  double clickedAt = h.engine().time;
  EXPECT_EQ(spy.clicks, 1);
  EXPECT_TRUE(b->clicked);
  EXPECT_TRUE(b->pressed);  // looks pressed while it pops
  // Three frames are about 0.05 s, well inside the 0.2 s pop.
  h.Frames(3);
  EXPECT_GT(b->node()->localScale.x, 1.0f);
  h.Click(b->node());  // during the pop: ignored
  EXPECT_EQ(spy.clicks, 1);
  h.RunSeconds(0.5);
  ASSERT_EQ(calls.size(), 1u);
  // The pop lasts 0.2 s, and its end can only be noticed on a frame, hence one frame of tolerance.
  EXPECT_NEAR(calls[0] - clickedAt, 0.2, 1.0 / 60 + 1e-6);
  EXPECT_FALSE(b->clicked);
  EXPECT_FALSE(b->pressed);
  EXPECT_FLOAT_EQ(b->node()->localScale.x, 1.0f);
  h.Click(b->node());  // ready again
  h.RunSeconds(0.5);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(spy.clicks, 2);
}

TEST_F(ButtonTest, WithoutListenerTheClickStillCompletes) {
  ButtonX* b = MakeBare();
  b->OnClicked();
  EXPECT_TRUE(b->clicked);
  // Longer than the pop, so the button must be free again even with nobody to tell.
  h.RunSeconds(0.3);
  EXPECT_FALSE(b->clicked);
}

// A button removed while it pops (its node stays): the pop ends without calling into it.
TEST_F(ButtonTest, AButtonRemovedMidPopIsNotCalledWhenThePopEnds) {
  ButtonX* b = MakeBare();
  Node* n = b->node();
  int calls = 0;
  b->SetListener([&](ButtonX*) { ++calls; });
  b->OnClicked();
  h.Frames(2);
  // Only the button component goes. The effect on the same node still plays to its end and must
  // then not reach the destroyed button.
  Destroy(b);
  h.RunSeconds(0.5);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(n->GetComponent<ButtonEffect>(), nullptr);  // the node and its pop lived on
}

// Walks through the ways out of the lock in one-time mode: ResetClicked, switching the node off
// and on, and turning the mode off. The listener count shows which clicks were accepted.
TEST_F(ButtonTest, OneTimeModeLocksUntilResetOrReEnabled) {
  ButtonX* b = MakeBare();
  b->EnableOneTimeClick(true);
  int calls = 0;
  b->SetListener([&](ButtonX*) { ++calls; });
  b->OnClicked();
  // Far longer than the pop, to show that time alone does not unlock the button here, where no
  // cool-down has been set.
  h.RunSeconds(5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(b->clicked);
  b->OnClicked();
  h.RunSeconds(0.5);
  EXPECT_EQ(calls, 1);

  b->ResetClicked();
  b->OnClicked();
  h.RunSeconds(0.5);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(b->clicked);

  // Activating the node again clears the lock that the second click left.
  b->node()->SetActive(false);
  b->node()->SetActive(true);
  EXPECT_FALSE(b->clicked);

  b->EnableOneTimeClick(false);
  b->OnClicked();
  h.RunSeconds(0.5);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(b->clicked);
}

TEST_F(ButtonTest, OneTimeCoolDownUnlocksAfterItsSeconds) {
  ButtonX* b = MakeBare();
  b->oneTime = true;
  b->canClickAgainAfter = 1.5f;
  // A negative time means the listener has not run yet.
  double ranAt = -1;
  b->SetListener([&](ButtonX*) { ranAt = h.engine().time; });
  b->OnClicked();
  ASSERT_TRUE(h.RunUntil([&] { return ranAt >= 0; }));
  ASSERT_TRUE(b->clicked);
  ASSERT_TRUE(h.RunUntil([&] { return !b->clicked; }));
  // The cool-down counts from the listener's call, not from the click, so the 0.2 s of the pop are
  // not part of the 1.5 s.
  EXPECT_NEAR(h.engine().time - ranAt, 1.5, 1.0 / 60 + 1e-6);
}

// Completion comes from the effect: without it the sound is still heard, but the listener is not
// called and clicked stays set. Only ResetClicked makes the next click count.
TEST_F(ButtonTest, WithoutEffectTheListenerNeverRunsAndTheButtonStaysBusy) {
  ButtonX* b = MakeBare(false);
  int calls = 0;
  b->SetListener([&](ButtonX*) { ++calls; });
  b->OnClicked();
  EXPECT_EQ(spy.clicks, 1);
  h.RunSeconds(3);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(b->clicked);
  b->OnClicked();
  EXPECT_EQ(spy.clicks, 1);
  b->ResetClicked();
  b->OnClicked();
  EXPECT_EQ(spy.clicks, 2);
}

TEST_F(ButtonTest, AudioButtonFlipsBeforeTheSoundAndShowsTheIcon) {
  Node* canvas = ui_kit::MakeCanvas("Canvas", 0);
  AudioButton* t = ui_kit::MakeAudioButton("Sound", canvas, {0, 0}, {160, 160});
  t->GetComponent<ButtonSound>()->listener = &spy;
  spy.toggle = t;
  Image* icon = t->icon->GetComponent<Image>();
  std::vector<bool> seen;
  t->SetListener([&](ButtonX* b) { seen.push_back(static_cast<AudioButton*>(b)->Mute()); });

  t->OnClicked();
  EXPECT_TRUE(t->Mute());
  EXPECT_EQ(icon->sprite, t->iconOff);
  // Lets the pop finish; a second click before that would be ignored and the toggle would not flip
  // back.
  h.RunSeconds(0.3);
  t->OnClicked();
  h.RunSeconds(0.3);
  EXPECT_EQ(spy.mutedAtSound, (std::vector<bool>{true, false}));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(icon->sprite, t->iconOn);

  // Setting the state from code changes the icon but calls no listener.
  t->SetMute(true);
  EXPECT_EQ(icon->sprite, t->iconOff);
  EXPECT_EQ(seen.size(), 2u);  // nobody is told
}

TEST_F(ButtonTest, SoundListenerThatIsGoneIsNotCalled) {
  class SoundObject : public Component, public AudioInterface::ButtonClickAudioListener {
   public:
    // Counts through a pointer to a variable of the test, which can still be read after this
    // object is destroyed.
    void OnButtonClicked() override { ++*count; }
    int* count = nullptr;
  };
  int count = 0;
  auto* listener = Node::Create("Sound")->AddComponent<SoundObject>();
  listener->count = &count;
  ButtonX* b = MakeBare();
  b->GetComponent<ButtonSound>()->listener = listener;
  b->OnClicked();
  EXPECT_EQ(count, 1);
  Destroy(listener->node());
  // The button must be ready again, or the second click would be ignored and the unchanged count
  // would prove nothing.
  h.RunSeconds(0.3);
  b->OnClicked();
  EXPECT_EQ(count, 1);
}

}  // namespace
