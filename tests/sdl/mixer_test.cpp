#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "backend/sdl/sdl_audio.h"
#include "backend/sdl/voice_mixer.h"
#include "platform/audio.h"

namespace {

using Samples = std::vector<int16_t>;

// `frames` frames of the mix, starting from a buffer of noise so that every sample written
// is seen.
Samples MixFrames(VoiceMixer& m, size_t frames) {
  // Mix counts in frames, while the buffer holds one sample per channel for each frame.
  Samples out(frames * static_cast<size_t>(m.channels()), 12345);
  m.Mix(out.data(), frames);
  return out;
}

// The first channel of each frame, checking that every channel carries the same sample.
Samples Left(const Samples& out, int channels) {
  Samples left;
  // Steps a whole frame at a time; the size must be a multiple of the channel count, or the inner
  // loop would read past the end.
  for (size_t i = 0; i < out.size(); i += static_cast<size_t>(channels)) {
    for (int c = 1; c < channels; ++c) EXPECT_EQ(out[i + c], out[i]) << "frame " << i / channels;
    left.push_back(out[i]);
  }
  return left;
}

TEST(VoiceMixerTest, VoicesAddUpAndEveryChannelGetsTheMix) {
  const Samples a = {100, 200, -300, 400}, b = {1, -2, 3};
  for (int channels : {1, 2, 6}) {
    VoiceMixer m(channels);
    m.Start(a.data(), a.size(), 1);
    m.Start(b.data(), b.size(), 1);
    // Third frame: -300 + 3 = -297. The shorter clip ends there, so the fourth is 400 alone, and
    // the fifth is silence.
    EXPECT_EQ(Left(MixFrames(m, 5), channels), (Samples{101, 198, -297, 400, 0})) << channels;
  }
}

TEST(VoiceMixerTest, TheSumIsClippedOnceAtTheEnd) {
  struct Case {
    Samples voices;
    int16_t expected;
  } cases[] = {
      {{30000, 30000}, 32767},
      {{-30000, -30000}, -32768},
      {{32767, -32768}, -1},
      // Clipping each addition on the way would end at 2767.
      {{30000, 30000, -30000}, 30000},
      {{-32768, -32768, -32768, -32768, 32767}, -32768},
  };
  // The last case adds up to -98305, so the running sum needs more than 16 bits before it is
  // clipped to -32768.
  for (const Case& c : cases) {
    VoiceMixer m(2);
    // Taken by reference: a copy made in the loop would be gone by the time Mix reads through the
    // pointer.
    for (const int16_t& s : c.voices) m.Start(&s, 1, 1);
    Samples out = MixFrames(m, 1);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.expected);
  }
}

TEST(VoiceMixerTest, VolumeScalesEachVoice) {
  struct Case {
    float volume;
    int16_t sample, expected;
  } cases[] = {
      {1, 20000, 20000},  {1, -32768, -32768}, {0.5f, 20000, 10000}, {0.5f, -20000, -10000},
      {0.25f, 32767, 8192}, {3, 20000, 20000},  // louder than 1 is 1
  };
  for (const Case& c : cases) {
    VoiceMixer m(1);
    ASSERT_GE(m.Start(&c.sample, 1, c.volume), 0);
    // A tolerance of 1 allows for rounding or truncation: 0.25 x 32767 is 8191.75.
    EXPECT_NEAR(MixFrames(m, 1)[0], c.expected, 1) << c.volume << " x " << c.sample;
  }
  // Mixed at their own volumes.
  const int16_t loud = 10000, soft = 10000;
  VoiceMixer m(1);
  m.Start(&loud, 1, 1);
  m.Start(&soft, 1, 0.1f);
  EXPECT_NEAR(MixFrames(m, 1)[0], 11000, 1);
  // Nothing to hear starts nothing.
  for (float v : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // NaN needs care because every ordered comparison with it is false, so a plain test for volume
    // <= 0 would let it through.
    EXPECT_EQ(m.Start(&loud, 1, v), -1) << v;
    EXPECT_EQ(m.Playing(), 0);
  }
}

