// An animated dialog panel: on show its backdrop grows, then its controls pop in one after
// another; on hide the controls shrink one after another and the backdrop goes last. It also
// holds the panel's ordered buttons so that scenes can hand out listeners by index.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "effects/audio_interface.h"
#include "platform/graphics.h"
#include "platform/node.h"
#include "platform/routine.h"
#include "ui/button_x.h"

class GUIPanel : public Component {
 public:
  using Action = std::function<void()>;
  using PanelListener = std::function<void(GUIPanel*)>;

  GUIPanel();
  ~GUIPanel() override;

  float animatedTime = 0.2f;           // each control's grow or shrink
  float timeBetweenAnimations = 0.2f;  // stagger between successive controls
  Node* background = nullptr;
  float backgroundAnimTime = 0.2f;
  // A full-screen dim behind the backdrop (optional scene data): it fades in while the
  // backdrop grows and fades out while it shrinks, instead of growing with it.
  Graphic* dim = nullptr;
  std::vector<Node*> animatedControls;
  std::vector<ButtonX*> buttons;
  PanelListener onShowListener;
  Action onControlShowListener;
  Action onControlHideListener;

  // Shows or hides with the staged animation; `action` runs when it completes. Ignored
  // (and `action` never called) while the panel is animating.
  virtual void Show(bool show, Action action = nullptr, float delay = 0);
  bool Animating() const { return animating; }
  // Shown, or on its way to being shown.
  bool IsOpen() const;
  // Closes at once, without animation and without calling the pending show or hide
  // callback: the backdrop, the dim and every control are hidden and the panel takes the
  // next Show. Used when the scene that opened the panel is left.
  void CloseNow();

  void SetButtonListenerAt(int index, ButtonX::Listener listener);
  ButtonX* GetButtonAt(int index) const;
  void ClearButtonListeners();
  void SetButtonSoundListener(AudioInterface::ButtonClickAudioListener* listener);
  void SetOnShowListener(PanelListener fn) { onShowListener = std::move(fn); }
  void SetControlShowListener(Action fn) { onControlShowListener = std::move(fn); }
  void SetControlHideListener(Action fn) { onControlHideListener = std::move(fn); }

 protected:
  // The start step: runs once, when the panel's node first becomes active (scene data sets
  // the fields before that), and hides the backdrop and every control.
  void Awake() override;
  // Control `index` of animatedControls pops in (shrinks away) after `delay`; the last one
  // ends the animation.
  void ShowControl(size_t index, float time, float delay);
  void HideControl(size_t index, float time, float delay);
  Routine _ShowUI(bool show, float delay);

  bool animating = false;
  bool showing = false;  // what the running (or last) animation does

 private:
  // A step of the animation handed to a tween: the panel, checked to be alive by its serial,
  // and what to do. Small enough for std::function to hold in place, so an animation
  // allocates nothing.
  struct Step {
    enum Op : uint16_t {
      BackdropShown,
      ControlShowing,
      ControlHiding,
      ControlHidden,
      BackdropHidden
    };
    GUIPanel* panel;
    uint32_t serial;
    Op op;
    uint16_t index;
    void operator()() const;
  };
  Step StepOf(Step::Op op, size_t index = 0) const {
    return {const_cast<GUIPanel*>(this), serial_, op, static_cast<uint16_t>(index)};
  }
  // True while `panel` exists with `serial` and is not being destroyed.
  static bool Live(const GUIPanel* panel, uint32_t serial);
  inline static uint32_t serials_ = 0;
  uint32_t serial_ = ++serials_;
  // What the running animation calls when it ends (Show's `action`).
  Action pending_;
  void Finish();

  void FadeDim(float to, float time);
  float dimAlpha_ = -1;  // the dim's alpha as set by the scene data
  void ShowControls();
  void HideControls();
  void FinishHide();
};
