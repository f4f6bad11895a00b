#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "ads/my_ads.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "game/data_utils.h"
#include "game/texts.h"
#include "levelmap/level_map_manager.h"
#include "levelmap/map_levels_helper.h"
#include "levelmap/map_path_manager.h"
#include "platform/levelmap.h"
#include "scenes/game_scene.h"
#include "scenes/launcher_scene.h"
#include "scenes/levels_scene.h"
#include "scenes/scenes.h"
#include "scenes/ui_menu.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"
#include "ui/gui_main.h"
#include "ui/loading_win.h"

namespace {

using Result = Zorvek::Ads::RewardAdsResult;
using Network = Zorvek::Ads::RewardAdsType;

// An ads facade that always has a video and reports results when the test says so.
class FakeAds : public Zorvek::Ads {
 public:
  bool CanShowRewardAds() override { return true; }
  void ShowRewardedAds() override { ++shown; }
  void Report(Result r) { ReportRewardAds(r, Network::Admob); }
  int shown = 0;
};

class FakePacing : public Zorvek::MyAds {
 public:
  void ShowAds() override { calls.push_back("ShowAds"); }
  void ShowBanner(bool show) override { calls.push_back(show ? "Banner on" : "Banner off"); }
  std::vector<std::string> calls;
};

bool Lit(Node* star) { return star->Child(0)->ActiveSelf(); }

class LevelMapTest : public ::testing::Test {
 protected:
  LevelMapTest() {
    LoadContent();
    RegisterLevelsScene();
    h.engine().RegisterScene("Game", [] {});
    AddLevels(12);
  }

  void AddLevels(int n) {
    for (int i = 1; i <= n; ++i) h.memoryResources().Set("Levels/" + std::to_string(i), "level");
  }
  void SetStars(int level, int stars) { h.prefs().SetInt(LevelMap::StarsKey(level), stars); }

