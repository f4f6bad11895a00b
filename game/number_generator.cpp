#include "game/number_generator.h"

#include <stdexcept>

#include "platform/system.h"

std::map<int, int> NumberGenerator::powerWeight;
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
  std::vector<int> list = CreatePowerList(maxPowerIndex, excludePower);
  if (list.empty())
    throw std::out_of_range("no number to draw below " + std::to_string(maxPowerIndex + 1));
  int index = Random::Current().Range(0, static_cast<int>(list.size()));
  return list.at(static_cast<size_t>(index));
}

std::vector<int> NumberGenerator::CreatePowerList(int power, int excludePower) {
  if (!init) Init();
  std::vector<int> list;
  list.reserve(20);
  // The table is ordered by number, so the list comes out ascending.
  for (const auto& [k, weight] : powerWeight) {
    if (k < 1 || k > power || k == excludePower || weight <= 0) continue;
    list.insert(list.end(), static_cast<size_t>(weight), k);
  }
  return list;
}
