#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
