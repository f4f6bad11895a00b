// Sound: clips are synthesised sample buffers registered once; a SoundPlayer plays
// them as overlapping one-shots unless muted. The backend's AudioOut does the mixing.
#pragma once
#include <cstdint>
#include <functional>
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

// A clip added lazily is synthesised by its function the first time its samples are asked
// for (Get or Prepare) and kept from then on, so sounds that a run never plays cost no
// memory. A scene that will play a clip whose synthesis would show in a frame asks for it
// while it is prepared. Clips are used on the frame thread only.
class Clips {
 public:
  static ClipId Add(ClipDef def);
  // The built definition keeps the registered name.
  static ClipId AddLazy(const std::string& name, std::function<ClipDef()> build);
  // Builds a lazy clip the first time; null for an id that is not there.
  static const ClipDef* Get(ClipId id);
  // Builds a lazy clip now, so that the frame that first plays it does not.
  static void Prepare(ClipId id);
  // Whether the clip's samples exist yet (a lazy one not yet asked for: false).
  static bool Built(ClipId id);
  // The registered name, without building; empty for an id that is not there.
  static const std::string& Name(ClipId id);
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