  LevelMapManager* Load() {
    h.engine().LoadSceneNow(kLevelsSceneName);
    h.Frames(3);
    map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
    manager = h.engine().Root()->GetComponentInChildren<LevelMapManager>();
    if (!map || !h.RunUntil([this] { return map->LaidOut(); }, 60 * 30)) return nullptr;
    // The loading window fades away over the map.
    LoadingWin* win = LoadingWin::Instance();
    if (!win || !h.RunUntil([win] { return !win->node()->ActiveSelf(); }, 60 * 3)) return nullptr;
    return manager;
  }
  // A tap on a level button, in the world.
  void Tap(int level) {
    Vec3 at = map->LevelPosition(level);
    h.PressWorld(at);
    h.Frame();
    h.ReleaseWorld(at);
    h.Frame();
  }
  const LevelButtonParts& Parts(int level) { return map->Level(level)->parts; }
  PanelPreplay* Preplay() { return GUIMain::Instance()->preplayPanel; }
  PanelReward* Reward() { return GUIMain::Instance()->rewardPanel; }
  bool PreplayOpen() { return Preplay()->background->ActiveInHierarchy(); }
  void Drag(Vec2 from, Vec2 to, int steps = 10) {
    h.Press(from);
    h.Frame();
    for (int i = 1; i <= steps; ++i) {
      h.Move(from + (to - from) * (static_cast<float>(i) / steps));
      h.Frame();
    }
    h.Release(to);
    h.Frame();
  }
  Headless h;
  MapLevelsHelper* map = nullptr;
  LevelMapManager* manager = nullptr;
};

TEST_F(LevelMapTest, ButtonsShowTheLockRuleAndTheStoredStars) {
  SetStars(1, 3);
  SetStars(2, 1);
  SetStars(5, 2);  // stored while level 4 is still locked: level 5 stays locked, 6 opens
  ASSERT_NE(Load(), nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->LevelCount(), 12);
  EXPECT_EQ(map->Frontier(), 3);

  struct Case {
    int level;
    bool locked;
    int lit;
  };
  const Case cases[] = {{1, false, 3}, {2, false, 1}, {3, false, 0}, {4, true, 0},
                        {5, true, 0},  {6, false, 0}, {7, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    ASSERT_TRUE(map->Level(c.level)->dressed);
    const LevelButtonParts* b = &Parts(c.level);
    EXPECT_EQ(LevelMap::IsLocked(c.level), c.locked);
    EXPECT_EQ(b->lockMark->ActiveSelf(), c.locked);
    EXPECT_EQ(b->starRow->ActiveSelf(), !c.locked);
    EXPECT_EQ(b->face->sprite, c.locked       ? map->faceLocked
                               : c.level == 3 ? map->faceFrontier
                                              : map->faceOpen);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(b->stars[k]->sprite, k < c.lit ? map->starOn : map->starOff) << "star " << k;
    EXPECT_EQ(b->frontierMark->ActiveSelf(), c.level == 3);
  }

  // A completion redraws the buttons: level 3 gets its stars, level 4 opens and leads.
  LevelMap::CompleteLevel(3, 2);
  EXPECT_EQ(Parts(3).stars[1]->sprite, map->starOn);
  EXPECT_EQ(Parts(3).stars[2]->sprite, map->starOff);
  EXPECT_FALSE(Parts(4).lockMark->ActiveSelf());
  EXPECT_EQ(map->Frontier(), 4);
}

// The frontier glow and the standing character breathe in a few steps a second, so that a
// still map repaints on those frames only, and they never stop.
TEST_F(LevelMapTest, TheFrontierGlowAndTheCharacterBreatheInStepsAndNeverStop) {
  ASSERT_NE(Load(), nullptr);
  Node* glow = Parts(map->Frontier()).frontierMark;
  ASSERT_TRUE(glow->ActiveInHierarchy());
  ASSERT_NE(map->character, nullptr);
  ASSERT_TRUE(map->character->ActiveSelf());
  // A walk left over from an earlier play squashes the character on every frame: let it end.
  ASSERT_TRUE(h.RunUntil([this] { return !map->Walking(); }, 60 * 5));
  for (int second = 0; second < 12; ++second) {  // past the breath's period and its wrap
    SCOPED_TRACE("second " + std::to_string(second));
    int glowChanges = 0, characterChanges = 0;
    float minScale = 10, maxScale = 0;
    Vec3 g = glow->localScale, c = map->character->localScale;
    for (int f = 0; f < 60; ++f) {
      h.Frame();
      glowChanges += glow->localScale.x != g.x;
      characterChanges += map->character->localScale.y != c.y;
      g = glow->localScale;
      c = map->character->localScale;
      minScale = std::min(minScale, g.x);
      maxScale = std::max(maxScale, g.x);
    }
    EXPECT_GE(glowChanges, 5);
    EXPECT_LE(glowChanges, 12);
    EXPECT_GE(characterChanges, 5);
    EXPECT_LE(characterChanges, 12);
    EXPECT_GE(minScale, 0.92f);
    EXPECT_LE(maxScale, 1.08f);
    EXPECT_GT(maxScale - minScale, 0.02f);  // visibly alive
  }
}

TEST(LevelMapCount, StopsAtTheFirstMissingLevelFile) {
  Headless h;
  EXPECT_EQ(CountLevelFiles(), 0);
  for (const char* name : {"Levels/1", "Levels/2", "Levels/4"}) h.memoryResources().Set(name, "x");
  EXPECT_EQ(CountLevelFiles(), 2);
  // No cap: a large folder is on the map to its last level.
  for (int n = 3; n <= 600; ++n) h.memoryResources().Set("Levels/" + std::to_string(n), "x");
  EXPECT_EQ(CountLevelFiles(), 600);
}

TEST_F(LevelMapTest, TapOnAnOpenLevelOpensThePreplayPanelAndBlocksTheMap) {
  SetStars(1, 3);
  SetStars(2, 2);
  DataUtils::SetLevelHighScore(2, 540);
  ASSERT_NE(Load(), nullptr);
  h.memoryResources().Set("Levels/2", "3 3\n230 1400 65000\n2 8\n0 0 0 0 0 0 0 0 0\n");
  Tap(2);
  h.RunSeconds(2);
  ASSERT_TRUE(PreplayOpen());
  EXPECT_EQ(Preplay()->level, 2);
  EXPECT_TRUE(h.ShowsText("Level 2"));
  // What each star needs.
  EXPECT_TRUE(h.ShowsText("Stars at 230 \u00b7 1,400 \u00b7 65,000"));
  EXPECT_TRUE(h.ShowsText("Score: 540"));
  EXPECT_TRUE(Lit(Preplay()->stars[0]));
  EXPECT_TRUE(Lit(Preplay()->stars[1]));
  EXPECT_FALSE(Lit(Preplay()->stars[2]));
  EXPECT_FALSE(map->interactable);
  EXPECT_FALSE(map->clickEnabled);

  // While the panel is open the map neither scrolls nor takes picks.
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  float offset = map->CameraY();
  Drag({540, 900}, {540, 300});
  map->SelectLevel(1);
  EXPECT_EQ(map->CameraY(), offset);
  EXPECT_EQ(picks, 0);

  // Closing gives the input back only once the hide has finished.
  Preplay()->Exit();
  h.Frame();
  EXPECT_FALSE(map->interactable);
  h.RunSeconds(3);
  EXPECT_TRUE(map->interactable);
  EXPECT_TRUE(map->clickEnabled);
  map->SelectLevel(1);
  EXPECT_EQ(picks, 1);
  LevelMap::UnsubscribeLevelSelected(token);
}

TEST_F(LevelMapTest, TapOnALockedLevelShakesItAndSaysWhichLevelOpensIt) {
  SetStars(1, 2);
  ASSERT_NE(Load(), nullptr);
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  Node* button = Parts(4).button;
  Tap(4);
  h.Frames(3);
  EXPECT_NE(button->localPosition.x, 0);  // shaking
  ASSERT_TRUE(map->lockedHint->ActiveSelf());
  EXPECT_EQ(map->lockedHintText->text, "Finish level 3 first");
  EXPECT_GT(map->lockedHint->WorldPosition().y, map->LevelPosition(4).y);
  h.RunSeconds(2);
  EXPECT_EQ(button->localPosition.x, 0);
  EXPECT_FALSE(map->lockedHint->ActiveSelf());
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(PreplayOpen());
  EXPECT_TRUE(map->interactable);
  LevelMap::UnsubscribeLevelSelected(token);
}

TEST_F(LevelMapTest, EscapeGoesBackToTheMenu) {
  RegisterMenuScene();
  ASSERT_NE(Load(), nullptr);
  h.KeyPress(Key::Escape);
  h.Frames(2);
  EXPECT_EQ(h.engine().ActiveScene(), kMenuSceneName);
}

TEST_F(LevelMapTest, DragScrollsWithoutPickingALevel) {
  AddLevels(30);
  for (int level = 1; level <= 3; ++level) SetStars(level, 1);
  ASSERT_NE(Load(), nullptr);
  int picks = 0;
  int token = LevelMap::SubscribeLevelSelected([&picks](int) { ++picks; });
  map->SetCameraY(-1000);  // level 1 at the bottom
  float bottom = map->CameraY();
  h.Frame();
  // A drag that ends back on the button it started on is still a drag, not a tap.
  Vec2 start = h.WorldToScreen(map->LevelPosition(3));
  h.Press(start);
  h.Frame();
  for (int i = 1; i <= 10; ++i) {
    h.Move(start - Vec2{0, 30.0f * (i <= 5 ? i : 10 - i)});
    h.Frame();
  }
  h.Release(start);
  h.RunSeconds(2);
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(PreplayOpen());

  // Pulling the map down brings higher levels into view, and it glides on a little.
  map->SetCameraY(bottom);
  h.Frame();
  float ppu = Camera::Main().PixelsPerUnit();
  Drag(start, start - Vec2{0, 500});
  float released = map->CameraY();
  EXPECT_NEAR(released - bottom, 500 / ppu, 60 / ppu);
  EXPECT_EQ(picks, 0);
  h.RunSeconds(2);
  EXPECT_GT(map->CameraY(), released);
  EXPECT_FALSE(PreplayOpen());
  EXPECT_LE(map->CameraY(), map->ScrollCamera().MaxY());

  // The wheel scrolls too, inside the same box.
  float before = map->CameraY();
  Input::Scroll(1);
  h.Frame();
  EXPECT_NEAR(map->CameraY(), before + map->wheelStep, 1e-4f);

  // Dragging past the end stops at the end.
  Drag({540, 300}, {540, 1700});
  h.RunSeconds(2);
  EXPECT_EQ(map->CameraY(), bottom);
  EXPECT_EQ(picks, 0);
  LevelMap::UnsubscribeLevelSelected(token);
}

TEST_F(LevelMapTest, StartsScrolledToTheFrontier) {
  AddLevels(40);
  for (int level = 1; level <= 24; ++level) SetStars(level, 3);
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(map->Frontier(), 25);
  Vec2 at = h.WorldToScreen(map->LevelPosition(25));
  EXPECT_GT(at.y, 100);
  EXPECT_LT(at.y, 1920 - 300);  // below the top bar
  EXPECT_TRUE(map->Level(25)->node()->ActiveSelf());
  EXPECT_FALSE(map->Level(1)->node()->ActiveSelf());  // far off screen: not drawn
  EXPECT_EQ(map->CharacterLevel(), 25);
  EXPECT_FALSE(map->Walking());
}

TEST_F(LevelMapTest, PassTurnCountAndSoundToggleComeFromTheStore) {
  h.prefs().SetInt(DataUtils::Mute, 1);
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(manager->txtPassTurns->text, "5");
  EXPECT_TRUE(manager->btSound->Mute());

  h.prefs().SetInt(DataUtils::PassTurn, 9);
  Load();
  EXPECT_EQ(manager->txtPassTurns->text, "9");
}

TEST_F(LevelMapTest, RewardResultsSetTheTextsAndAlwaysDisableTheWatchButton) {
  struct Case {
    std::vector<Result> results;
    const char* text;
    bool highlight;
    int stored;
  };
  const Case cases[] = {
      {{Result::Rewarded}, Texts::RewardAdsCongrats, true, 8},
      {{Result::Rewarded, Result::Skipped}, Texts::RewardAdsCongrats, true, 8},
      {{Result::Skipped}, Texts::RewardAdsSkipped, false, 5},
      {{Result::Rewarded, Result::Failed}, Texts::RewardAdsFailed, false, 8},
      {{Result::Failed, Result::Skipped}, Texts::RewardAdsSkipped, false, 5},
      {{Result::Rewarded, Result::Rewarded}, Texts::RewardAdsCongrats, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    h.prefs().DeleteAll();
    ASSERT_NE(Load(), nullptr);
    PanelReward* reward = Reward();
    reward->ShowRewardAdsUI(true);
    for (Result r : c.results) {
      reward->ShowWatchButton(true);
      manager->OnRewardAdsResult(r, Network::Unity);
      EXPECT_FALSE(reward->btWatch->interactable);
      EXPECT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 0.5f);
    }
    EXPECT_EQ(reward->txtInfo->text, c.text);
    EXPECT_EQ(reward->congratsHL->ActiveSelf(), c.highlight);
    EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, -1), c.stored == 5 ? -1 : c.stored);
    EXPECT_EQ(manager->txtPassTurns->text, std::to_string(c.stored));
  }
}

