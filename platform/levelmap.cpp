#include "platform/levelmap.h"

#include <cstdio>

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
}
