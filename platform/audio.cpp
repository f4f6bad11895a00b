#include "platform/audio.h"

#include "platform/named_table.h"

namespace {
NamedTable<ClipDef>& ClipTable() {
  static NamedTable<ClipDef> t;
  return t;
}
// The builders of lazily added clips not yet built, by id (empty for the others).
std::vector<std::function<ClipDef()>>& PendingBuilds() {
  static std::vector<std::function<ClipDef()>> t;
  return t;
}
bool IsPending(ClipId id) {
  const auto& pending = PendingBuilds();
  const size_t i = static_cast<size_t>(id);
  return id >= 0 && i < pending.size() && pending[i];
}
AudioOut* g_out = nullptr;

// Puts `def` in the table. Replacing a clip whose samples an output may be playing warns the
// output first; an unbuilt clip has no samples that anything could play.
ClipId Register(ClipDef def, std::function<ClipDef()> build) {
  const ClipId old = ClipTable().Find(def.name);
  if (g_out && old != kNoClip && !IsPending(old)) g_out->ReleaseClips();
  const ClipId id = ClipTable().Add(std::move(def));
  auto& pending = PendingBuilds();
  if (pending.size() <= static_cast<size_t>(id)) pending.resize(static_cast<size_t>(id) + 1);
  pending[static_cast<size_t>(id)] = std::move(build);
  return id;
}
}  // namespace

ClipId Clips::Add(ClipDef def) { return Register(std::move(def), nullptr); }

ClipId Clips::AddLazy(const std::string& name, std::function<ClipDef()> build) {
  ClipDef placeholder;
  placeholder.name = name;
  return Register(std::move(placeholder), std::move(build));
}

const ClipDef* Clips::Get(ClipId id) {
  if (IsPending(id)) {
    // Taken out first, so that it runs once whatever it does.
    std::function<ClipDef()> build = std::move(PendingBuilds()[static_cast<size_t>(id)]);
    PendingBuilds()[static_cast<size_t>(id)] = nullptr;
    ClipDef built = build();
    built.name = ClipTable().Get(id)->name;
    built.samples.shrink_to_fit();
    // In place of the placeholder, which nothing can be playing: no output is warned.
    ClipTable().Add(std::move(built));
  }
  return ClipTable().Get(id);
}

void Clips::Prepare(ClipId id) { Get(id); }

bool Clips::Built(ClipId id) { return ClipTable().Get(id) && !IsPending(id); }

const std::string& Clips::Name(ClipId id) {
  static const std::string kNone;
  const ClipDef* def = ClipTable().Get(id);
  return def ? def->name : kNone;
}

ClipId Clips::Find(const std::string& name) { return ClipTable().Find(name); }
size_t Clips::Count() { return ClipTable().Count(); }
void Clips::Clear() {
  if (g_out) g_out->ReleaseClips();
  ClipTable().Clear();
  PendingBuilds().clear();
}

AudioOut* AudioOut::Current() { return g_out; }
void AudioOut::SetCurrent(AudioOut* out) { g_out = out; }

void SoundPlayer::PlayOneShot(ClipId clip) {
  if (mute || clip == kNoClip) return;
  // With no output set, the sound is simply dropped.
  if (AudioOut* out = AudioOut::Current()) out->Play(clip, volume);
}