TEST_F(LevelMapTest, RewardPanelThroughTheAdsFacade) {
  auto* ads = Node::Create("Ads")->AddComponent<FakeAds>();
  int oldHandlerCalls = 0;
  ads->AddRewardAdsHandler([&oldHandlerCalls](Result, Network) { ++oldHandlerCalls; });
  ASSERT_NE(Load(), nullptr);

  h.Click(manager->btAddPassTurns->node());
  h.RunSeconds(2);
  PanelReward* reward = Reward();
  ASSERT_TRUE(reward->background->ActiveInHierarchy());
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsInfo);
  EXPECT_TRUE(reward->btWatch->interactable);

  h.Click(reward->btWatch->node());
  h.RunSeconds(1);
  EXPECT_EQ(ads->shown, 1);
  EXPECT_TRUE(h.log.Contains("Rewarded"));

  ads->Report(Result::Rewarded);
  EXPECT_EQ(oldHandlerCalls, 0);  // this scene's handler replaced the earlier one
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 8);
  EXPECT_EQ(manager->txtPassTurns->text, "8");
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsCongrats);

  h.Click(reward->btExit->node());
  h.RunSeconds(3);
  EXPECT_FALSE(reward->background->ActiveInHierarchy());

  // A result that arrives after the map scene has gone still pays out, without the scene.
  h.engine().LoadSceneNow("Game");
  h.Frames(2);
  ads->Report(Result::Rewarded);
  EXPECT_EQ(h.prefs().GetInt(DataUtils::PassTurn, 0), 11);
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsCongrats);
}

