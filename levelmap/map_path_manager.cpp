#include "levelmap/map_path_manager.h"

#include <string>

#include "platform/graphics.h"
#include "platform/log.h"
#include "ui/loading_win.h"

namespace {

// A copy of a drawn node: its name, placement, sprites and world texts, and those of its
// children. The copy is active whatever the template is.
Node* CopyNode(const Node* from, Node* parent) {
  Node* to = Node::Create(from->name, parent);
  to->localPosition = from->localPosition;
  to->localScale = from->localScale;
  for (size_t i = 0; i < from->ComponentCount(); ++i) {
    Component* c = from->ComponentAt(i);
    // Only sprite renderers and world texts are copied; a component of another type is left out of
    // the copy.
    if (auto* sr = dynamic_cast<SpriteRenderer*>(c)) {
      auto* copy = to->AddComponent<SpriteRenderer>();
      copy->sprite = sr->sprite;
      copy->color = sr->color;
      copy->sortingOrder = sr->sortingOrder;
    } else if (auto* wt = dynamic_cast<WorldText*>(c)) {
      auto* copy = to->AddComponent<WorldText>();
      copy->text = wt->text;
      copy->fontSize = wt->fontSize;
      copy->boxWidth = wt->boxWidth;
      copy->align = wt->align;
      copy->color = wt->color;
      copy->sortingOrder = wt->sortingOrder;
    }
  }
  for (size_t i = 0; i < from->ChildCount(); ++i) {
    Node* child = CopyNode(from->Child(i), to);
    // The recursive call returns an active node, so a child's own active flag is applied here;
    // only the topmost copy stays active regardless.
    child->SetActive(from->Child(i)->ActiveSelf());
  }
  return to;
}

}  // namespace

void MapPathManager::Start() {
  ShowLoading(true);
  if (infiniteMap) {
    if (LevelParent)
      levelNum = static_cast<int>(LevelParent->ChildCount()) + std::max(0, levelsToMake);
    else
      Log::Error("Set Level Parent");
    int perPage = static_cast<int>(LevelTemplate.size());
    if (perPage > 0) {
      numBackgrounds = addedNumBackground + levelNum / perPage + 1;
      if (levelNum % perPage != 0) ++numBackgrounds;
    } else {
      Log::Error("The level map has no level templates to place its levels by");
      numBackgrounds = addedNumBackground + 1;
    }
    if (!BackgroundsTemplate.empty() && BackgroundsTemplate[0])
      startPos = BackgroundsTemplate[0]->localPosition;
  }
  InitMapBackgrounds();
  Handle<MapPathManager> self(this);
  reachedToken_ = LevelMap::SubscribeLevelReached([self](int level) {
    if (MapPathManager* m = self.get()) m->OnMapLevelReached(LevelMap::Instance(), level);
  });
}

void MapPathManager::OnDestroy() {
  if (reachedToken_ != 0) LevelMap::UnsubscribeLevelReached(reachedToken_);
  reachedToken_ = 0;
  // The scene ended before the build did (the back key, or another scene loaded): the
  // window outlives the scene and would stay over the next one.
  if (loadingShown_) ShowLoading(false);
}

void MapPathManager::InitMapBackgrounds() {
  // The same condition lets the routine go past its early return. Were it looser, BeginLayout
  // could be called with no EndLayout to follow.
  bool runs = infiniteMap && !BackgroundsTemplate.empty() && BackgroundsTemplate[0];
  // The map shows nothing while its levels jump into place.
  if (LevelMap* map = LevelMap::Instance(); map && runs) map->BeginLayout();
  StartRoutine(_InitMapBackgrounds());
}

void MapPathManager::OnMapLevelReached(LevelMap* /*sender*/, int level) {
  Log::Info(std::to_string(level));
}

void MapPathManager::ShowLoading(bool show) {
  LoadingWin* win = winLoading.get();
  loadingShown_ = show && win;
  if (win) win->Show(show);
}

