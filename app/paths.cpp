/*
 * Works out default folders from the environment and the program's location, and prints stored
 * preferences. The folder functions only build and test paths, creating nothing, and the caller
 * uses them when the command line names no folder. Printing opens the store read-only, stops early
 * if it can't be used, and otherwise lists entries before reporting partial damage.
 */
#include "app/paths.h"

#include <cstdlib>

#include "platform/file_prefs.h"

namespace fs = std::filesystem;

fs::path DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, and the path then starts at the current folder.
    base = fs::path(home && *home ? home : ".") / ".local" / "share";
  }
  return base / "zorvek" / "hexfuse";
}

#ifndef HEXFUSE_DATA_FROM_BIN
#define HEXFUSE_DATA_FROM_BIN "../share/hexfuse"
#endif

fs::path DefaultAssetsDir(const fs::path& programDir) {
  std::error_code ec;
  // From "/usr/bin" the second candidate becomes "/usr/share/hexfuse" once normalised. The error
  // code keeps a failed lookup from throwing.
  for (const fs::path& p : {programDir / "assets", programDir / HEXFUSE_DATA_FROM_BIN})
    if (fs::is_directory(p / "Levels", ec)) return p.lexically_normal();
#ifdef HEXFUSE_SOURCE_ASSETS
  return HEXFUSE_SOURCE_ASSETS;
#else
  return programDir / "assets";
#endif
}

namespace {
// Backslashes are doubled so that a stored backslash followed by n differs from an escaped line
// break.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}
}  // namespace

int RunPrintPrefs(const fs::path& dataDir, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::path file = dataDir / "prefs.json";
  // A lookup error is not taken as absence; it goes on to FilePrefs.
  if (!fs::exists(file, ec) && !ec) return 0;  // nothing stored yet
  // Only looks: nothing is created, moved aside or written, whatever the file holds.
  FilePrefs prefs(dataDir, "prefs.json", FilePrefs::Mode::ReadOnly);
  using Status = FilePrefs::Status;
  switch (prefs.LoadStatus()) {
    case Status::Unreadable:
      err << "hexfuse: the saved progress in " << file.string() << " can't be read\n";
      return 1;
    case Status::Damaged:
      err << "hexfuse: the saved progress in " << file.string()
          << " is damaged: it is not a preference file\n";
      return 1;
    default: break;
  }
  for (auto& [k, v] : prefs.All()) {
    out << Escape(k) << '=';
    if (const int* i = std::get_if<int>(&v))
      out << *i;
    else
      out << Escape(std::get<std::string>(v));
    out << '\n';
  }
  // Checked after the loop, so readable entries are already printed when this returns 1.
  if (prefs.LoadStatus() == Status::KeysDropped) {
    err << "hexfuse: the saved progress in " << file.string()
        << " is damaged: these keys can't be read and were not printed:";
    for (const auto& k : prefs.DroppedKeys()) err << ' ' << Escape(k);
    err << '\n';
    return 1;
  }
  if (prefs.LoadStatus() == Status::Newer)
    err << "hexfuse: " << file.string()
        << " was written by a newer version of the game; some values may not be shown as meant\n";
  return 0;
}
