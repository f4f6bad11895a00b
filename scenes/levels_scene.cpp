#include "scenes/levels_scene.h"

#include <string>

#include "levelmap/level_map_manager.h"
#include "levelmap/level_map_view.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "scenes/game_objects.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_panels.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"
#include "ui/button_x.h"

using namespace ui_kit;

namespace {

constexpr Color kBar = Color::Hex(0x151b27);
constexpr Color kBarEdge = Color::Hex(0x2e3850);
constexpr Color kGlow = Color::White();
constexpr float kTopBarHeight = 230;

// A small fixed sequence, so that the backdrop looks the same on every visit.
struct Scatter {
  unsigned state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) & 0xffff) / 65535.0f;
  }
};

// Faint numbered hexagons drifting behind the path.
void BuildDecor(Node* decor, float height) {
  Scatter rnd{20240611u};
  int side = 1;
  for (float y = 120; y < height; y += 260 + rnd.Next() * 140, side = -side) {
    int number = 1 + static_cast<int>(rnd.Next() * 11.99f);
    float size = 130 + rnd.Next() * 150;
    float x = side * (330 + rnd.Next() * 170);
    Color tint(1, 1, 1, 0.10f + rnd.Next() * 0.10f);
    MakeImage("Hex", decor, "block_" + std::to_string(number), {x, y}, {size, size * 0.866f}, tint);
  }
}

LevelMapView::LevelButton BuildLevelButton(Node* content, int level, float size) {
  LevelMapView::LevelButton b;
  b.slot = MakeNode("Level" + std::to_string(level), content, {0.5f, 0.5f}, {0, 0}, {size, size});
  for (int k = 0; k < 3; ++k)
    b.pathDots.push_back(
        MakeImage("Dot" + std::to_string(k + 1), b.slot, "highlight", {0, 0}, {40, 35}));
  b.glow =
      MakeImage("Glow", b.slot, "highlight", {0, 0}, {size * 1.55f, size * 1.55f * 0.866f}, kGlow)
          ->node();
  Image* face = MakeImage("Button", b.slot, "btn_round_blue", {0, 0}, {size, size});
  b.button = face->node();
  b.face = face;
  b.number = MakeText("Number", b.button, std::to_string(level), size * 0.42f, {0, 6},
                      {size * 0.8f, size * 0.5f}, Color::White());
  b.lockMark =
      MakeImage("Lock", b.button, "lock", {size * 0.3f, -size * 0.3f}, {size * 0.42f, size * 0.42f})
          ->node();
  // The stars sit over the button's top rim, in a small arc.
  b.starRow = MakeNode("Stars", b.slot, {0.5f, 0.5f}, {0, size * 0.5f}, {size * 1.2f, 80});
  const Vec3 places[3] = {{-64, -12, 62}, {0, 10, 72}, {64, -12, 62}};
  for (int k = 0; k < 3; ++k)
    b.stars[k] = MakeImage("Star" + std::to_string(k + 1), b.starRow, "star_off",
                           {places[k].x, places[k].y}, {places[k].z, places[k].z});
  return b;
}

struct TopBar {
  Text* passTurns;
  ButtonX* addPassTurns;
  ButtonX* rate;
  ButtonX* like;
  AudioButton* sound;
};

