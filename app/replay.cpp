#include "app/replay.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game_manager.h"
#include "platform/prefs.h"
#include "ui/progress_bar.h"

namespace {

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Keys and texts go on one line: backslash, line breaks and spaces are escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += "\\s"; break;
      default: out += c;
    }
  }
  return out.empty() ? "\\e" : out;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  if (s == "\\e") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: return false;
    }
  }
  return true;
}

std::string Float(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

bool SameInput(const InputState& a, const InputState& b) {
  return a.held == b.held && a.down == b.down && a.up == b.up && a.pos.x == b.pos.x &&
         a.pos.y == b.pos.y && a.keys == b.keys && a.controlKeys == b.controlKeys &&
         a.typed == b.typed && a.scroll == b.scroll;
}

// What is left of a frame's input for the next one: the pointer, not the frame's events.
InputState Carry(const InputState& s) {
  InputState c;
  c.held = s.held;
  c.pos = s.pos;
  return c;
}

void WritePrefs(std::ostringstream& out, const char* tag,
                const std::vector<Recording::Pref>& prefs) {
  for (const auto& [key, value] : prefs) {
    out << tag << (std::holds_alternative<int>(value) ? " i " : " s ") << Escape(key) << " ";
    if (const int* i = std::get_if<int>(&value))
      out << *i;
    else
      out << Escape(std::get<std::string>(value));
    out << "\n";
  }
}

bool ReadPref(std::istringstream& in, Recording::Pref& pref) {
  std::string type, key, value;
  if (!(in >> type >> key >> value)) return false;
  std::string k;
  if (!Unescape(key, k)) return false;
  if (type == "i") {
    try {
      size_t used = 0;
      int v = std::stoi(value, &used);
      if (used != value.size()) return false;
      pref = {k, v};
    } catch (...) {
      return false;
    }
    return true;
  }
  std::string v;
  if (type != "s" || !Unescape(value, v)) return false;
  pref = {k, v};
  return true;
}

}  // namespace

std::string Recording::Write() const {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "version " << version << "\n";
  out << "seed " << seed << "\n";
  out << "level " << level << "\n";
  out << "scene " << Escape(scene) << "\n";
  out << "ads " << Escape(ads) << " " << (adsAutoClose ? 1 : 0) << "\n";
  out << "screen " << width << " " << height << "\n";
  // Only a screen with insets has the line, so records of other screens read as before.
  if (!(safeArea == Insets{}))
    out << "safe-area " << safeArea.top << " " << safeArea.right << " " << safeArea.bottom << " "
        << safeArea.left << "\n";
  out << "date " << date.year << " " << date.month << " " << date.day << "\n";
  WritePrefs(out, "start", startPrefs);
  for (const auto& [frame, s] : frames) {
    out << "frame " << frame << " " << (s.held ? 1 : 0) << (s.down ? 1 : 0) << (s.up ? 1 : 0) << " "
        << Float(s.pos.x) << " " << Float(s.pos.y) << " " << Float(s.scroll) << " "
        << s.keys.size();
    for (Key k : s.keys) out << " " << static_cast<int>(k);
    out << " " << s.controlKeys.size();
    for (Key k : s.controlKeys) out << " " << static_cast<int>(k);
    out << " " << Escape(s.typed) << "\n";
  }
  out << "end " << endFrame << "\n";
  out << "result " << Escape(result) << "\n";
  WritePrefs(out, "final", endPrefs);
  std::string body = out.str();
  char check[32];
  std::snprintf(check, sizeof check, "%016" PRIx64, Fnv1a(body));
  return body + "check " + check + "\n";
}

