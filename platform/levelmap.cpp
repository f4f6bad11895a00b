#include "platform/levelmap.h"

#include <cstdio>
#include <map>

#include "platform/prefs.h"

std::string LevelMap::StarsKey(int level) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Level.%03d.StarsCount", level);
  return buf;
}

int LevelMap::GetStars(int level) {
  PrefStore* p = PrefStore::Current();
  return p ? p->GetInt(StarsKey(level), 0) : 0;
}

bool LevelMap::IsLocked(int level) {
  if (level < 2) return false;
  return GetStars(level - 1) <= 0;
}

void LevelMap::CompleteLevel(int level, int stars) {
  if (IsLocked(level) || stars < 1 || stars > 3) return;
  PrefStore* p = PrefStore::Current();
  if (!p) return;
  int stored = GetStars(level);
  if (stars > stored) p->SetInt(StarsKey(level), stars);
  if (LevelMap* map = Instance()) map->Refresh();
}

LevelMap::LevelEntry LevelMap::GetLevel(int number) { return {number, GetStars(number)}; }

namespace {
// Token handlers of the level-selected event, in subscription order.
std::map<int, std::function<void(int)>>& SelectedSubscribers() {
  static std::map<int, std::function<void(int)>> subs;
  return subs;
}
}  // namespace

int LevelMap::SubscribeLevelSelected(std::function<void(int)> handler) {
  static int next = 0;
  int token = ++next;
  SelectedSubscribers()[token] = std::move(handler);
  return token;
}

void LevelMap::UnsubscribeLevelSelected(int token) { SelectedSubscribers().erase(token); }

Event<int>& LevelMap::LevelSelected() {
  static Event<int> e;
  return e;
}

Event<int>& LevelMap::LevelReached() {
  static Event<int> e;
  return e;
}

void LevelMap::SelectLevel(int level) {
  if (!interactable || !clickEnabled || IsLocked(level)) return;
  LevelSelected().Invoke(level);
  // A handler may unsubscribe itself or others while the event runs.
  auto subs = SelectedSubscribers();
  for (auto& [token, fn] : subs)
    if (SelectedSubscribers().count(token) && fn) fn(level);
}
