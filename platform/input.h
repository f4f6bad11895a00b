// Input state of the current frame: the primary pointer (mouse button 0 or the first
// finger), keys pressed this frame and text typed this frame. The backend feeds it.
//
// Pointer events are queued as they come and handed to the frame at its start (BeginFrame):
// a frame takes the moves up to and including one press or one release, and the rest waits
// for the next frame. So a press and its release are never seen in the same frame: a tap whose
// touch starts and ends between two frames still presses a button, and a quick flick is seen
// pressed where it started and released where it ended.
#pragma once
#include <string>
#include <vector>

#include "platform/math.h"

enum class Key {
  Unknown,
  Space,
  Escape,
  Return,
  Backspace,
  Delete,
  Tab,
  Left,
  Right,
  Up,
  Down,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  F1,
  F2,
  F3,
  F4,
  PageUp,
  PageDown,
  Plus,
  Minus
};

// Everything the game can read of one frame's input, for recording and replaying it.
struct InputState {
  bool held = false, down = false, up = false;
  Vec2 pos;
  std::vector<Key> keys;
  std::vector<Key> controlKeys;  // the keys of `keys` pressed with Control held
  std::string typed;
  float scroll = 0;
};

class Input {
 public:
  // Game-side queries.
  static bool GetPointer();       // held
  static bool GetPointerDown();   // pressed this frame
  static bool GetPointerUp();     // released this frame
  static Vec2 PointerPosition();  // screen pixels, origin bottom-left
  // Whether the pointer is over a UI control this frame: known while it is held, pressed
  // or released, and when the wheel turns.
  static bool IsPointerOverUI();
  static bool GetKeyDown(Key key);
  // Pressed this frame with a Control key held (Ctrl+Z and the like).
  static bool GetControlKeyDown(Key key);
  static const std::string& TypedText();
  static float ScrollDelta();

  // Backend side: events of the coming frame (pointer events wait in the queue).
  static void PointerDown(Vec2 screen);
  static void PointerMove(Vec2 screen);
  static void PointerUp(Vec2 screen);
  static void KeyDown(Key key, bool control = false);
  static void TypeText(const std::string& utf8);
  static void Scroll(float delta);
  // Hands the frame its share of the queued pointer events (called by the engine at the start
  // of each frame, after a scripted player has given its input).
  static void BeginFrame();
  // Pointer events still waiting for a frame.
  static size_t QueuedPointerEvents();
  // The most events that wait: past it the oldest press and release pair is folded into a
  // move (a frame that stalls under a storm of taps must not fall ever further behind).
  static constexpr size_t kMaxQueuedPointerEvents = 64;
  // Clears the per-frame flags (called by the engine at the end of each frame).
  static void EndFrame();
  static void Reset();
  static void SetOverUI(bool over);

  // The input of the current frame, and replacing it wholesale (a replay: the pointer events
  // still queued are dropped, since the record holds what the frames took).
  static InputState Save();
  static void Restore(const InputState& state);
};
