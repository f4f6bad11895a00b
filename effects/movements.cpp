/*
 * Each animation is one scale tween that takes over the caller's callback and runs it on
 * completion; for a null node nothing starts and the callback is dropped without running.
 */
#include "effects/movements.h"

#include "platform/tween.h"

void Movements::PlayShowBlockEffect(Node* transform, Action action) {
  if (!transform) return;
  transform->localScale = {0.01f, 0.01f, 1};
  Tween::Scale(transform, {1, 1, 1}, 0.25f).SetEase(Ease::OutBack).OnComplete(std::move(action));
}

void Movements::PlayDestroyBlockEffect(Node* transform, Action action) {
  if (!transform) return;
  Tween::Scale(transform, {0.01f, 0.01f, 0.01f}, 0.2f)
      .SetEase(Ease::InBack)
      .OnComplete(std::move(action));
}

void Movements::PlayButtonClicked(Node* button, Action action) {
  if (!button) return;
  // Starting again from full size keeps quick repeated clicks from building on a half-finished
  // pulse.
  button->localScale = {1, 1, 1};
  Tween::Scale(button, {1.2f, 1.2f, 1.2f}, 0.08f).SetLoops(2).OnComplete(std::move(action));
}
