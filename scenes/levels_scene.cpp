/*
 * Builds the level map scene from the numbered level files. The highest number found decides how
 * many buttons the map gets, so a gap keeps its number instead of shifting the levels after it.
 * BuildLevelMap makes hidden templates and hands them to a path builder and a map component that
 * share the same parent nodes. DressLevel, CheckLevelFile and BuildCoinMarker go in as callbacks
 * and are not run directly here. BuildLevelsScene joins the parts and gives the top bar's controls
 * to the controller.
 */
#include "scenes/levels_scene.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "board/level.h"
#include "content/map_art.h"
#include "levelmap/level_map_manager.h"
#include "levelmap/map_levels_helper.h"
#include "levelmap/map_path_manager.h"
#include "levelmap/map_sides.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/levelmap.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "scenes/game_objects.h"
#include "scenes/launcher_scene.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_menu.h"
#include "scenes/ui_panels.h"
#include "shell/zorvik_helper.h"
#include "ui/audio_button.h"
#include "ui/button_x.h"
#include "ui/loading_win.h"

using namespace ui_kit;

namespace {

constexpr Color kBar = Color::Hex(0x151b27);
constexpr Color kBarEdge = Color::Hex(0x2e3850);
// The bar's centre sits at minus half of this, -115, so its upper side meets the top anchor, and
// the edge line is drawn at -230, along its lower side.
constexpr float kTopBarHeight = 230;

// The look of a level button, in world units around the level's centre.
constexpr float kFaceScale = 0.64f;  // the 160-pixel round face: about one unit across
constexpr float kStarScale = 0.27f;
// Higher orders draw over lower ones. Some parts also take the next value up: the coin's icon and
// text use 7, the damaged mark's "!" 16 and the hint's text 41, so a new layer should keep off
// those too.
constexpr int kOrderPage = -100, kOrderCoin = 6, kOrderDot = 2, kOrderGlow = 8, kOrderFace = 10,
              kOrderStar = 12, kOrderNumber = 14, kOrderLock = 15, kOrderWalker = 30,
              kOrderHint = 40;

Node* MakeSpriteNode(const std::string& name, Node* parent, const std::string& sprite, Vec3 pos,
                     float scale, int order, Color color = Color::White()) {
  Node* n = Node::Create(name, parent);
  n->localPosition = pos;
  n->localScale = {scale, scale, 1};
  auto* sr = n->AddComponent<SpriteRenderer>();
  sr->sprite = Sprites::Find(sprite);
  sr->sortingOrder = order;
  sr->color = color;
  return n;
}

WorldText* MakeWorldText(const std::string& name, Node* parent, const std::string& text, Vec3 pos,
                         float size, int order, Color color = Color::White()) {
  Node* n = Node::Create(name, parent);
  n->localPosition = pos;
  auto* t = n->AddComponent<WorldText>();
  t->text = text;
  t->fontSize = size;
  t->sortingOrder = order;
  t->color = color;
  return t;
}

// Makes one level's look under `level` and returns pointers to the parts that change with its
// state. The face, number, lock and damaged mark hang under "Button", while the dots, glow and
// stars hang under the level itself, so moving or hiding the button leaves those alone. The three
// dots are all made at the level's centre; nothing here spreads them along the path.
LevelButtonParts DressLevel(Node* level, int number) {
  LevelButtonParts p;
  for (int k = 0; k < 3; ++k)
    p.pathDots.push_back(
        MakeSpriteNode("Dot" + std::to_string(k + 1), level, "map_dot", {}, 0.55f, kOrderDot)
            ->GetComponent<SpriteRenderer>());
  p.frontierMark = MakeSpriteNode("Glow", level, "map_glow", {}, 0.66f, kOrderGlow);
  p.button = Node::Create("Button", level);
  p.face = MakeSpriteNode("Face", p.button, "btn_round_blue", {}, kFaceScale, kOrderFace)
               ->GetComponent<SpriteRenderer>();
  p.number = MakeWorldText("Number", p.button, std::to_string(number), {0, 0.04f, 0},
                           number >= 1000 ? 0.3f : 0.4f, kOrderNumber);
  // The face is 160 pixels at scale 0.64, about 1.02 units, so a 0.78 box keeps the number inside
  // its rim. That is also why the text drops from 0.4 to 0.3 at four digits: 999 is drawn large,
  // 1000 small.
  p.number->boxWidth = 0.78f;
  p.lockMark = MakeSpriteNode("Lock", p.button, "lock", {0.3f, -0.3f, 0}, 0.78f, kOrderLock);
  // A level that can't be played: a red badge with an exclamation mark where the lock sits.
  p.damagedMark = Node::Create("Damaged", p.button);
  p.damagedMark->localPosition = {0.3f, -0.3f, 0};
  MakeSpriteNode("Badge", p.damagedMark, "btn_round_red", {}, 0.3f, kOrderLock);
  MakeWorldText("Mark", p.damagedMark, "!", {0, 0.02f, 0}, 0.36f, kOrderLock + 1);
  // The badge shares its place and draw order with the lock, so it starts hidden and the two
  // should not be shown together.
  p.damagedMark->SetActive(false);
  p.starRow = Node::Create("Stars", level);
  p.starRow->localPosition = {0, 0.56f, 0};
  // The middle star is 0.1 higher than its neighbours and 12 percent larger (0.27 * 1.12 is about
  // 0.30), which gives the row its arch.
  const Vec3 places[3] = {{-0.33f, -0.04f, 0}, {0, 0.06f, 0}, {0.33f, -0.04f, 0}};
  for (int k = 0; k < 3; ++k)
    p.stars[k] = MakeSpriteNode("Star" + std::to_string(k + 1), p.starRow, "star_off", places[k],
                                k == 1 ? kStarScale * 1.12f : kStarScale, kOrderStar)
                     ->GetComponent<SpriteRenderer>();
  return p;
}

// The coin marker beside a level whose first completion pays the pass-turn bonus.
Node* BuildCoinMarker(Node* parent) {
  // The children's places and sizes are in the plate's own scale: the icon's 0.75 comes out at
  // about 0.41 on the map (0.75 * 0.55). The "+3" is fixed text, so it has to be kept in step by
  // hand with the bonus that is paid.
  Node* marker = MakeSpriteNode("Coin", parent, "map_coin_plate", {}, 0.55f, kOrderCoin);
  MakeSpriteNode("Icon", marker, "coin", {-0.38f, 0.02f, 0}, 0.75f, kOrderCoin + 1);
  MakeWorldText("Bonus", marker, "+3", {0.22f, 0.02f, 0}, 0.42f, kOrderCoin + 1,
                Color::Hex(0xffe27a));
  return marker;
}

LoadingWin* MakeLoadingWin() {
  Node* canvas = MakeCanvas("LoadingWin", 50);
  auto* group = canvas->AddComponent<CanvasGroup>();
  group->alpha = 1;
  // Far larger than the screen and set to take touches, as the top bar is, so the half-built map
  // under the window can't be dragged or tapped.
  Image* panel = MakeImage("Panel", canvas, "", {0, 0}, {4000, 4000}, Color::Hex(0x1d2433), true);
  Backdrop(panel->node());
  MakeImage("Glow", canvas, "map_glow", {0, 260}, {900, 900}, Color(1, 1, 1, 0.35f));
  MakeImage("Logo", canvas, "splash", {0, 260}, {560, 560});
  MakeText("Title", canvas, "Building the map", 64, {0, -160}, {900, 90}, Color::White());
  MakeImage("BarBack", canvas, "bar_back", {0, -300}, {760, 64});
  Image* fill = MakeImage("BarFill", canvas, "bar_fill", {0, -300}, {760, 64});
  Text* percent =
      MakeText("Percent", canvas, "0 %", 54, {0, -400}, {400, 80}, Color(1, 1, 1, 0.85f));
  auto* win = canvas->AddComponent<LoadingWin>();
  win->Panel = panel;
  win->imgPrecent = fill;
  win->txtPercent = percent;
  return win;
}

// BuildTopBar fills this by position, and three neighbouring fields have the same type: swapping
// add, rate and like in its return list would still compile and wire the wrong buttons.
struct TopBar {
  Text* passTurns;
  ButtonX* addPassTurns;
  ButtonX* rate;
  ButtonX* like;
  AudioButton* sound;
};

TopBar BuildTopBar() {
  Node* canvas = MakeCanvas("TopBar", 1);
  // Across the whole screen and up under the top inset; it takes the touches meant for the
  // map under it.
  Backdrop(MakeImage("Bar", canvas, "", {0, -kTopBarHeight / 2}, {4000, kTopBarHeight}, kBar,
                     true, kTop)
               ->node(),
           false);
  Backdrop(
      MakeImage("Edge", canvas, "", {0, -kTopBarHeight}, {4000, 6}, kBarEdge, false, kTop)->node(),
      false);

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

LoadingWin* BuildLoadingWin() { return MakeLoadingWin(); }

namespace {

// The level number a file name stands for ("12"), or 0 for any other name ("012", "5.tmp").
// Numbers above the map's last level give -1.
int LevelNumberOf(const std::string& name) {
  // A leading zero is refused because LevelFileName never writes one: "012" would otherwise count
  // as level 12 while the loader asks for "Levels/12".
  if (name.empty() || name[0] == '0') return 0;
  int64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    // Held at one above the last level, so a name with any number of digits can't overflow:
    // "9999999" stops at 100001 and gives -1. The loop still reads to the end, so "9999999x" gives
    // 0.
    n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{kMaxMapLevel} + 1);
  }
  return n <= kMaxMapLevel ? static_cast<int>(n) : -1;
}

std::string LevelFileName(int n) { return "Levels/" + std::to_string(n); }

}  // namespace

