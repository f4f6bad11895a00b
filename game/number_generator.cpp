#include "game/number_generator.h"

#include <stdexcept>

#include "platform/system.h"

std::map<int, int> NumberGenerator::powerWeight;

namespace {
bool Drawable(int k, int weight, int power, int excludePower) {
  return k >= 1 && k <= power && k != excludePower && weight > 0;
}
}  // namespace
bool NumberGenerator::init = false;

void NumberGenerator::Init() {
  powerWeight.clear();
  static constexpr int weights[MaxPower] = {3, 3, 5, 5, 5, 4, 4, 4, 5, 2, 2, 3};
  for (int k = 1; k <= MaxPower; k++) powerWeight[k] = weights[k - 1];
  init = true;
}

int NumberGenerator::GeneratePower(int maxPowerIndex, int excludePower) {
  if (!init) Init();
  if (maxPowerIndex >= MaxPower) return MaxPower - 1;
  // The draw of CreatePowerList's list (each number repeated by its weight, ascending),
  // without building it: a spawn allocates nothing.
  int total = 0;
  for (const auto& [k, weight] : powerWeight)
    if (Drawable(k, weight, maxPowerIndex, excludePower)) total += weight;
  if (total == 0)
    throw std::out_of_range("no number to draw below " + std::to_string(maxPowerIndex + 1));
  int index = Random::Current().Range(0, total);
  for (const auto& [k, weight] : powerWeight) {
    if (!Drawable(k, weight, maxPowerIndex, excludePower)) continue;
    if (index < weight) return k;
    index -= weight;
  }
  return powerWeight.rbegin()->first;  // not reached: the weights add up to `total`
}

std::vector<int> NumberGenerator::CreatePowerList(int power, int excludePower) {
  if (!init) Init();
  std::vector<int> list;
  list.reserve(20);
  // The table is ordered by number, so the list comes out ascending.
  for (const auto& [k, weight] : powerWeight) {
    if (!Drawable(k, weight, power, excludePower)) continue;
    list.insert(list.end(), static_cast<size_t>(weight), k);
  }
  return list;
}
