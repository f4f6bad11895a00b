// The full-screen loading window: a backdrop, a fill bar and an optional percentage text.
// The level map's builder shows it while it lays the map out and lets it fade away at the
// end. One window lives for the whole run; a later copy removes itself.
#pragma once
#include <cstdint>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

class LoadingWin : public Component, public SingleInstance<LoadingWin> {
 public:
  Image* Panel = nullptr;       // the backdrop
  Image* imgPrecent = nullptr;  // the progress bar (fill amount 0..1)
  bool enableText = true;
  Text* txtPercent = nullptr;

  // Shows the window at once, or fades it out over about a second and then hides it. In a
  // window the fade waits, up to kPrepareWaitFrames frames, until what the window covered is
  // drawn ready (Engine::renderPending).
  void Show(bool show);
  // Sets the bar and the text for `percent` (clamped to 0..100).
  void UpdateLoadingStatus(float percent);

  // The group opacity of the window's root.
  float Alpha() const;
  static constexpr int kPrepareWaitFrames = 60;
  // How long the window stood whole the last time it was shown, in seconds of the frame clock
  // and in frames (to the first frame of its fade; logged then).
  double UpSeconds() const { return upSeconds_; }
  uint64_t UpFrames() const { return upFrames_; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  Routine _Fade();
  void SetAlpha(float a);
  double shownAt_ = 0, upSeconds_ = 0;
  uint64_t shownFrame_ = 0, upFrames_ = 0;
};
