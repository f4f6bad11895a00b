// The game's sound clips, synthesised: UI ticks, block pick/drop/pop, the top-number chord,
// the panel whoosh, the star chime and the rising series of merge notes. Each is registered
// with its builder and synthesised the first time it is asked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/content_parts.h"
#include "platform/audio.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

using Wave = std::vector<double>;

Wave Silence(double seconds) { return Wave(static_cast<size_t>(seconds * kRate), 0.0); }
double TimeOf(size_t i) { return static_cast<double>(i) / kRate; }

// Deterministic white noise in -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Smooth rise over `attack` seconds, then exponential decay with time constant `tau`.
double Envelope(double t, double attack, double tau) {
  double rise = t < attack ? 0.5 - 0.5 * std::cos(kTwoPi / 2 * t / attack) : 1.0;
  return rise * std::exp(-std::max(0.0, t - attack) / tau);
}

// Adds, from sample `from` to the end, a tone that turns by `step` radians a sample from
// `phase` on, under the envelope of a tone that began at `start`. It gives what summing the
// phase and calling sin and exp for every sample gives, at a fraction of the cost: after the
// attack the sine turns by complex multiplication and the decay shrinks by a constant ratio,
// in two interleaved lanes (even and odd samples) that do not wait on each other; both are
// taken afresh from sin, cos and exp at the start of every block of kAnchor samples, at the
// phase as summed sample by sample, so that rounding cannot build up: a sample differs by
// about 1e-13 of the tone's level, far below the last bit of the 16-bit clip.
void AddSteady(Wave& w, size_t from, double phase, double step, double start, double gain,
               double attack, double tau) {
  constexpr size_t kAnchor = 256;
  const double turnCos = std::cos(2 * step), turnSin = std::sin(2 * step);
  const double ratio = std::exp(-2.0 / (tau * kRate));
  auto decayAt = [&](size_t i) { return std::exp(-(TimeOf(i) - start - attack) / tau); };
  for (size_t block = from; block < w.size(); block += kAnchor) {
    const size_t end = std::min(w.size(), block + kAnchor);
    size_t i = block;
    for (; i < end && TimeOf(i) - start < attack; ++i) {
      w[i] += gain * Envelope(TimeOf(i) - start, attack, tau) * std::sin(phase);
      phase += step;
    }
    if (i + 1 < end) {
      const double next = phase + step;
      double c0 = std::cos(phase), s0 = std::sin(phase), d0 = decayAt(i);
      double c1 = std::cos(next), s1 = std::sin(next), d1 = decayAt(i + 1);
      for (; i + 1 < end; i += 2) {
        w[i] += gain * d0 * s0;
        w[i + 1] += gain * d1 * s1;
        const double t0 = c0 * turnCos - s0 * turnSin, t1 = c1 * turnCos - s1 * turnSin;
        s0 = s0 * turnCos + c0 * turnSin;
        s1 = s1 * turnCos + c1 * turnSin;
        c0 = t0;
        c1 = t1;
        d0 *= ratio;
        d1 *= ratio;
        phase += step;
        phase += step;
      }
    }
    if (i < end) {
      w[i] += gain * decayAt(i) * std::sin(phase);
      phase += step;
    }
  }
}

// A tone of one frequency added from `start` with an envelope.
void AddSine(Wave& w, double start, double freq, double gain, double attack, double tau) {
  AddSteady(w, static_cast<size_t>(start * kRate), 0, kTwoPi * freq / kRate, start, gain, attack,
            tau);
}

