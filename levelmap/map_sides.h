// The level map beside its pages: on a screen wider than the pages (a tablet, a landscape
// window) the ground of the page beside each row of the screen runs on to the screen's edges,
// blending from page to page as the pages themselves do, so the map fills the screen without
// copies of its artwork. Plain bands of colour under the map's bars: they cost no raster.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class MapSides : public Component {
 public:
  // Bands a side (screen rows of one colour each).
  static constexpr int kBands = 64;
  // The ground colour of page `page` (0 the lowest) at `t` of its height from its bottom.
  std::function<Color(int page, float t)> groundAt;
  // The colour beyond the first and last pages.
  Color beyond = Color::Hex(0x5fb65a);

  // The bands, for tests: the left side's first, from the bottom of the screen up.
  const std::vector<Image*>& Bands() const { return bands_; }
  bool Showing() const { return showing_; }

 protected:
  void Awake() override;
  // After the map has moved its camera this frame (the node comes after the map's); a still
  // map asks for no frames of its own.
  void Update() override;
  double UpdateDueIn() const override;

 private:
  void Place(Image* band, float left, float bottom, float right, float top) const;
  Node* holder_ = nullptr;
  std::vector<Image*> bands_;
  bool showing_ = false;
};
