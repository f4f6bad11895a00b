// Sound output on SDL's audio device with our own mixer: clips play as overlapping
// one-shots straight from their samples when they are at the device's rate, and are
// resampled once (kept until the clip table changes) when they are not.
#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <vector>

#include "backend/sdl/voice_mixer.h"
#include "platform/audio.h"

// The clips and voices behind the device. Play and StopAll run on the frame thread and
// lock `device` (when there is one) only while they change the voices; Mix runs in the
// audio callback, where SDL holds that lock.
class ClipMixer {
 public:
  ClipMixer(int rate, int channels, SDL_AudioDeviceID device = 0);
  ClipMixer(const ClipMixer&) = delete;
  ClipMixer& operator=(const ClipMixer&) = delete;

  // False when the clip has no samples or cannot be converted (with a warning in the log).
  bool Play(ClipId clip, float volume);
  // Stops every voice and forgets every conversion.
  void StopAll();
  // `frames` interleaved frames at the device's rate and channel count.
  void Mix(int16_t* out, size_t frames) { voices_.Mix(out, frames); }

  const VoiceMixer& voices() const { return voices_; }
  int rate() const { return rate_; }

 private:
  struct Source {
    const int16_t* clipSamples = nullptr;  // the clip as it was converted
    size_t clipCount = 0;
    std::vector<int16_t> resampled;  // empty when the clip is at the device rate
    const int16_t* samples = nullptr;
    size_t count = 0;
  };
  const Source* SourceFor(ClipId clip);
  void Lock();
  void Unlock();

  int rate_;
  SDL_AudioDeviceID device_;
  VoiceMixer voices_;
  std::map<ClipId, Source> sources_;
};

class MixerAudioOut : public AudioOut {
 public:
  MixerAudioOut() = default;
  ~MixerAudioOut() override;
  MixerAudioOut(const MixerAudioOut&) = delete;
  MixerAudioOut& operator=(const MixerAudioOut&) = delete;

  // Opens the audio device; false (with a warning in the log) when there is none.
  bool Open();
  void Play(ClipId clip, float volume) override;
  void ReleaseClips() override;
  bool mute = false;

  static constexpr int kChannels = VoiceMixer::kVoices;

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len);

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<ClipMixer> mixer_;
};