TEST(VoiceMixerTest, AFullMixerStealsTheOldestVoiceButUsesAFreeOneFirst) {
  // Voice i plays the constant i + 1; the first one ends after one frame.
  const size_t kLong = 100;
  std::vector<Samples> clips;
  // Distinct constants let the sum show which voices are playing. All clips are built before any
  // is started, so no pointer is taken while the list still grows.
  for (int i = 0; i < VoiceMixer::kVoices; ++i) clips.emplace_back(i == 0 ? 1 : kLong, i + 1);
  VoiceMixer m(1);
  std::vector<int> voiceOf;
  for (const Samples& c : clips) voiceOf.push_back(m.Start(c.data(), c.size(), 1));
  ASSERT_EQ(m.Playing(), VoiceMixer::kVoices);
  int all = 0;
  for (int i = 0; i < VoiceMixer::kVoices; ++i) all += i + 1;
  EXPECT_EQ(MixFrames(m, 1)[0], all);

  // The first clip has ended: its voice is taken, not the oldest still playing.
  const Samples extra(kLong, 1000);
  EXPECT_EQ(m.Start(extra.data(), extra.size(), 1), voiceOf[0]);
  // Clip 0 added 1 to the sum; the extra clip adds 1000 in its place.
  EXPECT_EQ(MixFrames(m, 1)[0], all - 1 + 1000);
  // Now every voice is busy: the oldest (clip 1) gives way, then the next oldest.
  EXPECT_EQ(m.Start(extra.data(), extra.size(), 1), voiceOf[1]);
  EXPECT_EQ(m.VoiceSamples(voiceOf[1]), extra.data());
  EXPECT_EQ(m.Start(extra.data(), extra.size(), 1), voiceOf[2]);
  EXPECT_EQ(m.Playing(), VoiceMixer::kVoices);
  // Clips 0, 1 and 2, worth 1 + 2 + 3, are gone, and three extra voices of 1000 play instead.
  EXPECT_EQ(MixFrames(m, 1)[0], all - 1 - 2 - 3 + 3000);
}

TEST(VoiceMixerTest, AClipPlaysOnceThroughAnyBufferSizeAndThenIsSilent) {
  Samples clip(1300);
  // Values run from -1000 to 1000 and none repeats within 1300 samples, so a skipped, repeated or
  // misplaced sample shows up.
  for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<int16_t>(i * 7 % 2001 - 1000);
  for (size_t buffer : {1, 3, 511, 512, 513, 700, 4096}) {
    VoiceMixer m(2);
    m.Start(clip.data(), clip.size(), 1);
    Samples heard;
    // Goes on at least 600 frames past the clip's end, to hear the silence after it. The buffer of
    // 4096 covers all of that in one call.
    while (heard.size() < clip.size() + 600) {
      Samples left = Left(MixFrames(m, buffer), 2);
      heard.insert(heard.end(), left.begin(), left.end());
    }
    EXPECT_EQ(m.Playing(), 0) << buffer;
    ASSERT_TRUE(std::equal(clip.begin(), clip.end(), heard.begin())) << buffer;
    EXPECT_TRUE(std::all_of(heard.begin() + clip.size(), heard.end(), [](int16_t s) {
      return s == 0;
    })) << buffer;
  }
}

TEST(VoiceMixerTest, StoppingSilencesEveryVoice) {
  const Samples a(10, 500);
  VoiceMixer m(2);
  m.Start(a.data(), a.size(), 1);
  m.Start(a.data(), a.size(), 1);
  m.StopAll();
  EXPECT_EQ(m.Playing(), 0);
  // Four stereo frames make 8 samples. The buffer starts out as noise, so the zeros must have been
  // written by the mixer.
  EXPECT_EQ(MixFrames(m, 4), Samples(8, 0));
}

class ClipMixerTest : public ::testing::Test {
 protected:
  // Adding a name again replaces that clip and keeps its id, so each test uses names of its own.
  static ClipId AddClip(const char* name, int rate, Samples samples) {
    ClipDef def;
    def.name = name;
    def.sampleRate = rate;
    def.samples = std::move(samples);
    return Clips::Add(std::move(def));
  }
  // Mixes until every voice has ended (or a second has passed).
  static Samples MixToEnd(ClipMixer& m) {
    Samples all;
    for (int i = 0; i < 100 && m.voices().Playing() > 0; ++i) {
      // 441 stereo frames are 10 ms at 44100 Hz. The mixer must have two channels, and the result
      // may end in zeros, since the last voice can stop part way through a buffer.
      Samples out(441 * 2);
      m.Mix(out.data(), 441);
      all.insert(all.end(), out.begin(), out.end());
    }
    return Left(all, 2);
  }
};

TEST_F(ClipMixerTest, AClipAtTheDeviceRatePlaysFromItsOwnSamples) {
  ClipId id = AddClip("mixer_test_same_rate", 44100, Samples(300, 1234));
  ClipMixer m(44100, 2);
  ASSERT_TRUE(m.Play(id, 1));
  // The same pointer means that no copy was made.
  EXPECT_EQ(m.voices().VoiceSamples(0), Clips::Get(id)->samples.data());
  Samples heard = MixToEnd(m);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 1234), 300);
}

