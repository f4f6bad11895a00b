// Which scene makes which sounds: the menu and the map hold none of play's, the game makes
// all of play's while it loads, so that no frame of play synthesises a clip.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "platform/audio.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "scenes/scenes.h"

namespace {

const std::vector<std::string>& PlayClips() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"pick", "drop", "pop", "top", "star"};
    for (int k = 0; k < 7; ++k) n.push_back("merge_" + std::to_string(k));
    return n;
  }();
  return names;
}

// Plays from the clips' samples, as the window's mixer does: a clip not built yet is built
// by its first play.
class SampleReadingOut : public AudioOut {
 public:
  void Play(ClipId clip, float) override {
    const ClipDef* def = Clips::Get(clip);
    if (def && !def->samples.empty()) heard.push_back(def->name);
  }
  bool Heard(const std::string& name) const {
    for (const std::string& n : heard)
      if (n == name) return true;
    return false;
  }
  std::vector<std::string> heard;
};

class SoundPreparationTest : public ::testing::Test {
 protected:
  SoundPreparationTest() : assets(HEXFUSE_SOURCE_ASSETS) {
    Clips::Clear();
    // Each clip's name is taken first by a builder that counts its calls; the content leaves
    // names already registered as they are.
    std::vector<std::string> all = PlayClips();
    all.insert(all.end(), {"click", "control_show"});
    for (const std::string& name : all)
      Clips::AddLazy(name, [this, name] {
        ++builds[name];
        ClipDef def;
        def.samples.assign(64, 100);
        return def;
      });
    LoadContent();
    RegisterAllScenes();
    AudioOut::SetCurrent(&out);
  }
  ~SoundPreparationTest() override {
    AudioOut::SetCurrent(&h.audio);
    Clips::Clear();
  }
  std::map<std::string, int> PlayBuilds() {
    std::map<std::string, int> b;
    for (const std::string& name : PlayClips()) b[name] = builds[name];
    return b;
  }
  static std::map<std::string, int> Each(int count) {
    std::map<std::string, int> b;
    for (const std::string& name : PlayClips()) b[name] = count;
    return b;
  }

  FolderResources assets;
  Headless h{540, 960, nullptr, &assets};
  SampleReadingOut out;
  std::map<std::string, int> builds;
};

TEST_F(SoundPreparationTest, TheMenuAndTheMapMakeOnlyTheirOwnSounds) {
  for (const char* scene : {"Menu", "Levels"}) {
    SCOPED_TRACE(scene);
    h.engine().LoadSceneNow(scene);
    h.RunSeconds(4);
    EXPECT_EQ(PlayBuilds(), Each(0));
    // The buttons' and panels' sounds are made with the scene, once for the run.
    EXPECT_EQ(builds["click"], 1);
    EXPECT_EQ(builds["control_show"], 1);
  }
}

TEST_F(SoundPreparationTest, TheGameMakesTheSoundsOfPlayAsItLoadsAndPlayMakesNone) {
  h.prefs().SetInt(DataUtils::CurrentLevel, 5);
  h.engine().LoadSceneNow("Game");
  EXPECT_EQ(PlayBuilds(), Each(1));

  auto* player = Node::Create("Autoplayer")->AddComponent<Autoplayer>();
  h.RunUntil([&] { return player->placements >= 12 && out.Heard("merge_1"); }, 60 * 120);
  for (const char* name : {"pop", "pick", "drop", "merge_0", "merge_1"})
    EXPECT_TRUE(out.Heard(name)) << name;
  EXPECT_EQ(PlayBuilds(), Each(1));

  // Played again (replay rebuilds the level in the same scene, a new load of the scene): the
  // clips are kept, never made again.
  h.engine().LoadSceneNow("Game");
  h.RunSeconds(3);
  EXPECT_EQ(PlayBuilds(), Each(1));
}

}  // namespace