LevelFiles FindLevelFiles() {
  LevelFiles files;
  ResourceStore* store = ResourceStore::Current();
  if (!store) return files;
  std::vector<std::string> names = store->List("Levels");
  // An empty list can also mean an empty folder; the probing below then stops at once with a count
  // of 0. On this path `missing` stays empty, since the search ends at the first gap and levels
  // after it are not found.
  if (names.empty()) {
    // A store that can't list its folder: level by level, up to the first one missing.
    while (files.count < kMaxMapLevel && store->Has(LevelFileName(files.count + 1)))
      ++files.count;
    return files;
  }
  // Indexed by level number, with slot 0 unused. It grows to the highest number seen, so its size
  // ends as files.count + 1 and the gap search below stays in range whatever order the names come
  // in.
  std::vector<bool> present(1, false);
  std::string beyond;
  for (const std::string& name : names) {
    int n = LevelNumberOf(name);
    // Only the first such name is kept, as the example in a single warning, however many files lie
    // beyond the map.
    if (n < 0 && beyond.empty()) beyond = name;
    if (n <= 0) continue;
    if (static_cast<size_t>(n) >= present.size()) present.resize(static_cast<size_t>(n) + 1);
    present[static_cast<size_t>(n)] = true;
    files.count = std::max(files.count, n);
  }
  if (!beyond.empty())
    Log::Warning("Level files numbered above " + std::to_string(kMaxMapLevel) +
                 " are not on the map (Levels/" + beyond + ")");
  // Each gap, once, however long.
  for (int n = 1; n <= files.count; ++n) {
    if (present[static_cast<size_t>(n)]) continue;
    // Stretches the gap to its last missing number. With files 1, 2 and 5, n is 3 and last becomes
    // 4, which gives one warning for levels 3 to 4 and both numbers in `missing`. The run always
    // ends before files.count, because that level has a file.
    int last = n;
    while (last + 1 <= files.count && !present[static_cast<size_t>(last + 1)]) ++last;
    for (int k = n; k <= last; ++k) files.missing.push_back(k);
    if (last == n)
      Log::Warning("Level " + std::to_string(n) + " is missing (no file " + LevelFileName(n) +
                   "): the map shows it as missing, and it can't be played");
    else
      Log::Warning("Levels " + std::to_string(n) + " to " + std::to_string(last) +
                   " are missing (no files " + LevelFileName(n) + " to " + LevelFileName(last) +
                   "): the map shows them as missing, and they can't be played");
    // The loop's own step then moves on to last + 1, which is known to be present, so no gap is
    // reported twice.
    n = last;
  }
  return files;
}

