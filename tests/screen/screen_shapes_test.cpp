// Every shape of screen a phone, a tablet or a desktop window has, with and without a notch's
// insets: the ad banner lies on the screen's edge and covers neither the board, the waiting
// block nor the pass-turn button; the board fits between the star bar and the spawn point;
// every button of every screen (game, pause and game-over panels, map, menu, editor) lies
// inside the safe area; and a play keeps going when the window changes shape under it.
//
// With HEXFUSE_SHOTS=DIR set, each screen is also drawn as the window draws it and written to
// DIR as a PNG, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/my_ads.h"
#include "ads/sandbox_networks.h"
#include "backend/headless/headless.h"
#include "backend/sdl/sdl_offscreen.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "levelmap/map_sides.h"
#include "platform/graphics.h"
#include "platform/levelmap.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "progress/data_utils.h"
#include "scenes/ads_objects.h"
#include "scenes/scenes.h"
#include "ui/button_x.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/panels.h"
#include "ui/progress_bar.h"

namespace {

struct Shape {
  int w, h;
  Insets safe;
  const char* name;
};

const Shape kShapes[] = {
    {540, 960, {}, "540x960"},
    {720, 1560, {}, "720x1560"},
    {400, 900, {}, "400x900"},
    {1080, 2400, {}, "1080x2400"},
    {1440, 3200, {}, "1440x3200"},
    {1536, 2048, {}, "1536x2048"},
    {1920, 1080, {}, "1920x1080"},
    {2400, 1080, {}, "2400x1080"},
    {540, 960, {120, 0, 60, 0}, "540x960_notch"},
    {1080, 2400, {120, 0, 60, 0}, "1080x2400_notch"},
    {1440, 3200, {120, 0, 60, 0}, "1440x3200_notch"},
    {1536, 2048, {120, 0, 60, 0}, "1536x2048_notch"},
    {2400, 1080, {0, 120, 40, 120}, "2400x1080_sides"},
};

constexpr float kSlack = 1;  // pixels of rounding

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.Left() >= outer.Left() - kSlack && inner.Right() <= outer.Right() + kSlack &&
         inner.Bottom() >= outer.Bottom() - kSlack && inner.Top() <= outer.Top() + kSlack;
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.Left() < b.Right() - kSlack && b.Left() < a.Right() - kSlack &&
         a.Bottom() < b.Top() - kSlack && b.Bottom() < a.Top() - kSlack;
}
std::vector<Hex*> Cells(const BoardManager* board) {
  std::vector<Hex*> out;
  for (const auto& row : board->board)
    for (Hex* hex : row)
      if (hex && hex->Data) out.push_back(hex);
  return out;
}

std::string Str(const Rect& r) {
  return "[" + std::to_string(static_cast<int>(r.Left())) + ".." +
         std::to_string(static_cast<int>(r.Right())) + " x " +
         std::to_string(static_cast<int>(r.Bottom())) + ".." +
         std::to_string(static_cast<int>(r.Top())) + "]";
}

