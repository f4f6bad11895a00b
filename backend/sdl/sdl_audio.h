// Sound output through SDL_mixer: clips are converted once to the device format and
// played as overlapping one-shots.
#pragma once
#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <vector>

#include "platform/audio.h"

class MixerAudioOut : public AudioOut {
 public:
  MixerAudioOut() = default;
  ~MixerAudioOut() override;
  MixerAudioOut(const MixerAudioOut&) = delete;
  MixerAudioOut& operator=(const MixerAudioOut&) = delete;

  // Opens the audio device; false (with a warning in the log) when there is none.
  bool Open();
  void Play(ClipId clip, float volume) override;
  bool mute = false;

  static constexpr int kChannels = 24;

 private:
  struct Converted {
    const ClipDef* def = nullptr;
    size_t sampleCount = 0;
    std::vector<Uint8> bytes;
    Mix_Chunk* chunk = nullptr;
  };
  Mix_Chunk* ChunkFor(ClipId clip);
  void FreeChunks();

  bool open_ = false;
  int freq_ = 0, channels_ = 0;
  Uint16 format_ = 0;
  std::map<ClipId, Converted> chunks_;
};
