// The UI toolkit: a Canvas with a 1080x1920 reference size fitted to the screen's safe area,
// images (sprite, colour, horizontal fill), text labels, buttons, toggles, text inputs
// and group opacity. UI nodes place themselves with Node::ui (anchor and size) and
// their local position (canvas units from the anchor).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"

class Canvas : public Component {
 public:
  Canvas() { role_ = Role::Canvas; }
  int sortingOrder = 0;
  static constexpr float kReferenceWidth = 1080, kReferenceHeight = 1920;
  // The canvas spans the screen's safe area: the reference size scaled by ScaleFactor (canvas
  // units to pixels) fits inside it, and any extra width or height goes to the layout, so a
  // control anchored to an edge sits on that edge of the safe area.
  static float ScaleFactor();
  // The canvas's rectangle on the screen (pixels, y up): the safe area.
  static Rect ScreenRect();
  // The whole screen, insets included: where backdrops end.
  static Rect FullScreenRect();
};

// The screen rectangle (pixels, y up) of a UI node, and its centre.
Rect UiScreenRect(const Node* node);

class Image : public Graphic {
 public:
  Image() { role_ = Role::Image; }
  SpriteId sprite = kNoSprite;
  float fillAmount = 1;  // horizontal fill from the left, 0..1
  bool raycastTarget = true;
  void SetFillAmount(float v) { fillAmount = v < 0 ? 0 : (v > 1 ? 1 : v); }
};

class Text : public Graphic {
 public:
  Text() { role_ = Role::Text; }
  std::string text;
  float fontSize = 48;  // canvas units
  TextAlign align = TextAlign::Center;
  bool bestFit = true;  // shrink to fit the node's box
  // Break a line too wide for the box at its spaces (before any shrinking), so that a long
  // message keeps the size of the short ones.
  bool wrap = false;
  bool raycastTarget = false;
};

// A list of callbacks; Invoke calls each in turn. The callbacks called are those present when
// the event began: one added or a Clear() during the call takes effect once it is over (and
// the list is never copied, so an event allocates nothing).
template <class... A>
class Event {
 public:
  void Add(std::function<void(A...)> fn) {
    if (invoking_ > 0)
      added_.push_back(std::move(fn));
    else
      fns_.push_back(std::move(fn));
  }
  void Clear() {
    if (invoking_ > 0) {
      cleared_ = true;
      added_.clear();
    } else {
      fns_.clear();
    }
  }
  void Invoke(A... a) {
    struct Depth {
      Event* e;
      explicit Depth(Event* ev) : e(ev) { ++e->invoking_; }
      ~Depth() {
        if (--e->invoking_ == 0) e->ApplyChanges();
      }
    } depth(this);
    for (size_t i = 0; i < fns_.size(); ++i) fns_[i](a...);
  }
  size_t Count() const { return (cleared_ ? 0 : fns_.size()) + added_.size(); }

 private:
  void ApplyChanges() {
    if (cleared_) fns_.clear();
    cleared_ = false;
    for (auto& fn : added_) fns_.push_back(std::move(fn));
    added_.clear();
  }
  std::vector<std::function<void(A...)>> fns_;
  std::vector<std::function<void(A...)>> added_;
  int invoking_ = 0;
  bool cleared_ = false;
};

class Selectable : public Component {
 public:
  Selectable() { role_ = Role::Selectable; }
  bool interactable = true;
  bool pressed = false;  // pointer held down on it (drawn darker)
  virtual void Click() {}
};

class Button : public Selectable {
 public:
  Event<> onClick;
  void Click() override { onClick.Invoke(); }
};

class ToggleGroup;

class Toggle : public Selectable {
 public:
  std::string toggleName;
  bool isOn = false;
  Node* checkmark = nullptr;  // shown while on
  // Toggles of one group are exclusive: turning one on turns the others off.
  ToggleGroup* group = nullptr;
  Event<bool> onValueChanged;
  void SetIsOn(bool on);
  // Switches the toggle; one that is on in a group without allowSwitchOff stays on.
  void Click() override;
};

// The toggles below its node whose `group` is this one form a group.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  // The toggle of the group that is on, or none.
  Toggle* ActiveToggle() const;
};

// A one-line text input. A click focuses it; while focused it takes the typed text,
// Backspace removes the last character and a caret blinks after the text. Return, or a
// press anywhere else, ends the edit; a field that is disabled mid-edit drops its focus
// without ending the edit.
class InputField : public Selectable {
 public:
  std::string text;
  size_t characterLimit = 0;  // 0 = none
  Text* textComponent = nullptr;
  bool focused = false;
  bool showCaret = true;
  Node* focusMark = nullptr;  // shown while focused
  static constexpr const char* kCaret = "|";
  Event<const std::string&> onValueChanged;
  // Fired with the text when an edit ends (Return, or focus moved elsewhere).
  Event<const std::string&> onEndEdit;
  void SetText(const std::string& t);
  void Click() override;
  // Takes the keyboard; a field that had it ends its edit first.
  void Focus();
  // Ends the edit of a focused field (fires onEndEdit); nothing otherwise.
  void EndEdit();
  // The field that has the keyboard, or none.
  static InputField* Current();
  // What the label shows: the text, with the caret while focused and in its on phase.
  std::string DisplayText() const;

 protected:
  void Update() override;
  // Until the caret blinks, while what it shows is up to date.
  double UpdateDueIn() const override;
  void OnDisable() override;

 private:
  double focusedAt_ = 0;
};

// Multiplies the opacity of everything drawn below its node.
class CanvasGroup : public Component {
 public:
  CanvasGroup() { role_ = Role::CanvasGroup; }
  float alpha = 1;
  bool blocksRaycasts = true;
};
