// Reading the values of command-line options strictly: one clear message for each bad one.
#pragma once
#include <cstdint>
#include <string>

// A whole decimal number (an optional minus sign, digits, nothing else) from lo to hi.
// On failure `error` says what was wrong, in words for the player: "'abc' is not a number (expected
// 1 to 100000)",
// "-1 is out of range (expected 0 to 1000000000)".
bool ParseWholeNumber(const std::string& text, int64_t lo, int64_t hi, int64_t& value,
                      std::string& error);
// The same for the unsigned 64-bit range (seeds).
bool ParseUnsigned64(const std::string& text, uint64_t& value, std::string& error);
// WIDTHxHEIGHT (or WIDTHXHEIGHT), each from lo to hi, nothing before or after.
bool ParseWindowSize(const std::string& text, int lo, int hi, int& width, int& height,
                     std::string& error);
// TOP,RIGHT,BOTTOM,LEFT: four whole numbers of pixels from 0 to 4096, nothing else (the order
// of CSS's margins).
bool ParseSafeArea(const std::string& text, int values[4], std::string& error);
// Whether insets leave a usable screen: at least half of each side free.
bool SafeAreaFits(const int values[4], int width, int height, std::string& error);

// The scenes --scene starts in, as --help lists them: every scene the program registers.
inline constexpr const char* kSceneNames[] = {"Launcher", "Menu",      "Levels", "Game",
                                              "Editor",   "Test",      "Test2",  "TestAds",
                                              "TestAds2", "TestZKAds", "TestLog"};
