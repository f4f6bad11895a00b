/*
 * Holds the input of one frame in a single static state: backend events write it, the game's
 * queries read it, and EndFrame wipes the parts that last one frame, so it has to run after the
 * game has read them.
 */
#include "platform/input.h"

#include <algorithm>

namespace {
struct State {
  bool held = false, down = false, up = false, overUI = false;
  Vec2 pos;
  std::vector<Key> keys;
  std::vector<Key> controlKeys;  // the keys of `keys` pressed with Control held
  std::string typed;
  float scroll = 0;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

bool Input::GetPointer() { return S().held; }
bool Input::GetPointerDown() { return S().down; }
bool Input::GetPointerUp() { return S().up; }
Vec2 Input::PointerPosition() { return S().pos; }
bool Input::IsPointerOverUI() { return S().overUI; }
bool Input::GetKeyDown(Key key) {
  auto& k = S().keys;
  return std::find(k.begin(), k.end(), key) != k.end();
}
bool Input::GetControlKeyDown(Key key) {
  auto& k = S().controlKeys;
  return std::find(k.begin(), k.end(), key) != k.end();
}
const std::string& Input::TypedText() { return S().typed; }
float Input::ScrollDelta() { return S().scroll; }

void Input::PointerDown(Vec2 screen) {
  S().held = true;
  S().down = true;
  S().pos = screen;
}
void Input::PointerMove(Vec2 screen) { S().pos = screen; }
void Input::PointerUp(Vec2 screen) {
  S().held = false;
  S().up = true;
  S().pos = screen;
}
// A key pressed with Control goes into both lists, so GetKeyDown reports it too; a plain shortcut
// must check GetControlKeyDown to tell them apart.
void Input::KeyDown(Key key, bool control) {
  S().keys.push_back(key);
  if (control) S().controlKeys.push_back(key);
}
void Input::TypeText(const std::string& utf8) { S().typed += utf8; }
void Input::Scroll(float delta) { S().scroll += delta; }
// Held, position and the over-UI flag stay, as they last beyond a frame.
void Input::EndFrame() {
  S().down = false;
  S().up = false;
  S().keys.clear();
  S().controlKeys.clear();
  S().typed.clear();
  S().scroll = 0;
}
void Input::Reset() { S() = State{}; }
void Input::SetOverUI(bool over) { S().overUI = over; }
