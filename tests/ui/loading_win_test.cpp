/*
 * Drives the loading window without a display: progress text and bar, the fade on hiding and the
 * single window kept across scenes. UpdateLoadingStatus takes percent and sets the bar from 0 to
 * 1. Show(false) only starts a fade, which needs frames to run and may first wait for the
 * renderer; the node goes inactive at its end.
 */
#include "ui/loading_win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "scenes/levels_scene.h"

namespace {

class LoadingWinTest : public ::testing::Test {
 protected:
  LoadingWinTest() {
    LoadContent();
    win = BuildLoadingWin();
    // The first start resets the progress, so it has to be over before a test sets a status.
    h.Frame();
  }
  bool Shown() { return win->node()->ActiveSelf(); }
  Headless h;
  LoadingWin* win = nullptr;
};

TEST_F(LoadingWinTest, ProgressIsClampedAndShownWithoutFraction) {
  EXPECT_EQ(win->txtPercent->text, "0 %");
  EXPECT_EQ(win->imgPrecent->fillAmount, 0);
  struct Case {
    float percent, fill;
    const char* text;
  };
  // Values are held between 0 and 100. The text drops the fraction while the bar keeps it: 42.9
  // gives "42 %" and 0.429.
  for (Case c : {Case{-5, 0, "0 %"}, Case{250, 1, "100 %"}, Case{42.9f, 0.429f, "42 %"},
                 Case{99.99f, 0.9999f, "99 %"}}) {
    win->UpdateLoadingStatus(c.percent);
    EXPECT_NEAR(win->imgPrecent->fillAmount, c.fill, 1e-5f) << c.percent;
    EXPECT_EQ(win->txtPercent->text, c.text);
  }
}

TEST(LoadingWinText, WithoutTextTheTextIsHiddenAndLeftAlone) {
  // Uses its own engine because enableText must be set before the window's first frame, which the
  // fixture would already have run.
  Headless other;
  LoadContent();
  LoadingWin* w = BuildLoadingWin();
  w->enableText = false;
  w->txtPercent->text = "kept";
  other.Frame();
  EXPECT_FALSE(w->txtPercent->node()->ActiveSelf());
  w->UpdateLoadingStatus(50);
  EXPECT_EQ(w->txtPercent->text, "kept");
  EXPECT_EQ(w->imgPrecent->fillAmount, 0.5f);
}

TEST_F(LoadingWinTest, FadeTakesAboutASecondAtAnyFrameRate) {
  for (float fps : {30.0f, 60.0f, 144.0f}) {
    SCOPED_TRACE(fps);
    // The fade must follow elapsed time, not the number of frames.
    h.step = 1.0f / fps;
    win->Show(true);
    h.Frame();
    win->Show(false);
    double start = Engine::Get().time;
    h.RunSeconds(0.5);
    EXPECT_TRUE(Shown());
    EXPECT_LT(win->Alpha(), 0.6f);
    EXPECT_GT(win->Alpha(), 0.4f);
    ASSERT_TRUE(h.RunUntil([&] { return !Shown(); }, 1000));
    // The tolerance is 3.5 frames: about 0.117 s at 30 frames a second, 0.024 s at 144.
    EXPECT_NEAR(Engine::Get().time - start, 1.0, 3.5 / fps);
  }
}

// In a window the fade asks for what the window covered to be drawn ready, and stays whole while
// the renderer says some of it is not: until it is, or for a second at most.
TEST_F(LoadingWinTest, FadeWaitsWhileTheRendererMakesWhatItCovered) {
  // In the first round the renderer is ready after 30 frames and ends the wait; in the second it
  // stays pending, so the limit has to end it.
  for (int pendingFrames : {30, 1000}) {
    SCOPED_TRACE(pendingFrames);
    win->Show(true);
    h.Frame();
    uint64_t serial = h.engine().PrepareSerial();
    h.engine().renderPending = true;
    win->Show(false);
    EXPECT_EQ(h.engine().PrepareSerial(), serial + 1);
    int frames = 0;
    // Full opacity means the fade is still waiting. The bound of 2000 keeps a fade that never
    // starts from hanging the test.
    while (frames < 2000 && win->Alpha() == 1.0f) {
      if (frames == pendingFrames) h.engine().renderPending = false;
      h.Frame();
      ++frames;
    }
    EXPECT_GE(frames, std::min(pendingFrames, LoadingWin::kPrepareWaitFrames));
    EXPECT_LE(frames, std::min(pendingFrames, LoadingWin::kPrepareWaitFrames) + 2);
    // The second round leaves the loop with this still set; it is cleared for the rest of the
    // fade.
    h.engine().renderPending = false;
    ASSERT_TRUE(h.RunUntil([&] { return !Shown(); }, 200));
  }
}

TEST_F(LoadingWinTest, ShowDuringTheFadeDoesNotStopIt) {
  win->Show(false);
  h.RunSeconds(0.5);
  // Sets full opacity for the moment only. One frame later the alpha is below 0.6 again, so the
  // fade follows its own progress and not the current alpha.
  win->Show(true);
  EXPECT_EQ(win->Alpha(), 1.0f);
  h.Frame();
  EXPECT_LT(win->Alpha(), 0.6f);  // the running fade carries on
  ASSERT_TRUE(h.RunUntil([&] { return !Shown(); }, 60));
  EXPECT_TRUE(h.engine().frameCount > 0);
}

TEST_F(LoadingWinTest, OneWindowLivesAcrossScenes) {
  // Loading this scene builds another window, and the first one must remain the instance.
  h.engine().RegisterScene("Other", [] { BuildLoadingWin(); });
  h.engine().LoadSceneNow("Other");
  h.Frame();
  EXPECT_EQ(LoadingWin::Instance(), win);
  win->UpdateLoadingStatus(30);
  h.engine().LoadSceneNow("Other");
  h.Frame();
  EXPECT_EQ(LoadingWin::Instance(), win);
  EXPECT_EQ(win->txtPercent->text, "30 %");  // only the first start resets it
}

}  // namespace
