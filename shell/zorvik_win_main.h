// The launcher: shows the maker's splash for three seconds, fades it, then loads the scene
// it is configured with.
#pragma once
#include <string>

#include "platform/engine.h"

namespace Zorvek {

class ZorvikWinMain : public Component {
 public:
  std::string loadSceneName;
  static constexpr float kSplashTime = 3.0f;

 protected:
  void Start() override;
};

}  // namespace Zorvek