TEST_F(LevelMapTest, WithoutAdsTheRewardPanelOffersNoVideo) {
  ASSERT_NE(Load(), nullptr);
  h.Click(manager->btAddPassTurns->node());
  h.RunSeconds(2);
  PanelReward* reward = Reward();
  EXPECT_EQ(reward->txtInfo->text, Texts::RewardAdsNoVideo);
  EXPECT_FALSE(reward->btWatch->interactable);
  EXPECT_EQ(reward->btWatch->GetComponent<Image>()->color.a, 0.5f);
}

TEST_F(LevelMapTest, SceneStartHidesTheBannerThenAsksForAnInterstitial) {
  auto* pacing = Node::Create("MyAds")->AddComponent<FakePacing>();
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(pacing->calls, (std::vector<std::string>{"Banner off", "ShowAds"}));
}

TEST_F(LevelMapTest, LinksAndSoundButtons) {
  ASSERT_NE(Load(), nullptr);
  h.Click(manager->btLike->node());
  h.Click(manager->btRate->node());
  h.RunSeconds(1);
  ASSERT_EQ(h.system.opened.size(), 2u);
  EXPECT_EQ(h.system.opened[0], Zorvek::ZorvikHelper::Instance()->androidLikeUs);
  EXPECT_EQ(h.system.opened[1], Zorvek::ZorvikHelper::Instance()->StorePageAddress());

  h.Click(manager->btSound->node());
  h.RunSeconds(1);
  EXPECT_TRUE(AudioManager::Instance()->IsMute());
  EXPECT_EQ(h.prefs().GetInt(DataUtils::Mute, 0), 1);
}

