// An animated dialog panel: on show its backdrop grows, then its controls pop in one after
// another; on hide the controls shrink one after another and the backdrop goes last. It also
// holds the panel's ordered buttons so that scenes can hand out listeners by index.
#pragma once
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
  void ShowControl(Node* transform, float time, float delay, Action action);
  void HideControl(Node* transform, float time, float delay, Action action);
  Routine _ShowUI(bool show, Action action, float delay);

  bool animating = false;
  bool showing = false;  // what the running (or last) animation does

 private:
  void FadeDim(float to, float time);
  float dimAlpha_ = -1;  // the dim's alpha as set by the scene data
  void ShowControls(Action action);
  void HideControls(Action action);
  void FinishHide(Action action);
};