std::optional<Recording> Recording::Parse(const std::string& text, std::string& error) {
  if (text.rfind(std::string(kMagic) + "\n", 0) != 0) {
    error = "is not a hexfuse game record";
    return std::nullopt;
  }
  size_t checkAt = text.rfind("check ");
  if (checkAt == std::string::npos || (checkAt > 0 && text[checkAt - 1] != '\n') ||
      text.size() < checkAt + 6 + 16 + 1 || text.back() != '\n') {
    error = "is cut short (its last line, the checksum, is missing)";
    return std::nullopt;
  }
  std::string body = text.substr(0, checkAt);
  std::string given = text.substr(checkAt + 6, text.size() - checkAt - 7);
  char expect[32];
  std::snprintf(expect, sizeof expect, "%016" PRIx64, Fnv1a(body));
  if (given != expect) {
    error = "was changed after it was recorded (its checksum does not match)";
    return std::nullopt;
  }
  Recording rec;
  std::istringstream lines(body);
  std::string line;
  std::getline(lines, line);
  bool ended = false;
  int lineNo = 1;
  auto bad = [&error, &lineNo](const std::string& what) {
    error = "has a bad line " + std::to_string(lineNo) + " (" + what + ")";
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "version") {
      in >> rec.version;
    } else if (tag == "seed") {
      if (!(in >> rec.seed)) return bad("seed");
    } else if (tag == "level") {
      if (!(in >> rec.level)) return bad("level");
    } else if (tag == "scene") {
      std::string s;
      if (!(in >> s) || !Unescape(s, rec.scene)) return bad("scene");
    } else if (tag == "ads") {
      std::string mode;
      int autoClose = 0;
      if (!(in >> mode >> autoClose) || !Unescape(mode, rec.ads) ||
          (rec.ads != "sandbox" && rec.ads != "nofill" && rec.ads != "flaky" && rec.ads != "off"))
        return bad("ads");
      rec.adsAutoClose = autoClose != 0;
    } else if (tag == "screen") {
      if (!(in >> rec.width >> rec.height) || rec.width < 16 || rec.height < 16 ||
          rec.width > 16384 || rec.height > 16384)
        return bad("screen");
    } else if (tag == "safe-area") {
      Insets& a = rec.safeArea;
      auto inRange = [](float v) { return v >= 0 && v <= 4096; };
      if (!(in >> a.top >> a.right >> a.bottom >> a.left) || !inRange(a.top) ||
          !inRange(a.right) || !inRange(a.bottom) || !inRange(a.left))
        return bad("safe-area");
    } else if (tag == "date") {
      if (!(in >> rec.date.year >> rec.date.month >> rec.date.day)) return bad("date");
    } else if (tag == "start" || tag == "final") {
      Recording::Pref p;
      if (!ReadPref(in, p)) return bad("stored value");
      (tag == "start" ? rec.startPrefs : rec.endPrefs).push_back(std::move(p));
    } else if (tag == "frame") {
      uint64_t frame = 0;
      std::string flags, typed;
      InputState s;
      size_t keys = 0;
      if (!(in >> frame >> flags >> s.pos.x >> s.pos.y >> s.scroll >> keys) || flags.size() != 3 ||
          keys > 64)
        return bad("frame");
      s.held = flags[0] == '1';
      s.down = flags[1] == '1';
      s.up = flags[2] == '1';
      auto readKeys = [&in](size_t count, std::vector<Key>& into) {
        for (size_t i = 0; i < count; ++i) {
          int k = 0;
          if (!(in >> k) || k < 0 || k > 4096) return false;
          into.push_back(static_cast<Key>(k));
        }
        return true;
      };
      size_t controlKeys = 0;
      if (!readKeys(keys, s.keys) || !(in >> controlKeys) || controlKeys > keys ||
          !readKeys(controlKeys, s.controlKeys))
        return bad("key");
      std::string t;
      if (!(in >> t) || !Unescape(t, s.typed)) return bad("typed text");
      if (!rec.frames.empty() && frame <= rec.frames.back().first) return bad("frame order");
      rec.frames.emplace_back(frame, std::move(s));
    } else if (tag == "end") {
      if (!(in >> rec.endFrame)) return bad("end");
      ended = true;
    } else if (tag == "result") {
      std::string r;
      if (!(in >> r) || !Unescape(r, rec.result)) return bad("result");
    } else {
      return bad("unknown entry '" + tag + "'");
    }
  }
  if (!ended || rec.version.empty()) {
    error = "is cut short (no end line)";
    return std::nullopt;
  }
  return rec;
}

std::vector<Recording::Pref> SnapshotPrefs() {
  std::vector<Recording::Pref> out;
  if (PrefStore* prefs = PrefStore::Current())
    for (const auto& [key, value] : prefs->All()) {
      if (const int* i = std::get_if<int>(&value))
        out.emplace_back(key, *i);
      else
        out.emplace_back(key, std::get<std::string>(value));
    }
  return out;
}

void RestorePrefs(const std::vector<Recording::Pref>& prefs) {
  PrefStore* store = PrefStore::Current();
  if (!store) return;
  store->DeleteAll();
  for (const auto& [key, value] : prefs) {
    if (const int* i = std::get_if<int>(&value))
      store->SetInt(key, *i);
    else
      store->SetString(key, std::get<std::string>(value));
  }
}

std::string ResultLine(const GameManager* game) {
  if (!game) return "result none";
  const ProgressBar* bar = ProgressBar::Instance();
  std::string line = "result level=" + std::to_string(game->CurrentLevel()) +
                     " score=" + std::to_string(game->Score()) +
                     " stars=" + std::to_string(bar ? bar->StarsCount() : 0);
  if (!game->ResultShown()) return line + " unfinished";
  return line + " passturns=" + std::to_string(game->PassTurnsWon());
}

void InputRecorder::Capture(uint64_t frame) {
  InputState s = Input::Save();
  if (!SameInput(s, carried_)) frames.emplace_back(frame, s);
  carried_ = Carry(s);
  lastFrame = frame;
}

void InputPlayer::Apply(uint64_t frame) {
  while (next_ < rec_.frames.size() && rec_.frames[next_].first < frame) ++next_;
  if (next_ < rec_.frames.size() && rec_.frames[next_].first == frame) {
    const InputState& s = rec_.frames[next_].second;
    Input::Restore(s);
    carried_ = Carry(s);
    ++next_;
  } else {
    Input::Restore(carried_);
  }
}

std::optional<Recording> LoadRecording(const std::string& file, const std::string& version,
                                       std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = file + ": no such record file";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    error = file + ": couldn't be read";
    return std::nullopt;
  }
  std::optional<Recording> rec = Recording::Parse(text.str(), error);
  if (!rec) {
    error = file + " " + error + "; not replaying it";
    return std::nullopt;
  }
  if (rec->version != version) {
    error = file + " was recorded by hexfuse " + rec->version + ", this is hexfuse " + version +
            ": a game replays only on the version that recorded it";
    return std::nullopt;
  }
  return rec;
}

bool SaveRecording(const Recording& rec, const std::string& file, std::string& error) {
  std::string tmp = file + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << rec.Write();
    out.flush();
    if (!out) {
      error = "couldn't write the record " + file;
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    error = "couldn't write the record " + file + ": " + ec.message();
    return false;
  }
  return true;
}