// A tone that glides exponentially from f0 to f1 over `time` seconds and then holds f1,
// added from `start` with an envelope.
void AddGlide(Wave& w, double start, double gain, double attack, double tau, double f0,
              double f1, double time) {
  auto freq = [=](double t) { return f0 * std::pow(f1 / f0, std::min(t, time) / time); };
  double phase = 0;
  size_t i = static_cast<size_t>(start * kRate);
  for (; i < w.size() && TimeOf(i) - start < time; ++i) {
    double t = TimeOf(i) - start;
    w[i] += gain * Envelope(t, attack, tau) * std::sin(phase);
    phase += kTwoPi * freq(t) / kRate;
  }
  // The pitch holds from here on: freq(t) is freq(time) for every later t.
  if (i < w.size()) AddSteady(w, i, phase, kTwoPi * freq(time) / kRate, start, gain, attack, tau);
}

// A struck bar: the fundamental with the marimba-like overtones at 4x and 10x that die fast,
// and a soft octave for warmth.
void AddMallet(Wave& w, double start, double freq, double gain, double tau) {
  AddSine(w, start, freq, gain, 0.0015, tau);
  AddSine(w, start, freq * 2, gain * 0.14, 0.0015, tau * 0.45);
  AddSine(w, start, freq * 4, gain * 0.32, 0.001, tau * 0.16);
  if (freq * 10 < kRate / 2.5) AddSine(w, start, freq * 10, gain * 0.07, 0.0008, tau * 0.05);
}

// Fades the end to silence, scales to `peak` of full scale and converts.
ClipDef Finish(const char* name, Wave w, double peak, double fadeOut) {
  size_t fade = std::min(w.size(), static_cast<size_t>(fadeOut * kRate));
  for (size_t k = 0; k < fade; ++k) {
    double t = static_cast<double>(k) / static_cast<double>(fade);  // 0 at the very end
    w[w.size() - 1 - k] *= 0.5 - 0.5 * std::cos(kTwoPi / 2 * t);
  }
  if (!w.empty()) w.front() = 0;
  double top = 0;
  for (double s : w) top = std::max(top, std::abs(s));
  double scale = top > 0 ? peak * 32767.0 / top : 0;
  ClipDef clip;
  clip.name = name;
  clip.sampleRate = kRate;
  clip.samples.reserve(w.size());
  for (double s : w)
    clip.samples.push_back(
        static_cast<int16_t>(std::clamp(std::lround(s * scale), -32767L, 32767L)));
  return clip;
}

// ---- Clips -----------------------------------------------------------------------------

ClipDef Click() {
  Wave w = Silence(0.05);
  AddSine(w, 0, 2100, 1.0, 0.0006, 0.006);
  AddSine(w, 0, 3400, 0.35, 0.0006, 0.004);
  Noise noise(0x51a7);
  double lp = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    lp += 0.35 * (noise.Next() - lp);
    w[i] += 0.25 * lp * Envelope(TimeOf(i), 0.0005, 0.002);
  }
  return Finish("click", std::move(w), 0.42, 0.01);
}

ClipDef Pick() {
  Wave w = Silence(0.14);
  AddGlide(w, 0, 1.0, 0.002, 0.04, 520, 880, 0.06);
  AddGlide(w, 0, 0.3, 0.002, 0.025, 1040, 1760, 0.06);
  return Finish("pick", std::move(w), 0.5, 0.02);
}

ClipDef Drop() {
  Wave w = Silence(0.18);
  AddGlide(w, 0, 1.0, 0.0015, 0.045, 180, 70, 0.08);
  AddGlide(w, 0, 0.25, 0.001, 0.02, 420, 210, 0.05);
  Noise noise(0xd409);
  double lp = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    lp += 0.08 * (noise.Next() - lp);
    w[i] += 1.6 * lp * Envelope(TimeOf(i), 0.001, 0.015);
  }
  return Finish("drop", std::move(w), 0.62, 0.03);
}

ClipDef Pop() {
  Wave w = Silence(0.11);
  AddGlide(w, 0, 1.0, 0.001, 0.025, 380, 1400, 0.04);
  AddGlide(w, 0, 0.18, 0.001, 0.015, 760, 2800, 0.04);
  return Finish("pop", std::move(w), 0.5, 0.02);
}

