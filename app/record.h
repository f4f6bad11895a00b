// The text of a recorded game: what a game needs to run again frame for frame (the program
// version, the seed, the level, the ads' mode, the screen size, today's date, the stored
// progress it started from) and the input of every frame in which the input changed, with
// the frame number; it ends with the result line, the stored progress it ended with, and a
// checksum. Writing and reading it needs nothing of the game, so the reader can be fuzzed
// on its own.
//
//   hexfuse-record 1
//   version 1.4.0
//   seed 1001
//   level 1
//   scene Game
//   ads sandbox 1
//   screen 540 960
//   safe-area 120 0 60 0                  (only on a screen with insets: top, right, bottom, left)
//   date 2026 3 1
//   start i LEVEL 1                       (one line a stored value; s for a text value)
//   frame 41 110 270 301.5 0 0 0 \e      (frame, held/down/up, x, y, scroll, keys, control
//                                          keys, typed text)
//   end 1290
//   result result\slevel=1\sscore=180\sstars=1\spassturns=0
//   final i LEVEL 1
//   check 0123456789abcdef
//
// Texts are written as one word: backslash, line breaks, spaces and tabs are escaped (\\, \n,
// \r, \s, \t), every other control character as \xHH, and an empty text is \e. A new kind of
// line is one more row of the reader's table (app/record.cpp); records without an optional
// line still read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/system.h"

struct Recording {
  static constexpr const char* kMagic = "hexfuse-record 1";
  // The longest stretch without an entry: one hour of frames. An input frame comes at most
  // this long after the one before it (or the start), and the end at most this long after
  // the last one, so that what a record replays is bounded by its own length. A recorder
  // writes an entry at least this often even while nothing changes.
  static constexpr uint64_t kMaxFramesBetweenEntries = 60ull * 60 * 60;
  // The screen a record may ask for, as --window allows.
  static constexpr int kMinScreenSide = 100;
  static constexpr int kMaxScreenSide = 8192;

  using Pref = std::pair<std::string, std::variant<int, std::string>>;
  std::string version;
  uint64_t seed = 0;
  int level = 0;                // 0: the level stored in the progress
  std::string scene;            // the first scene
  std::string ads = "sandbox";  // the ad networks' mode, and whether their ads closed alone
  bool adsAutoClose = false;
  int width = 0, height = 0;  // screen pixels
  Insets safeArea;            // the screen's safe-area insets, pixels (a safe-area line)
  LocalDate date;
  std::vector<Pref> startPrefs;
  std::vector<std::pair<uint64_t, InputState>> frames;  // frame number, its input
  uint64_t endFrame = 0;
  std::string result;
  std::vector<Pref> endPrefs;

  // The text of the record, checksum line included.
  std::string Write() const;
  // Reads a record; on failure `error` says why (cut short, altered, not a record, a line
  // missing or bad), in words that follow the file's name.
  static std::optional<Recording> Parse(const std::string& text, std::string& error);
  // The checksum of a record's text up to its check line, as the check line writes it.
  static std::string Checksum(const std::string& body);
};
