// Short scale animations that give blocks, cells and buttons their feel: a pop into
// view, a shrink away, and a button pulse. Each starts one tween on the node's scale.
#pragma once
#include <functional>

#include "platform/node.h"

class Movements {
 public:
  using Action = std::function<void()>;
  static void PlayShowBlockEffect(Node* transform, Action action);
  static void PlayDestroyBlockEffect(Node* transform, Action action);
  static void PlayButtonClicked(Node* button, Action action);
};
