#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "levelmap/map_levels_helper.h"
#include "levelmap/map_path_manager.h"
#include "platform/levelmap.h"
#include "scenes/levels_scene.h"
#include "ui/loading_win.h"

namespace {

// A map scene made by hand: `levels` buttons, `templates` level positions one unit apart,
// background pages 10 units high, a coin template that counts its copies.
class MapPathTest : public ::testing::Test {
 protected:
  MapPathTest() {
    LoadContent();
    SpriteDef page;
    page.name = "test_page";
    page.width = 750;
    page.height = 500;  // 5 units at 100 pixels a unit; the template doubles it
    // The constructor runs again for each test, so the page sprite is looked up by name first and
    // added only when absent.
    pageSprite = Sprites::Find("test_page");
    if (pageSprite == kNoSprite) pageSprite = Sprites::Add(page);
  }

  MapPathManager* Build(int levels, int templates = 10, int added = 0, int pages = 3) {
    win = LoadingWin::Instance() ? LoadingWin::Instance() : BuildLoadingWin();
    Node* root = Node::Create("Map");
    mapParent = Node::Create("MapParent", root);
    Node* spots = Node::Create("Templates", root);
    levelParent = Node::Create("Levels", root);
    // Numbers rise with child order, so level n sits at child index n - 1; LevelAt relies on this.
    for (int n = 1; n <= levels; ++n)
      Node::Create("Level" + std::to_string(n), levelParent)->AddComponent<MapLevel>()->number = n;
    map = root->AddComponent<MapLevelsHelper>();
    map->levelParent = levelParent;
    map->cullParents = {mapParent};
    builder = Node::Create("Builder")->AddComponent<MapPathManager>();
    for (int k = 0; k < templates; ++k) {
      Node* t = Node::Create("Spot" + std::to_string(k), spots);
      // Ten templates run from y -4.5 to 4.5, exactly one 10-unit page, so level 11 reuses
      // template 0 one page up, at 5.5.
      t->localPosition = {0.1f * k, -4.5f + 1.0f * k, 0};
      builder->LevelTemplate.push_back(t);
    }
    for (int k = 0; k < pages; ++k) {
      Node* p = Node::Create("Page" + std::to_string(k), spots);
      p->localPosition = {0.25f, 0.5f, 0};
      p->localScale = {1, 2, 1};
      p->AddComponent<SpriteRenderer>()->sprite = pageSprite;
      builder->BackgroundsTemplate.push_back(p);
    }
    builder->LevelParent = levelParent;
    builder->LevelMapParent = mapParent;
    // The count lives in the fixture and adds up over builds, so a test that builds more than once
    // has to reset it.
    builder->coinTemplate = [this](Node* parent) {
      ++coins;
      return Node::Create("Coin", parent);
    };
    builder->coinPositionDelta = {0.5f, -0.25f, 0};
    builder->infiniteMap = true;
    builder->addedNumBackground = added;
    builder->winLoading = win;
    return builder;
  }
  bool Finish() {
    return h.RunUntil([this] { return map->LaidOut() && !win->node()->ActiveSelf(); }, 60 * 60);
  }
  // A starts-with match over direct children, kept in child order. Pages and coins share
  // mapParent, so the prefix is what tells them apart.
  std::vector<Node*> ChildrenNamed(Node* parent, const std::string& prefix) {
    std::vector<Node*> out;
    for (size_t i = 0; i < parent->ChildCount(); ++i)
      if (parent->Child(i)->name.rfind(prefix, 0) == 0) out.push_back(parent->Child(i));
    return out;
  }
  // Counts from 1; n must lie between 1 and the number of levels, since 0 would wrap to a huge
  // index.
  Vec3 LevelAt(int n) { return levelParent->Child(static_cast<size_t>(n - 1))->localPosition; }

