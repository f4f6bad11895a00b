// Button handlers that forward to the store links (nothing happens without them).
#pragma once
#include "platform/engine.h"

namespace Zorvek {

class ZorvikMenu : public Component {
 public:
  void btRate_clicked();
  void btLike_clicked();
  void btMoreGames_clicked();
};

}  // namespace Zorvek