void CollectButtons(Node* n, std::vector<Selectable*>& out) {
  if (!n->ActiveSelf()) return;
  if (auto* s = n->GetComponent<Selectable>(); s && s->enabled()) out.push_back(s);
  for (size_t i = 0; i < n->ChildCount(); ++i) CollectButtons(n->Child(i), out);
}
void CollectTexts(Node* n, float alpha, std::vector<Text*>& out) {
  if (!n->ActiveSelf()) return;
  if (auto* g = n->GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
  if (auto* t = n->GetComponent<Text>(); t && t->enabled() && !t->text.empty() && alpha > 0 &&
                                          t->color.a > 0)
    out.push_back(t);
  for (size_t i = 0; i < n->ChildCount(); ++i) CollectTexts(n->Child(i), alpha, out);
}

class ScreenShapes : public ::testing::TestWithParam<Shape> {
 protected:
  ScreenShapes()
      : levels_(HEXFUSE_SOURCE_ASSETS), h(GetParam().w, GetParam().h, nullptr, &levels_) {
    Camera::Main().safeArea = GetParam().safe;
    LoadContent();
    RegisterAllScenes();
    Zorvek::SandboxSettings s;
    s.fill = Zorvek::SandboxFill::Fill;
    s.lockstep = true;
    s.seed = 7;
    ads = std::make_unique<Zorvek::SandboxAdNetworks>(s);
    ads->Install();
    BuildAdsObjects();
    // The layout under test is a play's: no interstitial between the levels played.
    if (auto* pacing = Zorvek::MyAds::Instance()) pacing->adsLimitTime = 1000000000;
    if (const char* dir = std::getenv("HEXFUSE_SHOTS")) shots = dir;
  }

  Rect Safe() const { return Camera::Main().SafeRect(); }
  Rect Screen() const {
    const Camera& c = Camera::Main();
    return {c.pixelWidth / 2, c.pixelHeight / 2, c.pixelWidth, c.pixelHeight};
  }

  // Every active button of every canvas lies inside the safe area.
  void ExpectButtonsInside(const std::string& where) {
    std::vector<Selectable*> buttons;
    for (size_t i = 0; i < h.engine().Root()->ChildCount(); ++i)
      CollectButtons(h.engine().Root()->Child(i), buttons);
    int checked = 0;
    for (Selectable* b : buttons) {
      Rect r = UiScreenRect(b->node());
      if (r.w <= 0 || r.w > Screen().w * 0.9f) continue;  // not on a canvas, or a backdrop
      ++checked;
      EXPECT_TRUE(Inside(r, Safe())) << where << ": " << b->node()->name << " " << Str(r)
                                     << " outside the safe area " << Str(Safe());
    }
    EXPECT_GT(checked, 0) << where << ": no button found";
    std::vector<Text*> texts;
    for (size_t i = 0; i < h.engine().Root()->ChildCount(); ++i)
      CollectTexts(h.engine().Root()->Child(i), 1, texts);
    for (Text* t : texts) {
      Rect r = UiScreenRect(t->node());
      if (r.w <= 0) continue;  // not on a canvas
      EXPECT_TRUE(Inside(r, Safe())) << where << ": text '" << t->text << "' " << Str(r)
                                     << " outside the safe area " << Str(Safe());
    }
  }

  void Shot(const std::string& what) {
    if (shots.empty()) return;
    OffscreenFrame frame(GetParam().w, GetParam().h);
    ASSERT_TRUE(frame.ok());
    frame.Attach(h.engine());
    Camera::Main().safeArea = GetParam().safe;
    frame.Redraw(h.engine());
    std::filesystem::create_directories(shots);
    frame.SavePng(shots + "/" + what + "_" + GetParam().name + ".png");
  }

  // The screen rectangle of a world object: its first sprite's (on it or below it) at the
  // camera's scale.
  Rect WorldRect(Node* n) const {
    const Camera& cam = Camera::Main();
    auto* sr = n->GetComponentInChildren<SpriteRenderer>();
    const SpriteDef* def = sr ? Sprites::Get(sr->sprite) : nullptr;
    EXPECT_NE(def, nullptr) << n->name << " shows no sprite";
    if (!def) return {};
    Vec3 p = cam.WorldToScreenPoint(sr->node()->WorldPosition());
    Vec3 s = sr->node()->WorldScale();
    float ppu = cam.PixelsPerUnit();
    return {p.x, p.y, def->width / def->pixelsPerUnit * s.x * ppu,
            def->height / def->pixelsPerUnit * s.y * ppu};
  }

  void StartLevel(int level) {
    DataUtils::SetCurrentLevel(level);
    h.engine().LoadSceneNow("Game");
    GameManager* game = GameManager::Instance();
    ASSERT_TRUE(h.RunUntil([game] {
      HexBlock* b = game->SpawnedBlock();
      return game->GameState() == GameManager::State::Playing && b && b->Pickable();
    }));
    h.RunSeconds(1.5);  // the banner loads, the loading cover fades
  }

  void ExpectPlayLayout(const std::string& where) {
    GameManager* game = GameManager::Instance();
    ASSERT_NE(game, nullptr);
    Rect banner = ads->BannerRect();
    ASSERT_GT(banner.w, 0) << where << ": no banner shown";
    // On the screen's bottom edge, or on the inset's edge above it; the whole width.
    EXPECT_NEAR(banner.Bottom(), Safe().Bottom(), kSlack) << where;
    EXPECT_NEAR(banner.w, Screen().w, kSlack) << where;
    Rect spawn = WorldRect(game->SpawnedBlock()->node());
    Rect pass = UiScreenRect(GUIIngame::Instance()->btPass->node());
    // The bar itself (its node also holds the star markers' overhang).
    Node* barBack = ProgressBar::Instance()->node()->FindChild("Back");
    ASSERT_NE(barBack, nullptr);
    Rect bar = UiScreenRect(barBack);
    EXPECT_FALSE(Overlap(banner, spawn)) << where << ": banner " << Str(banner) << " spawn " << Str(spawn);
    EXPECT_GE(spawn.Bottom() - banner.Top(), spawn.h / 10)
        << where << ": the waiting block sits on the banner " << Str(banner) << " " << Str(spawn);
    EXPECT_FALSE(Overlap(banner, pass)) << where << ": banner " << Str(banner) << " pass " << Str(pass);
    EXPECT_TRUE(Inside(spawn, Safe())) << where << ": spawn " << Str(spawn);
    for (Hex* hex : Cells(game->boardManager)) {
      Rect cell = WorldRect(hex->Data->node());
      EXPECT_FALSE(Overlap(banner, cell)) << where << ": banner over cell " << Str(cell);
      EXPECT_FALSE(Overlap(spawn, cell)) << where << ": spawn over cell " << Str(cell);
      EXPECT_TRUE(Inside(cell, Safe())) << where << ": cell cut off " << Str(cell);
      EXPECT_LE(cell.Top(), bar.Bottom() + kSlack) << where << ": cell under the star bar " << Str(cell);
    }
  }

  FolderResources levels_;
  Headless h;
  std::unique_ptr<Zorvek::SandboxAdNetworks> ads;
  std::string shots;
};

TEST_P(ScreenShapes, GameKeepsTheBannerOnTheEdgeAndEveryControlInside) {
  // Every level there is: small boards and wide, tall and odd ones.
  int levels = 0;
  while (levels < 1000 && levels_.Has("Levels/" + std::to_string(levels + 1))) ++levels;
  ASSERT_GT(levels, 10);
  for (int level = 1; level <= levels; ++level) {
    StartLevel(level);
    ExpectPlayLayout("level " + std::to_string(level));
    if (level == 1 || level == levels) ExpectButtonsInside("level " + std::to_string(level));
  }
  Shot("game");
}

TEST_P(ScreenShapes, PanelsKeepInside) {
  StartLevel(5);
  GUIMain* gui = GUIMain::Instance();
  gui->optionsPanel->Show(true);
  h.RunSeconds(1);
  ExpectButtonsInside("pause panel");
  Shot("pause");
  gui->optionsPanel->Show(false);
  h.RunSeconds(1);
  gui->gameOverPanel->Show(true);
  h.RunSeconds(1.5);
  ExpectButtonsInside("game-over panel");
  Shot("gameover");
}

TEST_P(ScreenShapes, MapMenuAndEditorKeepInside) {
  h.engine().LoadSceneNow("Levels");
  ASSERT_TRUE(h.RunUntil([] { return LevelMap::Instance() && !LevelMap::Instance()->LayoutPending(); }));
  h.RunSeconds(2);
  ExpectButtonsInside("map");
  // The map shows a phone's worth of height at least: ten levels or so, never two or three.
  const Camera& cam = Camera::Main();
  EXPECT_GE(cam.orthographicSize * 2, 13.3f * 0.99f) << "map view height";
  // Beside the pages of a wide screen their ground runs on to the screen's edges.
  MapSides* sides = nullptr;
  for (size_t i = 0; i < h.engine().Root()->ChildCount() && !sides; ++i)
    sides = h.engine().Root()->Child(i)->GetComponent<MapSides>();
  ASSERT_NE(sides, nullptr);
  bool wide = cam.pixelWidth / cam.pixelHeight > 1080.f / 1920.f + 0.01f;
  EXPECT_EQ(sides->Showing(), wide);
  if (wide) {
    Rect left = UiScreenRect(sides->Bands().front()->node());
    Rect right = UiScreenRect(sides->Bands().back()->node());
    EXPECT_NEAR(left.Left(), 0, kSlack);
    EXPECT_NEAR(right.Right(), cam.pixelWidth, kSlack);
    EXPECT_NEAR(left.Bottom(), 0, kSlack);
    EXPECT_NEAR(right.Top(), cam.pixelHeight, kSlack);
  }
  Shot("map");
  h.engine().LoadSceneNow("Menu");
  h.RunSeconds(2);
  ExpectButtonsInside("menu");
  Shot("menu");
  h.engine().LoadSceneNow("Editor");
  h.RunSeconds(1);
  ExpectButtonsInside("editor");
  EXPECT_EQ(ads->BannerRect().w, 0) << "a banner over the editor";
  Shot("editor");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Turning the phone or resizing the window while a block waits: the play goes on, the board
// and the waiting block move to their places in the new shape, and the block can still be
// dragged onto a cell.
TEST(ScreenResize, APlayKeepsGoingAndItsPiecesMoveWithTheScreen) {
  FolderResources levels(HEXFUSE_SOURCE_ASSETS);
  Headless h(540, 960, nullptr, &levels);
  LoadContent();
  RegisterAllScenes();
  DataUtils::SetCurrentLevel(5);
  h.engine().LoadSceneNow("Game");
  GameManager* game = GameManager::Instance();
  auto waits = [game] {
    HexBlock* b = game->SpawnedBlock();
    return game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
           !game->DraggedBlock();
  };
  ASSERT_TRUE(h.RunUntil(waits));
  Vec2 before = game->StartPos();
  for (Vec2 size : {Vec2(1080, 2400), Vec2(2400, 1080), Vec2(540, 960)}) {
    Camera::Main().pixelWidth = size.x;
    Camera::Main().pixelHeight = size.y;
    h.Frames(2);
    Vec3 at = game->SpawnedBlock()->node()->WorldPosition();
    EXPECT_NEAR(at.x, game->StartPos().x, 1e-4f);
    EXPECT_NEAR(at.y, game->StartPos().y, 1e-4f);
    Vec3 screen = Camera::Main().WorldToScreenPoint(at);
    EXPECT_GT(screen.y, 0);
    EXPECT_LT(screen.y, size.y / 3) << "the spawn point keeps to the bottom";
  }
  EXPECT_EQ(game->StartPos(), before) << "back in the first shape, back in the first place";
  // Still playable: drop the waiting block on a free cell.
  Hex* target = nullptr;
  for (Hex* hex : Cells(game->boardManager))
    if (game->boardManager->CanPlaceBlockAt(hex->q, hex->r)) {
      target = hex;
      break;
    }
  ASSERT_NE(target, nullptr);
  Vec3 from = game->SpawnedBlock()->node()->WorldPosition();
  Vec3 cell = target->Data->node()->WorldPosition();
  Vec3 finger{cell.x - game->deltaPos.x, cell.y - game->deltaPos.y, 0};
  h.PressWorld(from);
  h.Frames(5);
  h.MoveWorld(finger);
  h.Frames(3);
  h.ReleaseWorld(finger);
  h.RunSeconds(1);
  EXPECT_NE(target->Data->Block, nullptr) << "the block was placed";
}

}  // namespace
