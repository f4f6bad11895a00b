// The player's progress, below every folder that reads or writes it: the names of the
// preference keys the game keeps and the per-level and pass-turn accesses on the current
// preference store (here), the reward texts (texts.h), and the test play that keeps an
// editor's play out of the player's progress (test_play.h).
#pragma once
#include <cstdint>
#include <string>

class DataUtils {
 public:
  static constexpr const char* Highscore = "HIGHSCORE";
  static constexpr const char* Mute = "MUTE";
  static constexpr const char* PassTurn = "PASSTURN";
  static constexpr const char* SaveLevel = "SAVE_LEVEL";
  static constexpr const char* Save = "SAVE";
  static constexpr const char* Score = "SCORE";
  static constexpr const char* LastPower = "POWER";
  static constexpr const char* CurrentLevel = "LEVEL";
  // Prefix of a level's best-score key: "SCORE_7" for level 7.
  static constexpr const char* LevelScore_ = "SCORE_";
  static constexpr const char* UnlockedLevel = "UNLOCKED_LEVEL";
  // The level the editor hands to a test play.
  static constexpr const char* TestLevel = "TEST";
  // 1 once the first-play drag hint has been shown.
  static constexpr const char* DragHintShown = "DRAG_HINT_SHOWN";
  // 1 once the first plays' lesson of that name has been shown (game/tutorial_hints.h).
  static constexpr const char* HintTwin = "HINT.TWIN";
  static constexpr const char* HintChain = "HINT.CHAIN";
  static constexpr const char* HintTwelve = "HINT.TWELVE";
  static constexpr const char* HintPass = "HINT.PASS";
  static constexpr const char* HintStars = "HINT.STARS";
  // End-of-level reward numbers.
  static constexpr int StartCoinLevel = 10;
  static constexpr int CoinLevelStep = 5;

  static constexpr int DefaultLevel = 1;
  static constexpr int DefaultPassTurns = 5;

  // "SCORE_" followed by the level number.
  static std::string LevelScoreKey(int level);

  // These read defaults and drop writes (with a warning) when no store is current.
  static int GetCurrentLevel();
  static void SetCurrentLevel(int level);
  // The stored best score; 0 when none is stored, or (with a warning) when the stored text
  // is not a decimal 64-bit integer.
  static int64_t GetLevelHighScore(int level);
  static void SetLevelHighScore(int level, int64_t score);
  // Stores the score of the play that just ended under "SCORE" (the menu's last score) and,
  // when it beats the one stored under "HIGHSCORE", there too; true for a new best.
  static bool RecordPlayScore(int64_t score);
  static int GetPassTurns();
  static void SetPassTurns(int value);
};
