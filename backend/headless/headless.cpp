#include "backend/headless/headless.h"

#include <algorithm>

#include "platform/ui.h"

void RecordingAudioOut::Play(ClipId clip, float /*volume*/) {
  // Only the name is recorded: a clip not yet synthesised stays so.
  const Engine& e = Engine::Get();
  played.push_back({clip, Clips::Name(clip), e.frameCount, e.time});
}

std::vector<std::string> RecordingAudioOut::Names() const {
  std::vector<std::string> out;
  for (auto& p : played) out.push_back(p.name);
  return out;
}

Headless::Headless(int width, int height, PrefStore* prefs, ResourceStore* resources)
    : prefs_(prefs ? prefs : &memPrefs_), resources_(resources ? resources : &memResources_) {
  Input::Reset();
  Lines::Clear();
  PrefStore::SetCurrent(prefs_);
  ResourceStore::SetCurrent(resources_);
  SystemServices::SetCurrent(&system);
  Random::SetCurrent(&random);
  AudioOut::SetCurrent(&audio);
  engine_ = std::make_unique<Engine>();
  engine_->camera.pixelWidth = static_cast<float>(width);
  engine_->camera.pixelHeight = static_cast<float>(height);
}

Headless::~Headless() {
  engine_.reset();
  AudioOut::SetCurrent(nullptr);
  Random::SetCurrent(nullptr);
  SystemServices::SetCurrent(nullptr);
  ResourceStore::SetCurrent(nullptr);
  PrefStore::SetCurrent(nullptr);
  Input::Reset();
  Lines::Clear();
}

void Headless::Frame() { engine_->Step(step); }

void Headless::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

void Headless::RunSeconds(double seconds) {
  double end = engine_->time + seconds - 1e-6;
  // Game time stands still behind a full-screen ad: count frames too, so this always ends.
  double perFrame = std::max(1e-4, std::min<double>(step, Engine::kMaxDelta));
  long frames = static_cast<long>(seconds / perFrame) + 2;
  while (engine_->time < end && frames-- > 0) Frame();
}

bool Headless::RunUntil(const std::function<bool()>& cond, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    Frame();
    if (cond()) return true;
  }
  return false;
}

void Headless::Press(Vec2 screen) { Input::PointerDown(screen); }
void Headless::Move(Vec2 screen) { Input::PointerMove(screen); }
void Headless::Release(Vec2 screen) { Input::PointerUp(screen); }

Vec2 Headless::WorldToScreen(Vec3 world) const {
  Vec3 s = engine_->camera.WorldToScreenPoint(world);
  return {s.x, s.y};
}

void Headless::PressWorld(Vec3 world) { Press(WorldToScreen(world)); }
void Headless::MoveWorld(Vec3 world) { Move(WorldToScreen(world)); }
void Headless::ReleaseWorld(Vec3 world) { Release(WorldToScreen(world)); }

void Headless::Click(const Node* uiNode) {
  Rect r = UiScreenRect(uiNode);
  Press({r.cx, r.cy});
  Frame();
  Release({r.cx, r.cy});
  Frame();
}

void Headless::KeyPress(Key key, bool control) { Input::KeyDown(key, control); }
void Headless::Type(const std::string& text) { Input::TypeText(text); }

const std::vector<DrawCmd>& Headless::Draw() { return engine_->BuildDrawList(); }

bool Headless::ShowsText(const std::string& text) {
  for (auto& d : Draw())
    if (d.kind == DrawCmd::Text && d.text && *d.text == text) return true;
  return false;
}
