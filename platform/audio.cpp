#include "platform/audio.h"

namespace {
std::vector<ClipDef>& ClipTable() {
  static std::vector<ClipDef> t;
  return t;
}
AudioOut* g_out = nullptr;
}  // namespace

ClipId Clips::Add(ClipDef def) {
  auto& t = ClipTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].name == def.name) {
      t[i] = std::move(def);
      return static_cast<ClipId>(i);
    }
  t.push_back(std::move(def));
  return static_cast<ClipId>(t.size() - 1);
}

const ClipDef* Clips::Get(ClipId id) {
  auto& t = ClipTable();
  if (id < 0 || static_cast<size_t>(id) >= t.size()) return nullptr;
  return &t[id];
}

ClipId Clips::Find(const std::string& name) {
  auto& t = ClipTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].name == name) return static_cast<ClipId>(i);
  return kNoClip;
}

size_t Clips::Count() { return ClipTable().size(); }
void Clips::Clear() { ClipTable().clear(); }

AudioOut* AudioOut::Current() { return g_out; }
void AudioOut::SetCurrent(AudioOut* out) { g_out = out; }

void SoundPlayer::PlayOneShot(ClipId clip) {
  if (mute || clip == kNoClip) return;
  if (AudioOut* out = AudioOut::Current()) out->Play(clip, volume);
}
