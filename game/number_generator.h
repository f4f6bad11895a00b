// Draws the number of each new block, and the replacement number of a swapped block, from a
// fixed weight table; also holds the top number and the merge threshold of the rules.
#pragma once
#include <map>
#include <vector>

class NumberGenerator {
 public:
  static std::map<int, int> powerWeight;
  static bool init;
  // The top number: a block that reaches it blasts its neighbours.
  static constexpr int MaxPower = 12;
  // How many same-numbered neighbours a placed block needs to merge.
  static constexpr int NumberForMerge = 1;

  // Fills the weight table (again).
  static void Init();
  // A number from 1 to maxPowerIndex other than excludePower, weighted; MaxPower - 1 when
  // maxPowerIndex >= MaxPower. Throws std::out_of_range when no number is left to draw.
  static int GeneratePower(int maxPowerIndex, int excludePower);
  // Every candidate k from 1 to power (k != excludePower), repeated by its weight, ascending.
  static std::vector<int> CreatePowerList(int power, int excludePower);
};
