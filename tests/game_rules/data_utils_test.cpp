/*
 * Pins how the saved-progress accessors map onto the current preference store: key names, defaults
 * when nothing is stored, text storage for best scores, plain integers for the level and the pass
 * turns. The fixture installs an in-memory store, and the tests write through one side and read
 * through the other, so a change to the key or the format on either side shows. A log sink counts
 * the warnings, which separates a value never stored, read silently as its default, from one
 * stored but unreadable.
 */
#include "progress/data_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/log.h"
#include "platform/prefs.h"
#include "progress/texts.h"

namespace {

class DataUtilsTest : public testing::Test {
 protected:
  void SetUp() override { PrefStore::SetCurrent(&prefs); }
  // The current store is a shared pointer to this fixture's member, so it has to be cleared before
  // the member is destroyed.
  void TearDown() override { PrefStore::SetCurrent(nullptr); }
  MemoryPrefs prefs;
  MemoryLogSink log;
};

// Spelled out as literals because saved progress is found by these strings: a renamed key would
// leave a player's stored values unread.
TEST(DataUtilsKeys, Names) {
  EXPECT_STREQ(DataUtils::Highscore, "HIGHSCORE");
  EXPECT_STREQ(DataUtils::Mute, "MUTE");
  EXPECT_STREQ(DataUtils::PassTurn, "PASSTURN");
  EXPECT_STREQ(DataUtils::SaveLevel, "SAVE_LEVEL");
  EXPECT_STREQ(DataUtils::Save, "SAVE");
  EXPECT_STREQ(DataUtils::Score, "SCORE");
  EXPECT_STREQ(DataUtils::LastPower, "POWER");
  EXPECT_STREQ(DataUtils::CurrentLevel, "LEVEL");
  EXPECT_STREQ(DataUtils::LevelScore_, "SCORE_");
  EXPECT_STREQ(DataUtils::UnlockedLevel, "UNLOCKED_LEVEL");
  EXPECT_EQ(DataUtils::StartCoinLevel, 10);
  EXPECT_EQ(DataUtils::CoinLevelStep, 5);
}

TEST_F(DataUtilsTest, FreshInstallDefaults) {
  EXPECT_EQ(DataUtils::GetCurrentLevel(), 1);
  EXPECT_EQ(DataUtils::GetPassTurns(), 5);
  for (int level : {1, 2, 3, 120}) EXPECT_EQ(DataUtils::GetLevelHighScore(level), 0);
  // Reads write nothing.
  EXPECT_TRUE(prefs.All().empty());
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(DataUtilsTest, BestScoreKeyIsPrefixAndLevel) {
  // Scores are kept as decimal text, so 5000000000, too big for 32 bits, and the largest int64_t
  // come back exact.
  struct Case {
    int level;
    int64_t score;
    const char* key;
    const char* text;
  } cases[] = {
      {3, 540, "SCORE_3", "540"},
      {7, 1, "SCORE_7", "1"},
      {120, 0, "SCORE_120", "0"},
      {10, 9223372036854775807, "SCORE_10", "9223372036854775807"},
      {11, 5000000000, "SCORE_11", "5000000000"},
      {12, -25, "SCORE_12", "-25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(DataUtils::LevelScoreKey(c.level), c.key);
    DataUtils::SetLevelHighScore(c.level, c.score);
    ASSERT_TRUE(prefs.HasKey(c.key));
    EXPECT_EQ(prefs.GetString(c.key, "unset"), c.text);
    EXPECT_EQ(DataUtils::GetLevelHighScore(c.level), c.score);
  }
  // Levels do not share a key.
  EXPECT_EQ(DataUtils::GetLevelHighScore(1), 0);
  // SCORE_3 holds 540 by now and is a prefix of SCORE_30, so the 0 shows that the whole key is
  // matched.
  EXPECT_EQ(DataUtils::GetLevelHighScore(30), 0);
}

TEST_F(DataUtilsTest, UnreadableBestScoreIsZeroWithWarning) {
  for (const char* text : {"12abc", "", "1.5", "99999999999999999999", "ten"}) {
    SCOPED_TRACE(text);
    // Cleared for each text, so the single warning expected below belongs to this read alone.
    log.entries.clear();
    prefs.SetString("SCORE_4", text);
    EXPECT_EQ(DataUtils::GetLevelHighScore(4), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
    EXPECT_NE(log.entries[0].message.find("SCORE_4"), std::string::npos);
    // The stored value is left for the player to keep.
    EXPECT_EQ(prefs.GetString("SCORE_4", ""), text);
  }
}

TEST_F(DataUtilsTest, CurrentLevelAndPassTurns) {
  DataUtils::SetCurrentLevel(14);
  EXPECT_EQ(prefs.GetInt("LEVEL", -1), 14);
  EXPECT_EQ(DataUtils::GetCurrentLevel(), 14);
  DataUtils::SetPassTurns(0);
  EXPECT_EQ(prefs.GetInt("PASSTURN", -1), 0);
  EXPECT_EQ(DataUtils::GetPassTurns(), 0);
  DataUtils::SetPassTurns(8);
  EXPECT_EQ(DataUtils::GetPassTurns(), 8);
  // A negative count is stored and returned as it is, not clamped to 0.
  DataUtils::SetPassTurns(-2);
  EXPECT_EQ(DataUtils::GetPassTurns(), -2);
}

TEST(DataUtilsNoStore, DefaultsAndDroppedWrites) {
  PrefStore::SetCurrent(nullptr);
  MemoryLogSink log;
  EXPECT_EQ(DataUtils::GetCurrentLevel(), 1);
  EXPECT_EQ(DataUtils::GetPassTurns(), 5);
  EXPECT_EQ(DataUtils::GetLevelHighScore(2), 0);
  EXPECT_TRUE(log.entries.empty());
  DataUtils::SetCurrentLevel(3);
  DataUtils::SetPassTurns(3);
  DataUtils::SetLevelHighScore(2, 50);
  // One warning for each of the three dropped writes; the reads before them logged nothing.
  EXPECT_EQ(log.entries.size(), 3u);
  for (const auto& e : log.entries) EXPECT_EQ(e.level, LogLevel::Warning);
}

TEST(TextsTest, RewardTexts) {
  EXPECT_STREQ(Texts::RewardAdsInfo, "Watch video and get\n3 swap turns");
  EXPECT_STREQ(Texts::RewardAdsCongrats, "Congrats!\nYou get 3 swap turns");
  EXPECT_STREQ(Texts::RewardAdsSkipped, "Sorry!\nYou skipped video");
  EXPECT_STREQ(Texts::RewardAdsFailed, "Sorry!\nFailed to show reward video");
  EXPECT_STREQ(Texts::RewardAdsNoVideo, "Can't show rewarded video now");
}

}  // namespace
