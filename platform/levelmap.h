// The level-map component: the per-level star record kept in the preference store
// under "Level.{0:000}.StarsCount", the lock rule, completing a level, the map's
// interactable and click switches, and its level-selected and level-reached events.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

class LevelMap : public Component, public SingleInstance<LevelMap> {
 public:
  // "Level.007.StarsCount" for level 7; at least three digits.
  static std::string StarsKey(int level);
  static int GetStars(int level);
  // Level 1 (and anything below 2) is open; level n is locked while level n-1 has no star.
  static bool IsLocked(int level);
  // Stores max(stored, stars) for an open level and 1 <= stars <= 3; a live map refreshes.
  static void CompleteLevel(int level, int stars);

  // A level entry: its number and its stored stars (0 to 3).
  struct LevelEntry {
    int number = 0;
    int starsCount = 0;
  };
  static LevelEntry GetLevel(int number);

  // Whether the map reacts to dragging and taps, and whether taps on levels are taken.
  void SetInteractable(bool on) { interactable = on; }
  void SetClickEnabled(bool on) { clickEnabled = on; }
  bool interactable = true;
  bool clickEnabled = true;

  // Fired with the picked level's number (picks of locked levels are refused).
  static Event<int>& LevelSelected();
  static Event<int>& LevelReached();
  // A removable handler of the level-selected event: the returned token (never 0) takes it
  // off again. Token handlers run after those added with LevelSelected().Add.
  static int SubscribeLevelSelected(std::function<void(int)> handler);
  static void UnsubscribeLevelSelected(int token);
  // Reports a pick of `level` (used by the map's buttons).
  void SelectLevel(int level);

  // Called after a completion changed the record; the map redraws its buttons.
  virtual void Refresh() {}

 protected:
  void Awake() override { ClaimScene(this); }
};