  Headless h;
  SpriteId pageSprite = kNoSprite;
  // The fixture frees none of these nodes and components; each Build overwrites the pointers.
  LoadingWin* win = nullptr;
  MapLevelsHelper* map = nullptr;
  MapPathManager* builder = nullptr;
  Node* levelParent = nullptr;
  Node* mapParent = nullptr;
  int coins = 0;
};

TEST_F(MapPathTest, PagesAndLevelPlacesRepeatUpwards) {
  struct Case {
    int levels, numBackgrounds;
  };
  // The expected count is levels / 10 rounded up, plus one: 45 gives 5 + 1, 40 gives 4 + 1, 7
  // gives 1 + 1, and 0 leaves just the one.
  for (Case c : {Case{45, 6}, Case{40, 5}, Case{0, 1}, Case{7, 2}}) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels");
    h.engine().RegisterScene("Blank", [] {});
    h.engine().LoadSceneNow("Blank");  // a fresh scene for each case
    coins = 0;
    Build(c.levels);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(builder->levelNum, c.levels);
    EXPECT_EQ(builder->numBackgrounds, c.numBackgrounds);
    EXPECT_FLOAT_EQ(builder->stepHeight, 10.0f);
    // Every page but the last of numBackgrounds is built, one step higher each time.
    std::vector<Node*> pages = ChildrenNamed(mapParent, "Page");
    ASSERT_EQ(pages.size(), static_cast<size_t>(c.numBackgrounds - 1));
    for (size_t i = 0; i < pages.size(); ++i) {
      // Page templates are used in turn: five pages are named Page0, Page1, Page2, Page0, Page1.
      EXPECT_EQ(pages[i]->name, "Page" + std::to_string(i % 3));
      EXPECT_EQ(pages[i]->localPosition, (Vec3{0.25f, 0.5f + 10.0f * i, 0}));
    }
    // The templates are gone once the build is done.
    EXPECT_TRUE(ChildrenNamed(h.engine().Root()->FindChild("Map/Templates"), "Page").empty());
    // The shorter cases have no child for level 45, so the lookups are kept to the long map.
    if (c.levels >= 45) {
      EXPECT_EQ(LevelAt(1), (Vec3{0, -4.5f, 0}));
      EXPECT_EQ(LevelAt(11), (Vec3{0, 5.5f, 0}));           // one page up
      EXPECT_EQ(LevelAt(45), (Vec3{0.4f, -0.5f + 40, 0}));  // template 4, four pages up
    }
  }
}

TEST_F(MapPathTest, CoinMarkersGoBesideBonusLevelsWithoutStars) {
  h.prefs().SetInt(LevelMap::StarsKey(15), 2);
  Build(25);
  ASSERT_TRUE(Finish());
  // Levels 10, 15, 20 and 25 pay the bonus; 15 has been played already.
  std::vector<Node*> markers = ChildrenNamed(mapParent, "Coin");
  ASSERT_EQ(coins, 3);
  ASSERT_EQ(markers.size(), 3u);
  const int levels[3] = {10, 20, 25};
  // Markers come in rising level order. Level 10 uses template 9 at (0.9, 4.5), so its coin sits
  // at (1.4, 4.25).
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(markers[k]->localPosition, LevelAt(levels[k]) + builder->coinPositionDelta);
}

// Behind the loading window the build runs its steps back to back, a slice a frame, in the
// same order as ever: the buttons still to be made, then every page, then every level placed
// (with its coin marker); the bar moves through all of it and ends at 100 %.
TEST_F(MapPathTest, ACoveredBuildRunsInSlicesInItsOrderWithTheBarThroughout) {
  MapPathManager* b = Build(150, 10, 0, 1);
  b->levelsToMake = 2850;  // 3,000 levels in all, 300 pages
  std::vector<std::string> trace;
  b->dressNewLevel = [&](Node* button, int number) {
    button->AddComponent<MapLevel>()->number = number;
    if (ChildrenNamed(mapParent, "Page").empty()) return;
    trace.push_back("button " + std::to_string(number) + " after a page");
  };
  size_t pagesWhenPlaced = 0;
  b->coinTemplate = [&](Node* parent) {
    ++coins;
    pagesWhenPlaced = ChildrenNamed(mapParent, "Page").size();
    if (map->LaidOut()) trace.push_back("coin after the layout");
    return Node::Create("Coin", parent);
  };
  std::vector<float> fills;
  int frames = 0;
  while (!map->LaidOut()) {
    h.Frame();
    ++frames;
    fills.push_back(win->imgPrecent->fillAmount);
    ASSERT_LT(frames, 1000);
  }
  EXPECT_TRUE(trace.empty()) << trace.front();
  EXPECT_EQ(levelParent->ChildCount(), 3000u);
  EXPECT_EQ(levelParent->Child(2999)->GetComponent<MapLevel>()->number, 3000);
  EXPECT_EQ(pagesWhenPlaced, 300u) << "every page before the levels are placed";
  EXPECT_GT(coins, 0);
  // (2,850 buttons + 300 pages x 8 + 3,000 places) a slice a frame, where one page a frame
  // took over 300.
  const int slices = (2850 + 300 * MapPathManager::kPageSteps + 3000 + MapPathManager::kSliceSteps - 1) /
                     MapPathManager::kSliceSteps;
  EXPECT_LE(frames, slices + 3);
  EXPECT_GE(frames, slices);
  for (size_t k = 1; k < fills.size(); ++k) EXPECT_GE(fills[k], fills[k - 1]);
  EXPECT_GT(fills[fills.size() / 2], 0.2f) << "the bar moves through the whole build";
  EXPECT_EQ(fills.back(), 1.0f);
  EXPECT_EQ(LevelAt(3000), (Vec3{0.1f * 9, -4.5f + 1.0f * 9 + 10.0f * 299, 0}));
  h.RunSeconds(1.2);
  EXPECT_FALSE(win->node()->ActiveSelf());
}

