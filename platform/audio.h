// Sound: clips are synthesised sample buffers registered once; a SoundPlayer plays
// them as overlapping one-shots unless muted. The backend's AudioOut does the mixing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/node.h"

struct ClipDef {
  std::string name;
  int sampleRate = 44100;
  std::vector<int16_t> samples;  // mono
};

using ClipId = int;
constexpr ClipId kNoClip = -1;

class Clips {
 public:
  static ClipId Add(ClipDef def);
  static const ClipDef* Get(ClipId id);
  static ClipId Find(const std::string& name);
  static size_t Count();
  static void Clear();
};

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual void Play(ClipId clip, float volume) = 0;
  // The clip table is about to replace or drop definitions: an output that plays from a
  // clip's samples stops doing so here, before they are freed.
  virtual void ReleaseClips() {}
  static AudioOut* Current();
  static void SetCurrent(AudioOut* out);
};

class SoundPlayer : public Component {
 public:
  bool mute = false;
  float volume = 1;
  void PlayOneShot(ClipId clip);
};
