// Mixes overlapping one-shot sounds into interleaved 16-bit output. A voice reads its mono
// samples where they are (nothing is copied), so whoever starts a voice keeps the samples
// alive until the voice ends or is stopped. Not thread-safe: the audio callback calls Mix,
// the frame thread starts and stops voices with the audio device locked.
#pragma once
#include <cstddef>
#include <cstdint>

class VoiceMixer {
 public:
  static constexpr int kVoices = 24;
  // The gain of a voice at volume 1: a sample times kUnityGain, shifted back, is the sample.
  static constexpr int32_t kUnityGain = 1 << 15;

  // `channels`: interleaved output channels; each gets the same (mono) mix.
  explicit VoiceMixer(int channels = 2);

  // Plays `count` mono samples at `volume` (0 to 1, more is 1). When every voice is busy
  // the one started longest ago makes way. Returns the voice, or -1 when nothing is started
  // (no samples, or a volume of 0 or less).
  int Start(const int16_t* samples, size_t count, float volume);
  void StopAll();

  // Writes `frames` frames (frames x channels samples) of the mix and moves the voices on;
  // a voice that reaches its end is free again. With no voice playing it only writes zeros.
  void Mix(int16_t* out, size_t frames);

  int Playing() const { return playing_; }
  int channels() const { return channels_; }
  // The samples voice `v` plays, or null when it is free.
  const int16_t* VoiceSamples(int v) const { return voices_[v].samples; }

 private:
  struct Voice {
    const int16_t* samples = nullptr;  // null: free
    size_t count = 0, pos = 0;
    int32_t gain = 0;
    uint64_t order = 0;  // when it started
  };
  static constexpr size_t kBlock = 512;  // frames mixed at a time

  Voice voices_[kVoices];
  int32_t sum_[kBlock];
  int channels_;
  int playing_ = 0;
  uint64_t started_ = 0;
};