TEST_F(LevelMapTest, ADisabledControllerStopsListeningToPicks) {
  SetStars(1, 1);
  ASSERT_NE(Load(), nullptr);
  manager->node()->SetActive(false);
  map->SelectLevel(1);
  h.RunSeconds(2);
  EXPECT_FALSE(PreplayOpen());

  manager->node()->SetActive(true);
  h.Frames(2);
  map->SelectLevel(2);
  h.RunSeconds(2);
  EXPECT_TRUE(PreplayOpen());
  EXPECT_EQ(Preplay()->level, 2);
}

}  // namespace

namespace {

// The whole round: the splash, the menu's play button, the map, a level played in the
// game scene, and back to the map, where the character walks to the level just opened.
TEST(LevelsSceneFlow, LauncherMenuMapGameAndBackToTheNextLevel) {
  FolderResources assets(HEXFUSE_SOURCE_ASSETS);
  Headless h(1080, 1920, nullptr, &assets);
  LoadContent();
  RegisterAllScenes();
  std::vector<int> reached;
  int token = LevelMap::SubscribeLevelReached([&reached](int level) { reached.push_back(level); });
  h.engine().LoadSceneNow(kFirstScene);
  EXPECT_EQ(h.engine().ActiveScene(), kLauncherSceneName);
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == kMenuSceneName; }, 60 * 6));
  h.RunSeconds(2);
  GUIMain* gui = GUIMain::Instance();
  ASSERT_NE(gui, nullptr);
  h.Click(gui->mainPanel->btPlay->node());
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == kLevelsSceneName; }, 60 * 5));
  auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  ASSERT_GE(map->LevelCount(), 2);
  EXPECT_TRUE(LevelMap::IsLocked(2));
  EXPECT_EQ(map->CharacterLevel(), 1);
  h.RunSeconds(2);  // the loading window fades

  Vec3 at = map->LevelPosition(1);
  h.PressWorld(at);
  h.Frame();
  h.ReleaseWorld(at);
  h.RunSeconds(2);
  ASSERT_TRUE(gui->preplayPanel->background->ActiveInHierarchy());
  EXPECT_EQ(gui->preplayPanel->level, 1);
  h.Click(gui->preplayPanel->GetButtonAt(1)->node());
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == "Game"; }, 60 * 10));
  EXPECT_EQ(h.prefs().GetInt(DataUtils::CurrentLevel, 0), 1);
  h.RunSeconds(3);

  // The play ends with two stars, as the game scene reports it, and the map button is used.
  LevelMap::CompleteLevel(1, 2);
  SceneManager::LoadScene(kLevelsSceneName);
  h.Frames(2);
  EXPECT_EQ(GUIMain::Instance(), gui);
  map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  EXPECT_FALSE(LevelMap::IsLocked(2));
  EXPECT_EQ(map->Frontier(), 2);
  EXPECT_TRUE(map->Walking());
  EXPECT_EQ(map->CharacterLevel(), 1);
  EXPECT_TRUE(reached.empty());
  ASSERT_TRUE(h.RunUntil([&] { return !map->Walking(); }, 60 * 5));
  EXPECT_EQ(reached, std::vector<int>{2});
  EXPECT_EQ(map->CharacterLevel(), 2);
  Vec3 standing = map->character->WorldPosition();
  EXPECT_NEAR(standing.x, map->LevelPosition(2).x + map->characterOffset.x, 1e-3f);
  EXPECT_TRUE(h.log.Contains("2"));  // the builder logs the level reached

  // Coming back again does not walk again; level 2 can be played.
  h.engine().LoadSceneNow(kLevelsSceneName);
  map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
  ASSERT_TRUE(h.RunUntil([&] { return map->LaidOut(); }, 60 * 10));
  EXPECT_FALSE(map->Walking());
  EXPECT_EQ(map->CharacterLevel(), 2);
  h.RunSeconds(2);
  at = map->LevelPosition(2);
  h.PressWorld(at);
  h.Frame();
  h.ReleaseWorld(at);
  h.RunSeconds(2);
  EXPECT_TRUE(gui->preplayPanel->background->ActiveInHierarchy());
  EXPECT_EQ(gui->preplayPanel->level, 2);
  LevelMap::UnsubscribeLevelReached(token);
}

}  // namespace
