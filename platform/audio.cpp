/*
 * Keeps one program-wide table of named clips and a pointer to the current audio output. Sounds
 * are played by clip id through that output, which is told to release its clips before the table
 * is cleared or a known name is added again.
 */
#include "platform/audio.h"

#include "platform/named_table.h"

namespace {
// The function-local static is built on first use, so clips can be added while other globals are
// still being initialised.
NamedTable<ClipDef>& ClipTable() {
  static NamedTable<ClipDef> t;
  return t;
}
AudioOut* g_out = nullptr;
}  // namespace

ClipId Clips::Add(ClipDef def) {
  if (g_out && ClipTable().Find(def.name) != kNoClip) g_out->ReleaseClips();
  return ClipTable().Add(std::move(def));
}
const ClipDef* Clips::Get(ClipId id) { return ClipTable().Get(id); }
ClipId Clips::Find(const std::string& name) { return ClipTable().Find(name); }
size_t Clips::Count() { return ClipTable().Count(); }
void Clips::Clear() {
  if (g_out) g_out->ReleaseClips();
  ClipTable().Clear();
}

AudioOut* AudioOut::Current() { return g_out; }
void AudioOut::SetCurrent(AudioOut* out) { g_out = out; }

void SoundPlayer::PlayOneShot(ClipId clip) {
  if (mute || clip == kNoClip) return;
  // With no output set, the sound is simply dropped.
  if (AudioOut* out = AudioOut::Current()) out->Play(clip, volume);
}