// With nothing covering it the build keeps its gentle pace: a page a frame, then three levels
// a frame (150 levels: 150 / 100 + 2).
TEST_F(MapPathTest, AnUncoveredBuildTakesAPageAFrame) {
  MapPathManager* b = Build(150, 10, 0, 1);
  b->winLoading = Handle<LoadingWin>();
  int frames = 0;
  while (!map->LaidOut()) {
    h.Frame();
    ASSERT_LT(++frames, 1000);
  }
  EXPECT_GE(frames, 15 + 50);
  EXPECT_LE(frames, 15 + 50 + 3);
}

TEST_F(MapPathTest, CameraFitsTheWidthAndScrollsInsideThePages) {
  MapPathManager* b = Build(45);
  b->deltaX = 0.5f;
  b->deltaY = 1.0f;
  b->deltaHeight = 2.0f;
  ASSERT_TRUE(Finish());
  EXPECT_NEAR(Camera::Main().orthographicSize, 1920.0f / 1080.0f * 7.5f * 0.5f, 1e-4f);
  EXPECT_NEAR(Camera::Main().orthographicSize, 6.667f, 1e-3f);
  MapCamera& cam = map->ScrollCamera();
  ASSERT_TRUE(cam.HasScrollBox());
  // Six backgrounds: the box runs from -(1 + 10) / 2 to 10 * 4.5 - 1.5 - 2.
  EXPECT_NEAR(cam.BoxCenter().x, 0.5f, 1e-5f);
  EXPECT_NEAR(cam.BoxCenter().y - cam.BoxSize().y / 2, -5.5f, 1e-4f);
  EXPECT_NEAR(cam.BoxCenter().y + cam.BoxSize().y / 2, 41.5f, 1e-4f);
  EXPECT_NEAR(cam.BoxSize().x, 7.5f, 1e-5f);
  map->SetCameraY(-100);
  EXPECT_NEAR(map->CameraY(), -5.5f + 6.667f, 1e-3f);
  map->SetCameraY(100);
  EXPECT_NEAR(map->CameraY(), 41.5f - 6.667f, 1e-3f);
  EXPECT_NEAR(Camera::Main().position.x, 0.5f, 1e-5f);

  // A taller phone still shows the map's width across; a screen wider than a phone held
  // upright shows a phone's height of map (its buttons keep their size) and more of its sides.
  Camera::Main().pixelWidth = 1080;
  Camera::Main().pixelHeight = 2400;
  h.Frame();
  EXPECT_NEAR(Camera::Main().orthographicSize, 2400.0f / 1080.0f * 7.5f * 0.5f, 1e-4f);
  Camera::Main().pixelWidth = 960;
  Camera::Main().pixelHeight = 1080;
  h.Frame();
  EXPECT_NEAR(Camera::Main().orthographicSize, 1920.0f / 1080.0f * 7.5f * 0.5f, 1e-4f);
  EXPECT_LE(map->CameraY(), cam.MaxY());
  // Back to the tall screen at the top: the view is pushed down to stay inside the box.
  map->SetCameraY(100);
  Camera::Main().pixelWidth = 1080;
  Camera::Main().pixelHeight = 1920;
  h.Frame();
  EXPECT_NEAR(map->CameraY(), 41.5f - 6.667f, 1e-3f);
}

TEST_F(MapPathTest, OnlyTheLevelsNearTheViewAreActive) {
  Build(400);
  ASSERT_TRUE(Finish());
  size_t near = map->ActiveLevelCount();
  EXPECT_GT(near, 10u);
  // The view is about 13.3 units tall with levels one unit apart, so some 13 are in sight; the
  // bounds leave room for a margin.
  EXPECT_LT(near, 40u);
  map->SetCameraY(200);
  h.Frame();
  EXPECT_LT(map->ActiveLevelCount(), 40u);
  int active = 0;
  // Counts the active nodes one by one, to check the helper's own figure against the real state.
  for (int n = 1; n <= 400; ++n) active += map->Level(n)->node()->ActiveSelf() ? 1 : 0;
  EXPECT_EQ(static_cast<size_t>(active), map->ActiveLevelCount());
  EXPECT_FALSE(map->Level(1)->node()->ActiveSelf());
}

TEST_F(MapPathTest, WithoutTheBuildSwitchNothingIsPlacedAndTheWindowGoes) {
  Build(12)->infiniteMap = false;
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(ChildrenNamed(mapParent, "Page").empty());
  // Level nodes keep the zero position they were created with.
  EXPECT_EQ(LevelAt(5), (Vec3{}));
  EXPECT_TRUE(h.log.Contains("The level map's build is off or has no background page"));
}

TEST_F(MapPathTest, MissingLevelParentIsReported) {
  // Only the builder loses its parent; the map helper keeps its own, and Finish must still
  // succeed.
  Build(3)->LevelParent = nullptr;
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(h.log.Contains("Set Level Parent"));
}

}  // namespace