Routine MapPathManager::_InitMapBackgrounds() {
  co_await NextFrame();
  Node* first = BackgroundsTemplate.empty() ? nullptr : BackgroundsTemplate[0];
  if (!infiniteMap || !first) {
    // Nothing to build: the map lays itself out as it is, and the window does not stay up.
    Log::Warning("The level map's build is off or has no background page");
    ShowLoading(false);
    co_return;
  }
  building_ = true;
  float spriteHeight = 0;
  if (auto* sr = first->GetComponent<SpriteRenderer>())
    if (const SpriteDef* def = Sprites::Get(sr->sprite)) spriteHeight = def->height;
  stepHeight = spriteHeight / static_cast<float>(PixelPerUnit) * first->localScale.y;

  Handle<LevelMap> map(LevelMap::Instance());
  if (map) {
    float pages = static_cast<float>(numBackgrounds - 1);
    map->ScrollCamera().SetScrollBox(
        {deltaX, stepHeight * pages * 0.5f - deltaY - stepHeight * 0.5f - deltaHeight * 0.5f, 0},
        {Width, stepHeight * pages - deltaY - deltaHeight, 0});
  }
  Camera& cam = Camera::Main();
  if (cam.pixelWidth > 0) cam.orthographicSize = LevelMap::FitHalfHeight(cam, Width);
  if (map) map->fitWidth = Width;  // and kept so when the window changes shape

  // Behind the loading window the steps run back to back, a slice a frame; the bar counts
  // every step of the build.
  const int pages = std::max(0, numBackgrounds - 1);
  const int toMake = LevelParent ? std::max(0, levelsToMake) : 0;
  const int toPlace = LevelParent && !LevelTemplate.empty()
                          ? static_cast<int>(LevelParent->ChildCount()) + toMake
                          : 0;
  const float total = static_cast<float>(toMake + pages * kPageSteps + toPlace);
  int done = 0, slice = 0;
  auto progress = [&](int steps) {
    done += steps;
    slice += steps;
    if (LoadingWin* win = winLoading.get(); win && total > 0)
      win->UpdateLoadingStatus(static_cast<float>(done) * 100.0f / total);
  };
  // True when this frame's slice is spent: the routine then waits for the next frame.
  auto sliceSpent = [&] {
    if (slice < kSliceSteps) return false;
    slice = 0;
    return true;
  };

  for (int k = 0; k < toMake; ++k) {
    int n = static_cast<int>(LevelParent->ChildCount()) + 1;
    Node* button = Node::Create("Level" + std::to_string(n), LevelParent);
    // Hidden: the map shows the ones in view once they are placed.
    button->SetActive(false);
    if (dressNewLevel) dressNewLevel(button, n);
    progress(1);
    if (sliceSpent()) co_await NextFrame();
  }
  levelsToMake = 0;

  size_t templates = BackgroundsTemplate.size();
  for (int i = 0; i <= numBackgrounds - 2; ++i) {
    Node* from = BackgroundsTemplate[static_cast<size_t>(i) % templates];
    Node* page = nullptr;
    if (from && LevelMapParent) {
      page = CopyNode(from, LevelMapParent);
      page->localPosition = {startPos.x, startPos.y + stepHeight * static_cast<float>(i), 0};
    }
    // Pages stay hidden behind the loading window until the map shows what is in view (a
    // window prepares every look from the templates, a band of rows a frame, meanwhile).
    if (page && map && map->LayoutPending()) page->SetActive(false);
    progress(kPageSteps);
    if (!loadingShown_ || sliceSpent()) co_await NextFrame();
  }

  if (toPlace > 0) {
    int count = static_cast<int>(LevelParent->ChildCount());
    int step = count / 100 + 2;
    size_t perPage = LevelTemplate.size();
    for (int k = 0; k < count; ++k) {
      Node* child = LevelParent->Child(static_cast<size_t>(k));
      if (!child) break;
      Node* t = LevelTemplate[static_cast<size_t>(k) % perPage];
      Vec3 at = t ? t->localPosition : Vec3{};
      child->localPosition = {
          at.x, at.y + stepHeight * static_cast<float>(k / static_cast<int>(perPage)), 0};
      int n = k + 1;
      if (coinStep > 0 && n % coinStep == 0 && n >= startCoinLevel && LevelMap::IsLocked(n + 1) &&
          coinTemplate && LevelMapParent) {
        if (Node* coin = coinTemplate(LevelMapParent)) {
          coin->localPosition = child->localPosition + coinPositionDelta;
          if (LevelMap* m = map.get(); m && m->LayoutPending()) coin->SetActive(false);
        }
      }
      progress(1);
      if (loadingShown_ ? sliceSpent() : n % step == 0) co_await NextFrame();
    }
  }

  for (Node* t : BackgroundsTemplate)
    if (t) Destroy(t);
  ShowLoading(false);
  building_ = false;
  if (LevelMap* m = map.get()) m->EndLayout();
}
