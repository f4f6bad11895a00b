#include "game/play_view.h"

#include <algorithm>

#include "platform/ui.h"

PlayView FitPlayView(int c, const Camera& screen, float bottomBanner) {
  PlayView v;
  Rect safe = screen.SafeRect();
  // Canvas units to pixels, as the canvas itself scales.
  float s = std::min(safe.w / Canvas::kReferenceWidth, safe.h / Canvas::kReferenceHeight);
  // A board smaller than 5 by 5 is shown as a 5 by 5 one with cells missing: the formula
  // below would grow its cells and bring the waiting block down onto the banner.
  float c5 = static_cast<float>(std::max(c, 5) - 5);
  float referenceSize = c5 * 0.7f + 4.5f;
  // The same pixels per world unit as the reference canvas at this scale: the half-height
  // grows with the screen's height over the reference height.
  v.orthographicSize = referenceSize * (screen.pixelHeight / (Canvas::kReferenceHeight * s));
  float ppu = screen.pixelHeight / (2 * v.orthographicSize);
  // The world rises by the banner's height; then the camera moves by how far the safe
  // area's middle is off the screen's, so the board keeps to the safe area's middle.
  float lift = bottomBanner * s / ppu;
  v.camera = {(screen.pixelWidth / 2 - safe.cx) / ppu, -lift + (screen.pixelHeight / 2 - safe.cy) / ppu};
  // The spawn point follows the safe area's bottom edge: half the extra canvas height down.
  float extra = (safe.h / s - Canvas::kReferenceHeight) / 2;
  v.startPos = Vec2(0, -3.75f) + Vec2(0, c5 * (-0.3f));
  v.startPos.y -= extra * s / ppu;
  return v;
}
