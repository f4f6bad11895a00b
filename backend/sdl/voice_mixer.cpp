/*
 * Keeps a fixed set of voices, sums them into a mono block of 32-bit integers and copies the
 * clamped result to every output channel. Start fills a voice, Mix advances it and frees it at its
 * end, and StopAll frees them all. playing_ must equal the number of voices with non-null samples,
 * because Mix relies on it to output plain silence.
 */
#include "backend/sdl/voice_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VoiceMixer::VoiceMixer(int channels) : channels_(std::max(1, channels)) {}

int VoiceMixer::Start(const int16_t* samples, size_t count, float volume) {
  // Written as a negation so that a NaN volume is refused too.
  if (!samples || count == 0 || !(volume > 0)) return -1;
  int v = 0;
  for (int i = 0; i < kVoices; ++i) {
    if (!voices_[i].samples) {
      v = i;
      break;
    }
    if (voices_[i].order < voices_[v].order) v = i;
  }
  Voice& voice = voices_[v];
  // A voice taken over from an older sound is already counted.
  if (!voice.samples) ++playing_;
  voice.samples = samples;
  voice.count = count;
  voice.pos = 0;
  voice.gain = static_cast<int32_t>(std::lround(std::min(volume, 1.0f) * kUnityGain));
  voice.order = ++started_;
  return v;
}

void VoiceMixer::StopAll() {
  for (Voice& v : voices_) v = Voice{};
  playing_ = 0;
}

void VoiceMixer::Mix(int16_t* out, size_t frames) {
  const size_t channels = static_cast<size_t>(channels_);
  if (playing_ == 0) {
    std::memset(out, 0, frames * channels * sizeof(int16_t));
    return;
  }
  while (frames > 0) {
    const size_t n = std::min(frames, kBlock);
    std::fill_n(sum_, n, 0);
    for (Voice& v : voices_) {
      if (!v.samples) continue;
      const size_t m = std::min(n, v.count - v.pos);
      const int16_t* s = v.samples + v.pos;
      // Volume 0.5 gives gain 16384, so a sample of 1000 adds 500. The product is at most 2^30 in
      // size, which fits 32 bits.
      for (size_t i = 0; i < m; ++i) sum_[i] += (int32_t{s[i]} * v.gain) >> 15;
      v.pos += m;
      if (v.pos == v.count) {
        v = Voice{};
        --playing_;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const auto sample = static_cast<int16_t>(std::clamp(sum_[i], -32768, 32767));
      for (size_t c = 0; c < channels; ++c) out[c] = sample;
      out += channels;
    }
    frames -= n;
    if (playing_ == 0) {
      std::memset(out, 0, frames * channels * sizeof(int16_t));
      return;
    }
  }
}