TopBar BuildTopBar() {
  Node* canvas = MakeCanvas("TopBar", 1);
  // Wider than the canvas so that it also covers the sides of a wider screen; it takes the
  // touches meant for the map under it.
  MakeImage("Bar", canvas, "", {0, -kTopBarHeight / 2}, {4000, kTopBarHeight}, kBar, true, kTop);
  MakeImage("Edge", canvas, "", {0, -kTopBarHeight}, {4000, 6}, kBarEdge, false, kTop);

  Node* counter = MakeImage("PassTurns", canvas, "bar_back", {230, -118}, {300, 104},
                            Color::White(), false, kTopLeft)
                      ->node();
  MakeImage("Token", counter, "token", {-140, 0}, {124, 124});
  Text* count = MakeText("Count", counter, "5", 62, {-4, 2}, {140, 76}, Color::White());
  ButtonX* add = MakeButton("AddPassTurns", counter, {"btn_round_green", "", "+", 96, 84}, {146, 0},
                            {112, 112});

  ButtonX* rate = MakeButton("Rate", canvas, {"btn_round_orange", "star_on", "", 84, 60},
                             {-390, -118}, {124, 124}, kTopRight);
  ButtonX* like = MakeButton("Like", canvas, {"btn_round_red", "", "", 84, 60}, {-250, -118},
                             {124, 124}, kTopRight);
  MakeText("Heart", like->node(), "\xE2\x99\xA5", 76, {0, 2}, {90, 90}, Color::White());
  AudioButton* sound = MakeAudioButton("Sound", canvas, {-110, -118}, {124, 124}, kTopRight);
  if (Node* icon = sound->node()->FindChild("Icon")) icon->ui.size = {78, 78};
  return {count, add, rate, like, sound};
}

}  // namespace

LevelMapView* BuildLevelMap(int levelCount) {
  Node* canvas = MakeCanvas("LevelMapCanvas", 0);
  Node* view = MakeNode("LevelMap", canvas, {0.5f, 0.5f}, {0, 0},
                        {Canvas::kReferenceWidth, Canvas::kReferenceHeight});
  Node* decor = MakeNode("Decor", view, kBottom, {0, 0}, {Canvas::kReferenceWidth, 0});
  Node* content = MakeNode("Path", view, kBottom, {0, 0}, {Canvas::kReferenceWidth, 0});

  auto* map = view->AddComponent<LevelMapView>();
  map->content = content;
  map->decor = decor;
  map->topInset = kTopBarHeight;
  map->faceOpen = Sprites::Find("btn_round_blue");
  map->faceFrontier = Sprites::Find("btn_round_orange");
  map->faceLocked = Sprites::Find("btn_round_grey");
  map->starOn = Sprites::Find("star_on");
  map->starOff = Sprites::Find("star_off");
  float size = map->buttonSize;
  map->buttonTemplate = [size](Node* parent, int level) {
    return BuildLevelButton(parent, level, size);
  };
  float mapHeight = map->firstLevelY + levelCount * map->levelSpacing;
  BuildDecor(decor, mapHeight * map->parallax + Canvas::kReferenceHeight);
  if (levelCount <= 0)
    MakeText("NoLevels", view, "No levels found", 64, {0, 0}, {900, 100}, Color(1, 1, 1, 0.7f));
  map->Build(levelCount);
  if (levelCount > 0) {
    Vec2 top = map->SlotPosition(levelCount);
    MakeText("ComingSoon", content, "More levels soon!", 48, {0, top.y + 170}, {700, 70},
             Color(1, 1, 1, 0.45f));
  }
  return map;
}

LevelMapManager* BuildLevelsScene() {
  Camera& cam = Camera::Main();
  cam.orthographicSize = 8;
  cam.position = {0, 0, -10};
  BuildAudioManager();
  if (!Zorvek::ZorvikHelper::Instance()) {
    Node* links = Node::Create("ZorvikHelper");
    auto* helper = links->AddComponent<Zorvek::ZorvikHelper>();
    helper->androidLikeUs = "https://www.facebook.com/zorvekgames";
    helper->androidDefaultMoreGames = "https://play.google.com/store/apps/developer?id=Zorvek";
  }
  BuildSharedPanels();
  BuildLevelMap(LevelMapView::CountLevels());
  TopBar bar = BuildTopBar();

  auto* manager = Node::Create("LevelMapManager")->AddComponent<LevelMapManager>();
  manager->txtPassTurns = bar.passTurns;
  manager->btAddPassTurns = bar.addPassTurns;
  manager->btLike = bar.like;
  manager->btRate = bar.rate;
  manager->btSound = bar.sound;
  return manager;
}

void RegisterLevelsScene() {
  Engine::Get().RegisterScene(kLevelsSceneName, [] { BuildLevelsScene(); });
}
