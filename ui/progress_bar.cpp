#include "ui/progress_bar.h"

#include <algorithm>

#include "effects/audio_manager.h"
#include "platform/tween.h"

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
  float left = fill->localPosition.x - 0.5f * fillWidth;
  float y = !stars.empty() && stars[0] ? stars[0]->localPosition.y : 0;
  const float fractions[] = {s1, s2, s3};
  for (size_t k = 0; k < stars.size() && k < 3; ++k)
    if (stars[k])
      stars[k]->localPosition = {left + std::max(0.0f, 0.9f * fillWidth * fractions[k]), y, 0};
  DimStars();
}

void ProgressBar::DimStars() {
  for (Node* star : stars)
    if (star)
      if (Node* lit = star->Child(0)) {
        Tween::CancelAll(lit);  // a pop under way ends here
        lit->localScale = {1, 1, 1};
        if (auto* image = lit->GetComponent<Image>()) image->color.a = 1;
        lit->SetActive(false);
      }
}

void ProgressBar::SetProgress(float value) {
  popped_ = 0;
  Fill(value);
  // One sound for the stars this score earned, however many.
  if (popped_ > 0)
    if (auto* audio = AudioManager::Instance()) audio->PlayStarEarned();
}

void ProgressBar::Fill(float value) {
  if (!fillImage) return;
  if (fillImage->fillAmount < 1) {
    float v = 0.9f * value;
    fillImage->SetFillAmount(v);
    if (fillAllStars) return;
    if (v >= star1) {
      LightStar(0);
      starsCount = 1;
      if (v >= star2) {
        LightStar(1);
        starsCount = 2;
        if (v >= star3) {
          LightStar(2);
          fillAllStars = true;
          starsCount = 3;
        }
      }
    }
    return;
  }
  if (fillAllStars) return;
  fillImage->SetFillAmount(1);
  LightStar(0);
  LightStar(1);
  LightStar(2);
  fillAllStars = true;
  starsCount = 3;
}

void ProgressBar::ResetProgress() {
  fillAllStars = false;
  starsCount = 0;
  if (fillImage) fillImage->SetFillAmount(0);
  DimStars();
}

void ProgressBar::EnableStar(int index) {
  popped_ = 0;
  LightStar(index);
  if (popped_ > 0)
    if (auto* audio = AudioManager::Instance()) audio->PlayStarEarned();
}

void ProgressBar::LightStar(int index) {
  if (index < 0 || static_cast<size_t>(index) >= stars.size() || !stars[index]) return;
  Node* lit = stars[index]->Child(0);
  if (!lit || lit->ActiveSelf()) return;  // a star already lit does not pop again
  lit->SetActive(true);
  // The star pops: it swells from nothing past its size and settles. Stars earned by one
  // score pop one after another, each unseen until its turn. Both halves run at a steady
  // pace, so that the window never holds a size in between (it would make a raster of it).
  float delay = kPopStagger * static_cast<float>(popped_++);
  lit->localScale = {0.01f, 0.01f, 1};
  auto* image = lit->GetComponent<Image>();
  if (image && delay > 0) image->color.a = 0;
  Tween::Scale(lit, {kPopScale, kPopScale, 1}, 0.16f)
      .SetDelay(delay)
      .SetEase(Ease::Linear)
      .OnStart([image] {
        if (image) image->color.a = 1;
      })
      .OnComplete([lit] { Tween::Scale(lit, {1, 1, 1}, 0.22f).SetEase(Ease::Linear); });
}
