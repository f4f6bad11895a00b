// The star bar of the game scene: fills with the score towards the level's three-star score
// and lights three star markers as the star thresholds are passed. The three-star score sits
// at 90 % of the bar; only scores above it reach the last tenth.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class ProgressBar : public Component, public SingleInstance<ProgressBar> {
 public:
  Image* fillImage = nullptr;  // horizontal fill, pivot at its centre
  std::vector<Node*> stars;    // siblings of the fill image; child 0 of each is its lit image
  float star1 = 0, star2 = 0, star3 = 0;
  bool fillAllStars = false;
  int starsCount = 0;
  float deltaX = 0;
  float fillWidth = 0;

  // With the level's three star scores (the third must be positive).
  void Setup(int64_t star1, int64_t star2, int64_t star3);
  // With fractions of the three-star score.
  void Setup(float s1, float s2, float s3);
  // `value`: the score divided by the three-star score.
  void SetProgress(float value);
  // Empties the bar and dims every star, keeping the star positions (a restarted play).
  void ResetProgress();
  int StarsCount() const { return starsCount; }
  // Lights a star; one not lit before pops, with the star sound.
  void EnableStar(int index);

  // How far a star earned swells before it settles, and the pause between the pops of stars
  // earned by one score.
  static constexpr float kPopScale = 1.6f;
  static constexpr float kPopStagger = 0.12f;

 protected:
  void Awake() override { ClaimScene(this); }
  void Start() override { Setup(1.0f / 3.0f, 2.0f / 3.0f, 1.0f); }

 private:
  void Fill(float value);
  // Lights star `index` and pops it when it was not lit; counts the pops in popped_.
  void LightStar(int index);
  void DimStars();
  int popped_ = 0;
};
