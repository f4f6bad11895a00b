#include "platform/input.h"

#include <algorithm>

namespace {
// Input::Save and Input::Restore (recorded games) copy every field but overUI, which the UI
// pass works out each frame: a new field goes there too.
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

struct PointerEvent {
  enum Kind { Down, Move, Up } kind;
  Vec2 pos;
};
std::vector<PointerEvent>& Queue() {
  static std::vector<PointerEvent> q;
  return q;
}

// Folds the oldest press and the release after it (or a release and the next press) into a
// move to where the second one happened: the pointer ends as held or not as it would have.
void FoldOldestPair(std::vector<PointerEvent>& q) {
  auto first = std::find_if(q.begin(), q.end(),
                            [](const PointerEvent& e) { return e.kind != PointerEvent::Move; });
  if (first == q.end()) return;
  auto second = std::find_if(first + 1, q.end(),
                             [](const PointerEvent& e) { return e.kind != PointerEvent::Move; });
  if (second == q.end()) return;
  Vec2 at = second->pos;
  auto pos = q.erase(first, second + 1);
  pos = q.insert(pos, PointerEvent{PointerEvent::Move, at});
  // Moves next to each other say no more than the last of them.
  if (pos + 1 != q.end() && (pos + 1)->kind == PointerEvent::Move) pos = q.erase(pos);
  if (pos != q.begin() && (pos - 1)->kind == PointerEvent::Move) {
    (pos - 1)->pos = pos->pos;
    q.erase(pos);
  }
}

void Push(PointerEvent e) {
  auto& q = Queue();
  if (e.kind == PointerEvent::Move && !q.empty() && q.back().kind == PointerEvent::Move) {
    q.back().pos = e.pos;
    return;
  }
  if (q.size() >= Input::kMaxQueuedPointerEvents) FoldOldestPair(q);
  q.push_back(e);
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

void Input::PointerDown(Vec2 screen) { Push({PointerEvent::Down, screen}); }
void Input::PointerMove(Vec2 screen) { Push({PointerEvent::Move, screen}); }
void Input::PointerUp(Vec2 screen) { Push({PointerEvent::Up, screen}); }

void Input::BeginFrame() {
  State& s = S();
  auto& q = Queue();
  if (s.down || s.up) return;  // the frame already has its press or release (a replay)
  size_t taken = 0;
  while (taken < q.size()) {
    const PointerEvent e = q[taken++];
    s.pos = e.pos;
    if (e.kind == PointerEvent::Move) continue;
    if (e.kind == PointerEvent::Down) {
      s.held = true;
      s.down = true;
    } else {
      s.held = false;
      s.up = true;
    }
    break;  // what follows the press or the release waits for the next frame
  }
  q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(taken));
}

size_t Input::QueuedPointerEvents() { return Queue().size(); }
void Input::KeyDown(Key key, bool control) {
  S().keys.push_back(key);
  if (control) S().controlKeys.push_back(key);
}
void Input::TypeText(const std::string& utf8) { S().typed += utf8; }
void Input::Scroll(float delta) { S().scroll += delta; }
void Input::EndFrame() {
  S().down = false;
  S().up = false;
  S().keys.clear();
  S().controlKeys.clear();
  S().typed.clear();
  S().scroll = 0;
}
void Input::Reset() {
  S() = State{};
  Queue().clear();
}
void Input::SetOverUI(bool over) { S().overUI = over; }

InputState Input::Save() {
  const State& s = S();
  return {s.held, s.down, s.up, s.pos, s.keys, s.controlKeys, s.typed, s.scroll};
}

void Input::Restore(const InputState& state) {
  Queue().clear();
  State& s = S();
  s.held = state.held;
  s.down = state.down;
  s.up = state.up;
  s.pos = state.pos;
  s.keys = state.keys;
  s.controlKeys = state.controlKeys;
  s.typed = state.typed;
  s.scroll = state.scroll;
}
