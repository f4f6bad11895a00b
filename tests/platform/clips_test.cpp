#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace {

// Records, each time the table warns it, what the clip under watch holds at that moment.
class WatchingOut : public AudioOut {
 public:
  explicit WatchingOut(ClipId watched) : watched_(watched) {}
  void Play(ClipId, float) override {}
  void ReleaseClips() override {
    const ClipDef* def = Clips::Get(watched_);
    seen.push_back(def && !def->samples.empty() ? def->samples[0] : -1);
  }
  std::vector<int> seen;

 private:
  ClipId watched_;
};

ClipDef Clip(const char* name, int16_t value) {
  ClipDef def;
  def.name = name;
  def.samples.assign(8, value);
  return def;
}

TEST(ClipsTest, AnOutputIsWarnedBeforeAClipItMayPlayIsReplacedOrDropped) {
  Clips::Clear();
  ClipId id = Clips::Add(Clip("clips_test_a", 7));
  WatchingOut out(id);
  AudioOut::SetCurrent(&out);
  Clips::Add(Clip("clips_test_b", 1));  // a new clip frees nothing
  EXPECT_TRUE(out.seen.empty());
  EXPECT_EQ(Clips::Add(Clip("clips_test_a", 9)), id);
  EXPECT_EQ(out.seen, (std::vector<int>{7}));  // warned while the old samples were there
  Clips::Clear();
  EXPECT_EQ(out.seen, (std::vector<int>{7, 9}));
  AudioOut::SetCurrent(nullptr);
}

// Builders that count their calls, by the value they fill their clip with.
struct CountedBuilds {
  std::map<int16_t, int> calls;
  std::function<ClipDef()> Builder(int16_t value) {
    return [this, value] {
      ++calls[value];
      return Clip("whatever the builder names it", value);
    };
  }
};

TEST(ClipsTest, ALazyClipIsSynthesisedOnceWhenItsSamplesAreFirstAskedFor) {
  Clips::Clear();
  CountedBuilds builds;
  ClipId id = Clips::AddLazy("clips_test_lazy", builds.Builder(3));
  // Looking it up, naming and counting it build nothing.
  EXPECT_EQ(Clips::Find("clips_test_lazy"), id);
  EXPECT_EQ(Clips::Name(id), "clips_test_lazy");
  EXPECT_EQ(Clips::Count(), 1u);
  EXPECT_FALSE(Clips::Built(id));
  EXPECT_TRUE(builds.calls.empty());

  const ClipDef* def = Clips::Get(id);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->samples, std::vector<int16_t>(8, 3));
  EXPECT_EQ(def->name, "clips_test_lazy");  // the registered name, whatever the builder says
  EXPECT_TRUE(Clips::Built(id));
  Clips::Get(id);
  Clips::Prepare(id);
  EXPECT_EQ(builds.calls, (std::map<int16_t, int>{{3, 1}}));

  // Prepare builds as Get does.
  ClipId other = Clips::AddLazy("clips_test_prepared", builds.Builder(4));
  Clips::Prepare(other);
  EXPECT_TRUE(Clips::Built(other));
  EXPECT_EQ(builds.calls[4], 1);
  Clips::Clear();
}

// Building a lazy clip fills a placeholder nothing can be playing: an output that stopped
// its voices for that would cut off every sound playing when a new one first plays.
TEST(ClipsTest, OnlyReplacingBuiltSamplesWarnsTheOutput) {
  Clips::Clear();
  CountedBuilds builds;
  ClipId id = Clips::AddLazy("clips_test_a", builds.Builder(5));
  WatchingOut out(id);
  AudioOut::SetCurrent(&out);
  EXPECT_EQ(Clips::AddLazy("clips_test_a", builds.Builder(6)), id);  // still unbuilt
  Clips::Get(id);
  EXPECT_TRUE(out.seen.empty());
  EXPECT_EQ(builds.calls, (std::map<int16_t, int>{{6, 1}}));  // the first builder never ran

  // Registered again over built samples: warned while they are there, built afresh.
  EXPECT_EQ(Clips::AddLazy("clips_test_a", builds.Builder(7)), id);
  EXPECT_EQ(out.seen, (std::vector<int>{6}));
  EXPECT_EQ(Clips::Get(id)->samples[0], 7);
  EXPECT_EQ(out.seen.size(), 1u);

  // A clip added built over an unbuilt one warns no one either, and is never built over.
  ClipId b = Clips::AddLazy("clips_test_b", builds.Builder(8));
  EXPECT_EQ(Clips::Add(Clip("clips_test_b", 9)), b);
  EXPECT_EQ(out.seen.size(), 1u);
  EXPECT_EQ(Clips::Get(b)->samples[0], 9);
  EXPECT_EQ(builds.calls.count(8), 0u);
  AudioOut::SetCurrent(nullptr);
  Clips::Clear();
}

TEST(ClipsTest, ClearDropsTheBuildersNotYetRun) {
  Clips::Clear();
  CountedBuilds builds;
  Clips::AddLazy("clips_test_a", builds.Builder(1));
  Clips::Clear();
  EXPECT_EQ(Clips::Count(), 0u);
  ClipId id = Clips::AddLazy("clips_test_a", builds.Builder(2));
  EXPECT_EQ(Clips::Get(id)->samples[0], 2);
  EXPECT_EQ(builds.calls, (std::map<int16_t, int>{{2, 1}}));
  for (ClipId bad : {kNoClip, id + 1}) {
    EXPECT_EQ(Clips::Get(bad), nullptr);
    EXPECT_FALSE(Clips::Built(bad));
    EXPECT_EQ(Clips::Name(bad), "");
  }
  Clips::Clear();
}

}  // namespace
