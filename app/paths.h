// Where the program keeps the player's data and finds its assets, and the
// --print-prefs command.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

// $XDG_DATA_HOME/zorvek/hexfuse, else ~/.local/share/zorvek/hexfuse (what SDL's pref
// path gives on Linux).
std::filesystem::path DefaultDataDir();
// "assets" beside the program (the build folder), else the installed data folder relative
// to it (../share/hexfuse from bin/), else the source tree's. The one with a Levels folder.
std::filesystem::path DefaultAssetsDir(const std::filesystem::path& programDir);
// Prints the stored preferences as sorted KEY=VALUE lines; line breaks and backslashes
// in keys and values are written as \n, \r and \\ so every entry stays on one line.
// Changes nothing on disk. A damaged or unreadable file is reported on `err` with a
// non-zero result (the keys that do read are still printed).
int RunPrintPrefs(const std::filesystem::path& dataDir, std::ostream& out, std::ostream& err);
