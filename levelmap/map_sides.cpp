/*
 * Colours the strips of screen left and right of the map pages, one flat band per row. Awake makes
 * the bands once under a hidden holder; each Update projects the page edges through the camera,
 * shows or hides the holder and, while it is wanted, recolours and resizes the bands. The layout
 * comes from MapPathManager, so nothing shows until the page height there is above zero.
 */
#include "levelmap/map_sides.h"

#include <algorithm>
#include <cmath>

#include "levelmap/map_path_manager.h"
#include "platform/graphics.h"

void MapSides::Awake() {
  bands_.clear();
  holder_ = Node::Create("Bands", node());
  holder_->SetActive(false);
  // Index k is a row's left band and k + kBands its right one; Update relies on this order.
  for (int k = 0; k < 2 * kBands; ++k) {
    Node* n = Node::Create(k < kBands ? "Left" : "Right", holder_);
    auto* image = n->AddComponent<Image>();
    image->raycastTarget = false;
    bands_.push_back(image);
  }
}

double MapSides::UpdateDueIn() const { return kNotDue; }

void MapSides::Place(Image* band, float left, float bottom, float right, float top) const {
  // Screen pixels to the canvas's units, from the middle of the safe area.
  Rect canvas = Canvas::ScreenRect();
  float s = Canvas::ScaleFactor();
  Node* n = band->node();
  n->ui.size = {(right - left) / s, (top - bottom) / s};
  n->localPosition = {((left + right) / 2 - canvas.cx) / s, ((bottom + top) / 2 - canvas.cy) / s,
                      0};
}

void MapSides::Update() {
  const Camera& cam = Camera::Main();
  MapPathManager* path = MapPathManager::Instance();
  float ppu = cam.PixelsPerUnit();
  bool wanted = false;
  float pageLeft = 0, pageRight = 0;
  if (path && path->stepHeight > 0 && groundAt && ppu > 0) {
    float cx = path->startPos.x;
    if (Node* parent = path->LevelMapParent) cx += parent->WorldPosition().x;
    pageLeft = cam.WorldToScreenPoint({cx - path->Width / 2, 0, 0}).x;
    pageRight = cam.WorldToScreenPoint({cx + path->Width / 2, 0, 0}).x;
    // A pixel of overlap either side, so no seam of the clear colour shows.
    wanted = pageLeft > 1 || pageRight < cam.pixelWidth - 1;
  }
  if (wanted != showing_) {
    showing_ = wanted;
    holder_->SetActive(wanted);
  }
  if (!wanted) return;
  // startPos is taken as the centre of the lowest page, so that page's bottom lies half a page
  // below it.
  float pageBottom = path->startPos.y - path->stepHeight / 2;
  if (Node* parent = path->LevelMapParent) pageBottom += parent->WorldPosition().y;
  int pages = std::max(0, path->numBackgrounds - 1);
  // Whole pixels, so that neighbouring bands meet without a blended seam.
  pageLeft = std::ceil(pageLeft);
  pageRight = std::floor(pageRight);
  float rowH = cam.pixelHeight / kBands;
  for (int k = 0; k < kBands; ++k) {
    float bottom = std::floor(rowH * static_cast<float>(k));
    // The last row ends exactly at the screen's height, whatever the rounding. At 1000 pixels a
    // row is 15.625 high: band 0 covers 0 to 15 and band 1 covers 15 to 31.
    float top = k + 1 == kBands ? cam.pixelHeight : std::floor(rowH * static_cast<float>(k + 1));
    float wy = cam.ScreenToWorldPoint({0, (bottom + top) / 2, 0}).y;
    float at = (wy - pageBottom) / path->stepHeight;
    // Rounding down keeps rows under the first page negative: -0.5 gives page -1 and the `beyond`
    // colour, where a bare cast would give page 0. A value of 2.25 means page 2, a quarter of the
    // way up.
    int page = static_cast<int>(std::floor(at));
    Color c = page >= 0 && page < pages ? groundAt(page, at - static_cast<float>(page)) : beyond;
    bands_[static_cast<size_t>(k)]->color = c;
    bands_[static_cast<size_t>(k + kBands)]->color = c;
    Place(bands_[static_cast<size_t>(k)], 0, bottom, pageLeft + 1, top);
    Place(bands_[static_cast<size_t>(k + kBands)], pageRight - 1, bottom, cam.pixelWidth, top);
  }
}
