#include "platform/screen_overlay.h"

#include <algorithm>

namespace {
std::vector<ScreenOverlay*>& List() {
  static std::vector<ScreenOverlay*> list;
  return list;
}
}  // namespace

void ScreenOverlay::Add(ScreenOverlay* overlay) {
  if (overlay && std::find(List().begin(), List().end(), overlay) == List().end())
    List().push_back(overlay);
}

void ScreenOverlay::Remove(ScreenOverlay* overlay) {
  List().erase(std::remove(List().begin(), List().end(), overlay), List().end());
}

const std::vector<ScreenOverlay*>& ScreenOverlay::All() { return List(); }

bool ScreenOverlay::AnyModal() {
  for (ScreenOverlay* o : List())
    if (o->Modal()) return true;
  return false;
}