int CountLevelFiles() { return FindLevelFiles().count; }

// Loads and parses the whole level to reach its verdict. The map gets it as a callback, so a
// damaged file is not noticed when the files are counted, which goes by names alone. With no store
// at all the level counts as missing.
std::string CheckLevelFile(int number) {
  ResourceStore* store = ResourceStore::Current();
  std::optional<std::string> text =
      store ? store->LoadText(LevelFileName(number)) : std::optional<std::string>();
  // A missing file was told of when the map was built.
  if (!text) return "Level " + std::to_string(number) + " is missing";
  // The reader's own logging is off because the warning below reports the failure together with
  // the level's number and file name.
  if (Level::FromText(number, *text, /*logErrors=*/false).OK) return "";
  Log::Warning("Level " + std::to_string(number) + " is damaged (" + LevelFileName(number) +
               ": " + Level::InvalidFileMessage + "): the map shows it as damaged, and it " +
               "can't be played");
  return "Level " + std::to_string(number) + " is damaged";
}

MapLevelsHelper* BuildLevelMap(int levelCount, LoadingWin* loading) {
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.background = Color::Hex(0x5fb65a);
  // The width of a page across the screen from the first frame (the builder fits it again
  // when it starts): the window prepares the scene's sprites at the sizes this camera draws
  // them, and a page prepared at another scale would be made a second time when the map shows.
  if (cam.pixelWidth > 0) cam.orthographicSize = LevelMap::FitHalfHeight(cam, MapArt::kPageWidth);
  Node* root = Node::Create("LevelMap");
  Node* mapParent = Node::Create("MapParent", root);
  Node* templates = Node::Create("Templates", root);
  Node* levels = Node::Create("Levels", root);

  std::vector<Node*> spots, pages;
  // One hidden node for each place on a page. Only its position matters: the builder receives the
  // list as LevelTemplate, in the order of MapArt's spots.
  for (int k = 0; k < MapArt::kLevelsPerPage; ++k) {
    Node* spot = Node::Create("Spot" + std::to_string(k), templates);
    Vec2 at = MapArt::LevelSpot(k);
    spot->localPosition = {at.x, at.y, 0};
    spot->SetActive(false);
    spots.push_back(spot);
  }
  // The sprite name is made from the index, so each theme below kPageThemes needs its own
  // "map_page_N" sprite.
  for (int k = 0; k < MapArt::kPageThemes; ++k) {
    Node* page = MakeSpriteNode("Page" + std::to_string(k), templates,
                                "map_page_" + std::to_string(k), {}, 1, kOrderPage);
    page->SetActive(false);
    pages.push_back(page);
  }

  Node* walker = MakeSpriteNode("Walker", root, "map_walker", {}, 0.5f, kOrderWalker);
  walker->SetActive(false);
  Node* hint = MakeSpriteNode("LockedHint", root, "map_hint", {}, 0.7f, kOrderHint);
  // The bubble (520 x 130 pixels, the text box in its upper 108) and its pointer below.
  WorldText* hintText =
      MakeWorldText("Text", hint, "", {0, 0.11f, 0}, 0.4f, kOrderHint + 1, Color::White());
  // The bubble is 5.2 units wide at 100 pixels a unit, so 4.6 leaves 0.3 free on each side. The
  // text's height of 0.11 is the middle of the upper 108 pixels, which run from 65 above the
  // centre to 43 below it.
  hintText->boxWidth = 4.6f;
  Node* tail = MakeSpriteNode("Tail", hint, "map_hint_tail", {0, -0.55f, 0}, 1, kOrderHint);
  hint->SetActive(false);

  auto* map = root->AddComponent<MapLevelsHelper>();
  // The map component and the builder must be given the same nodes: `levels` here and as
  // LevelParent below, `mapParent` in cullParents and as LevelMapParent. Otherwise one would work
  // on a branch that the other never fills.
  map->levelParent = levels;
  map->cullParents = {mapParent};
  map->dressLevel = DressLevel;
  map->faceOpen = Sprites::Find("btn_round_blue");
  map->faceFrontier = Sprites::Find("btn_round_orange");
  map->faceLocked = Sprites::Find("btn_round_grey");
  // The same grey face as a locked level; the red badge made in DressLevel is what tells the two
  // apart.
  map->faceDamaged = Sprites::Find("btn_round_grey");
  map->checkLevel = CheckLevelFile;
  map->starOn = Sprites::Find("star_on");
  map->starOff = Sprites::Find("star_off");
  map->pathLocked = Color(1, 1, 1, 0.5f);
  map->character = walker;
  map->characterOffset = {-0.84f, 0.3f, 0};  // beside the level, clear of its neighbours
  map->lockedHint = hint;
  map->lockedHintText = hintText;
  map->lockedHintTail = tail;
  // Half of the bubble's drawn width plus a small margin: 5.2 units at the hint's scale of 0.7 is
  // 3.64, half of that is 1.82, and 0.08 more gives 1.90. Changing the hint's sprite or scale
  // means changing this as well.
  map->lockedHintHalfWidth = 5.2f * 0.7f / 2 + 0.08f;
  map->backScene = kMenuSceneName;

  auto* builder = Node::Create("MapPathManager")->AddComponent<MapPathManager>();
  builder->LevelTemplate = spots;
  builder->BackgroundsTemplate = pages;
  builder->LevelParent = levels;
  // The buttons are made by the build, behind the loading window, a slice a frame.
  builder->levelsToMake = std::max(0, levelCount);
  // A new button gets only its number here. Its sprites come from DressLevel, which is handed to
  // the map component instead.
  builder->dressNewLevel = [](Node* button, int number) {
    button->AddComponent<MapLevel>()->number = number;
  };
  builder->LevelMapParent = mapParent;
  builder->coinTemplate = BuildCoinMarker;
  // Start and step are taken from DataUtils and not repeated as numbers, so a change there moves
  // the markers as well.
  builder->startCoinLevel = DataUtils::StartCoinLevel;
  builder->coinStep = DataUtils::CoinLevelStep;
  builder->coinPositionDelta = {0.98f, -0.05f, 0};  // beside the level, off the trail
  builder->Width = MapArt::kPageWidth;
  builder->infiniteMap = true;
  builder->PixelPerUnit = 100;
  builder->addedNumBackground = 1;  // a page of scenery above the last level
  builder->winLoading = loading;

  // Beside the pages on a wide screen, their ground runs on to the edges.
  auto* sides = MakeCanvas("MapSides", 0)->AddComponent<MapSides>();
  sides->groundAt = [](int page, float t) { return MapArt::GroundAt(page, t); };
  // The same colour as the camera's background, which is set at the top of this function, so no
  // seam shows where the sides end.
  sides->beyond = cam.background;
  return map;
}

// Store links and the loading window outlive a scene, so each is built only when none is alive:
// links are missing when this scene opens without the launcher before it, and the window is reused
// on a return to the map. The window comes before the map because the builder is handed it.
LevelMapManager* BuildLevelsScene() {
  BuildAudioManager();
  if (!Zorvek::ZorvikHelper::Instance()) BuildStoreLinks();
  BuildSharedPanels();
  LoadingWin* loading = LoadingWin::Instance() ? LoadingWin::Instance() : BuildLoadingWin();
  int levelCount = CountLevelFiles();
  BuildLevelMap(levelCount, loading);
  TopBar bar = BuildTopBar();
  // The map and top bar are built even with no levels, so the scene still has its buttons; this
  // only adds a notice over them.
  if (levelCount <= 0) {
    Log::Warning("No level files found: the level map is empty");
    Node* canvas = MakeCanvas("NoLevels", 2);
    MakeText("NoLevels", canvas, "No levels found", 64, {0, 0}, {900, 100}, Color::White());
  }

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
