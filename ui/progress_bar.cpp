/*
 * Turns score fractions into a bar fill and three star markers. Setup must come first: it scales
 * the thresholds by 0.9, empties the bar and places the markers, and SetProgress then compares the
 * equally scaled value with those thresholds. ResetProgress clears the fill and the stars but
 * keeps the thresholds.
 */
#include "ui/progress_bar.h"

#include <algorithm>

void ProgressBar::Setup(int64_t s1, int64_t s2, int64_t s3) {
  // Scores of 1000, 2000 and 4000 give the fractions 0.25, 0.5 and 1.
  auto q1 = static_cast<float>(static_cast<double>(s1) / static_cast<double>(s3));
  auto q2 = static_cast<float>(static_cast<double>(s2) / static_cast<double>(s3));
  Setup(q1, q2, 1.0f);
}

void ProgressBar::Setup(float s1, float s2, float s3) {
  star1 = 0.9f * s1;
  star2 = 0.9f * s2;
  star3 = 0.9f * s3;
  fillAllStars = false;
  starsCount = 0;
  if (!fillImage) return;
  fillImage->SetFillAmount(0);
  Node* fill = fillImage->node();
  fillWidth = fill->ui.size.x;
  // The pivot is at the centre, so going back half the width gives the left edge from which the
  // markers are measured.
  float left = fill->localPosition.x - 0.5f * fillWidth;
  float y = !stars.empty() && stars[0] ? stars[0]->localPosition.y : 0;
  const float fractions[] = {s1, s2, s3};
  for (size_t k = 0; k < stars.size() && k < 3; ++k)
    if (stars[k])
      stars[k]->localPosition = {left + std::max(0.0f, 0.9f * fillWidth * fractions[k]), y, 0};
  for (Node* star : stars)
    if (star)
      if (Node* lit = star->Child(0)) lit->SetActive(false);
}

void ProgressBar::SetProgress(float value) {
  if (!fillImage) return;
  if (fillImage->fillAmount < 1) {
    // With thresholds 0.3, 0.6 and 0.9, a value of 0.5 fills 0.45 and lights only the first star.
    float v = 0.9f * value;
    fillImage->SetFillAmount(v);
    if (fillAllStars) return;
    if (v >= star1) {
      EnableStar(0);
      starsCount = 1;
      if (v >= star2) {
        EnableStar(1);
        starsCount = 2;
        if (v >= star3) {
          EnableStar(2);
          fillAllStars = true;
          starsCount = 3;
        }
      }
    }
    return;
  }
  if (fillAllStars) return;
  fillImage->SetFillAmount(1);
  EnableStar(0);
  EnableStar(1);
  EnableStar(2);
  fillAllStars = true;
  starsCount = 3;
}

void ProgressBar::ResetProgress() {
  fillAllStars = false;
  starsCount = 0;
  if (fillImage) fillImage->SetFillAmount(0);
  for (Node* star : stars)
    if (star)
      if (Node* lit = star->Child(0)) lit->SetActive(false);
}

void ProgressBar::EnableStar(int index) {
  if (index < 0 || static_cast<size_t>(index) >= stars.size() || !stars[index]) return;
  if (Node* lit = stars[index]->Child(0)) lit->SetActive(true);
}
