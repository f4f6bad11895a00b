/*
 * Checks how NumberGenerator draws a number: a weight table is expanded into a candidate list, and
 * one entry of that list is picked with the current random source. The fixture installs a seeded
 * source for each test and removes it afterwards. The table and its init flag are static and
 * outlive a test, so a test of the first fill has to reset both. The tests go from the table to
 * the list, then to the range, shares and repeatability of the draws.
 */
#include "game/number_generator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/system.h"

namespace {

class NumberGeneratorTest : public testing::Test {
 protected:
  void SetUp() override { Random::SetCurrent(&random); }
  void TearDown() override { Random::SetCurrent(nullptr); }

  // Counts how often each number comes up; a number never drawn has no entry, so the map's size is
  // the count of distinct results.
  std::map<int, int> Draw(int bound, int exclude, int times) {
    std::map<int, int> counts;
    for (int i = 0; i < times; i++) counts[NumberGenerator::GeneratePower(bound, exclude)]++;
    return counts;
  }

  // The fixed seed gives each test the same draws on every run, so the statistical checks cannot
  // fail by chance now and then.
  Random random{20240601};
};

TEST_F(NumberGeneratorTest, Constants) {
  EXPECT_EQ(NumberGenerator::MaxPower, 12);
  EXPECT_EQ(NumberGenerator::NumberForMerge, 1);
}

TEST_F(NumberGeneratorTest, WeightTable) {
  NumberGenerator::Init();
  const std::map<int, int> want = {{1, 3}, {2, 3}, {3, 5}, {4, 5},  {5, 5},  {6, 4},
                                   {7, 4}, {8, 4}, {9, 5}, {10, 2}, {11, 2}, {12, 3}};
  EXPECT_EQ(NumberGenerator::powerWeight, want);
  EXPECT_TRUE(NumberGenerator::init);
  // A second Init must leave the weights as they are; adding them again would turn the 3 for
  // number 1 into 6.
  NumberGenerator::Init();
  EXPECT_EQ(NumberGenerator::powerWeight, want);
}

TEST_F(NumberGeneratorTest, FirstDrawFillsTheWeights) {
  NumberGenerator::powerWeight.clear();
  NumberGenerator::init = false;
  int n = NumberGenerator::GeneratePower(4, 0);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 4);
  EXPECT_TRUE(NumberGenerator::init);
  EXPECT_EQ(NumberGenerator::powerWeight.size(), 12u);
}

TEST_F(NumberGeneratorTest, CandidateLists) {
  using V = std::vector<int>;
  // Each number from 1 to power appears as often as its weight, in ascending order, without the
  // excluded one. Power 6 without 3 gives 3 + 3 + 5 + 5 + 4 = 20 entries. Excluding 7 from power 3
  // changes nothing, and a power below 1 gives an empty list.
  struct Case {
    int power, exclude;
    V want;
  } cases[] = {
      {2, 0, V{1, 1, 1, 2, 2, 2}},
      {2, 1, V{2, 2, 2}},
      {2, 2, V{1, 1, 1}},
      {4, 0, V{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4}},
      {6, 3, V{1, 1, 1, 2, 2, 2, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6}},
      {3, 7, V{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
      {1, 1, V{}},
      {0, 0, V{}},
      {-3, 0, V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "power " << c.power << " exclude " << c.exclude);
    EXPECT_EQ(NumberGenerator::CreatePowerList(c.power, c.exclude), c.want);
  }
  // All twelve weights add up to 45; leaving out number 12 with its weight of 3 gives 42.
  EXPECT_EQ(NumberGenerator::CreatePowerList(11, 0).size(), 42u);
  EXPECT_EQ(NumberGenerator::CreatePowerList(12, 0).size(), 45u);
}

TEST_F(NumberGeneratorTest, DrawsOnlyCandidates) {
  struct Case {
    int bound, exclude;
    std::set<int> allowed;
  } cases[] = {
      {2, 0, {1, 2}},
      {2, 1, {2}},
      {2, 2, {1}},
      {6, 3, {1, 2, 4, 5, 6}},
      {11, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bound " << c.bound << " exclude " << c.exclude);
    std::set<int> seen;
    // 2000 draws are plenty to see every candidate: the rarest, 10 under bound 11 without 11,
    // holds 2 of 40 entries and is expected about 100 times.
    for (const auto& [n, count] : Draw(c.bound, c.exclude, 2000)) seen.insert(n);
    EXPECT_EQ(seen, c.allowed);
  }
}

TEST_F(NumberGeneratorTest, TopBoundGivesElevenWithoutDrawing) {
  for (int bound : {12, 13, 100}) {
    // A copy of the source stays in step with the original only if no draw happens in between, so
    // equal next values prove that it was left alone.
    Random before = random;
    for (int i = 0; i < 50; i++) EXPECT_EQ(NumberGenerator::GeneratePower(bound, 0), 11);
    EXPECT_EQ(NumberGenerator::GeneratePower(bound, 11), 11);
    // The random source was not used.
    EXPECT_EQ(before.Range(0, 1000000), random.Range(0, 1000000));
  }
}

TEST_F(NumberGeneratorTest, DrawIsWeighted) {
  struct Case {
    int bound, exclude;
    std::map<int, double> share;
  } cases[] = {
      {6, 3, {{1, 3 / 20.0}, {2, 3 / 20.0}, {4, 5 / 20.0}, {5, 5 / 20.0}, {6, 4 / 20.0}}},
      {4, 0, {{1, 3 / 16.0}, {2, 3 / 16.0}, {3, 5 / 16.0}, {4, 5 / 16.0}}},
      {2, 0, {{1, 0.5}, {2, 0.5}}},
  };
  // With this many draws the standard deviation of a share is at most 0.0025, so the tolerance of
  // 0.015 is six times that.
  const int times = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bound " << c.bound << " exclude " << c.exclude);
    std::map<int, int> counts = Draw(c.bound, c.exclude, times);
    // Checked before the loop because counts[n] inserts an entry for a number that was never
    // drawn.
    EXPECT_EQ(counts.size(), c.share.size());
    for (const auto& [n, share] : c.share)
      EXPECT_NEAR(counts[n] / static_cast<double>(times), share, 0.015) << n;
  }
}

TEST_F(NumberGeneratorTest, DrawFollowsTheRandomSource) {
  std::vector<int> first, second;
  random.Seed(7);
  for (int i = 0; i < 30; i++) first.push_back(NumberGenerator::GeneratePower(10, 4));
  random.Seed(7);
  for (int i = 0; i < 30; i++) second.push_back(NumberGenerator::GeneratePower(10, 4));
  EXPECT_EQ(first, second);
}

// An empty candidate list is reported by an exception: excluding 1 under bound 1 removes the only
// candidate, and bounds below 1 have none.
TEST_F(NumberGeneratorTest, NothingToDrawThrows) {
  for (auto [bound, exclude] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{-4, 0}})
    EXPECT_THROW(NumberGenerator::GeneratePower(bound, exclude), std::out_of_range)
        << bound << " " << exclude;
  EXPECT_EQ(NumberGenerator::GeneratePower(1, 0), 1);
}

}  // namespace