ClipDef Top() {
  Wave w = Silence(0.4);
  const double chord[4] = {1046.5, 1318.5, 1568.0, 2093.0};  // C6 E6 G6 C7
  for (int k = 0; k < 4; ++k) {
    double start = 0.04 * k;
    AddSine(w, start, chord[k], 1.0, 0.002, 0.15);
    AddSine(w, start, chord[k] * 2, 0.3, 0.002, 0.07);
    AddSine(w, start, chord[k] * 3, 0.12, 0.002, 0.035);
  }
  // Sparkle: short high pings at fixed pseudo-random times and pitches.
  Noise noise(0x70b);
  for (int k = 0; k < 7; ++k) {
    double start = 0.1 + 0.03 * k + 0.01 * noise.Next();
    double freq = 4500 + 1500 * noise.Next();
    AddSine(w, start, freq, 0.12, 0.001, 0.018);
  }
  return Finish("top", std::move(w), 0.6, 0.05);
}

ClipDef ControlShow() {
  Wave w = Silence(0.2);
  // Noise through a resonant band-pass whose centre sweeps up, under a rise-and-fall.
  Noise noise(0xc0de);
  double low = 0, band = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    double t = TimeOf(i) / 0.2;
    double centre = 600 * std::pow(5.0, t);
    double f = 2 * std::sin(kTwoPi / 2 * centre / kRate);
    double high = noise.Next() - low - 0.7 * band;
    band += f * high;
    low += f * band;
    w[i] = 0.5 * band * std::sin(kTwoPi / 2 * t);
  }
  AddGlide(w, 0.02, 0.35, 0.004, 0.04, 880, 1320, 0.05);
  return Finish("control_show", std::move(w), 0.4, 0.02);
}

// A star earned: two bright bell strikes a fifth apart (G6, then D7), with the bell's
// inharmonic partials and a soft shimmer above, brighter and shorter than the top chord.
ClipDef Star() {
  Wave w = Silence(0.38);
  const double notes[2] = {1568.0, 2349.3};
  for (int k = 0; k < 2; ++k) {
    double start = 0.07 * k, f = notes[k], gain = k == 0 ? 0.8 : 1.0;
    AddSine(w, start, f, gain, 0.0015, 0.12);
    AddSine(w, start, f * 2.76, gain * 0.22, 0.001, 0.045);
    AddSine(w, start, f * 5.4, gain * 0.07, 0.0008, 0.018);
  }
  Noise noise(0x57a2);
  for (int k = 0; k < 5; ++k) {
    double start = 0.09 + 0.035 * k + 0.008 * noise.Next();
    AddSine(w, start, 5200 + 900 * noise.Next(), 0.08, 0.001, 0.02);
  }
  return Finish("star", std::move(w), 0.55, 0.05);
}

// Major pentatonic from C5: each quick merge in a row rings one step higher.
constexpr double kMergeNotes[7] = {523.25, 587.33, 659.26, 783.99, 880.0, 1046.5, 1174.66};

ClipDef Merge(int step) {
  Wave w = Silence(0.32);
  AddMallet(w, 0, kMergeNotes[step], 1.0, 0.17);
  std::string name = "merge_" + std::to_string(step);
  return Finish(name.c_str(), std::move(w), 0.6, 0.03);
}

// Registers `name` unless it is there already; it is synthesised when first asked for.
void AddOnce(const std::string& name, std::function<ClipDef()> build) {
  if (Clips::Find(name) == kNoClip) Clips::AddLazy(name, std::move(build));
}

}  // namespace

void LoadClips() {
  AddOnce("click", Click);
  AddOnce("pick", Pick);
  AddOnce("drop", Drop);
  AddOnce("pop", Pop);
  AddOnce("top", Top);
  AddOnce("control_show", ControlShow);
  AddOnce("star", Star);
  for (int k = 0; k < 7; ++k) AddOnce("merge_" + std::to_string(k), [k] { return Merge(k); });
}