TEST_F(ClipMixerTest, AClipAtAnotherRateIsResampledOnce) {
  Samples tone(2205);  // 0.1 s of 441 Hz at 22050 Hz
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
  ClipId id = AddClip("mixer_test_other_rate", 22050, tone);
  ClipMixer m(44100, 2);
  ASSERT_TRUE(m.Play(id, 1));
  ASSERT_TRUE(m.Play(id, 1));
  const int16_t* played = m.voices().VoiceSamples(0);
  EXPECT_NE(played, Clips::Get(id)->samples.data());
  EXPECT_EQ(m.voices().VoiceSamples(1), played);  // one conversion for both
  // The two voices would add up to a peak near 16000, so one is started afresh for the level check
  // below.
  m.StopAll();
  ASSERT_TRUE(m.Play(id, 1));
  Samples heard = MixToEnd(m);
  // Twice as many samples, still a tone of about the same level.
  auto last = std::find_if(heard.rbegin(), heard.rend(), [](int16_t s) { return s != 0; });
  // The search runs backwards from the end, so this is the position of the last non-zero sample
  // plus one: the length without the trailing silence.
  const long length = heard.rend() - last;
  // 2205 samples at half the device rate become about 4410. The slack covers the clip's ends,
  // where the tone may round to zero.
  EXPECT_NEAR(length, 4410, 40);
  int peak = 0;
  for (int16_t s : heard) peak = std::max(peak, std::abs(int{s}));
  EXPECT_NEAR(peak, 8000, 600);
}

TEST_F(ClipMixerTest, AReplacedClipStopsTheOldVoicesAndPlaysTheNewSamples) {
  ClipId id = AddClip("mixer_test_replaced", 44100, Samples(4000, 111));
  ClipId other = AddClip("mixer_test_other", 44100, Samples(4000, 5));
  ClipMixer m(44100, 2);
  ASSERT_TRUE(m.Play(id, 1));
  ASSERT_TRUE(m.Play(other, 1));
  // Rebuilt under the same id (as when the clip table is loaded again).
  ASSERT_EQ(AddClip("mixer_test_replaced", 44100, Samples(50, 999)), id);
  ASSERT_TRUE(m.Play(id, 1));
  // Both earlier voices are gone, even that of the other clip, which was not replaced.
  EXPECT_EQ(m.voices().Playing(), 1);
  EXPECT_EQ(m.voices().VoiceSamples(0), Clips::Get(id)->samples.data());
  Samples heard = MixToEnd(m);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 999), 50);
  // Only the 50 new samples are non-zero, so nothing of the old 111 or 5 is heard.
  EXPECT_EQ(heard.size() - std::count(heard.begin(), heard.end(), 0), 50u);
}

// A clip synthesised when first asked for: its first play builds it, once, and the voices
// already playing go on; an output whose device never opened neither plays nor builds it.
TEST_F(ClipMixerTest, ALazyClipIsBuiltByItsFirstPlayAndCutsNothingOff) {
  ClipId playing = AddClip("mixer_test_playing", 44100, Samples(4000, 7));
  int builds = 0;
  ClipId lazy = Clips::AddLazy("mixer_test_lazy", [&builds] {
    ++builds;
    ClipDef def;
    def.samples.assign(60, 321);
    return def;
  });
  MixerAudioOut closed;
  AudioOut::SetCurrent(&closed);
  closed.Play(lazy, 1);
  EXPECT_EQ(builds, 0);

  ClipMixer m(44100, 2);
  ASSERT_TRUE(m.Play(playing, 1));
  ASSERT_TRUE(m.Play(lazy, 1));
  ASSERT_TRUE(m.Play(lazy, 1));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(m.voices().Playing(), 3);
  EXPECT_EQ(m.voices().VoiceSamples(0), Clips::Get(playing)->samples.data());
  EXPECT_EQ(m.voices().VoiceSamples(1), Clips::Get(lazy)->samples.data());
  Samples heard = MixToEnd(m);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 7 + 2 * 321), 60);
  AudioOut::SetCurrent(nullptr);
}

TEST_F(ClipMixerTest, NothingPlaysForAnEmptyOrMissingClip) {
  ClipId empty = AddClip("mixer_test_empty", 44100, {});
  ClipId noRate = AddClip("mixer_test_no_rate", 0, Samples(10, 1));
  ClipMixer m(44100, 2);
  EXPECT_FALSE(m.Play(empty, 1));
  EXPECT_FALSE(m.Play(noRate, 1));
  // An id beyond the end of the clip table must be refused, not looked up.
  EXPECT_FALSE(m.Play(static_cast<ClipId>(Clips::Count()) + 5, 1));
  EXPECT_EQ(m.voices().Playing(), 0);
}

}  // namespace
