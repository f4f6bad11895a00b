/*
 * Turns a Recording into lines of text and back, refusing text that does not hold together.
 * Recording::Write puts out a magic first line, tagged lines of words and a closing checksum over
 * everything before it. Recording::Parse tests the magic line and the checksum first, then hands
 * each body line, wrapped in a Words, to the kLines row with its tag. The row readers store into
 * the record through a shared Reading, which also carries the frame order from line to line. What
 * Write puts out and what the readers take must change together, word for word.
 */
#include "app/record.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace {

// 64-bit FNV-1a: each byte is xored in, then multiplied, and the product wraps modulo 2^64 as the
// hash expects. Bytes are taken as unsigned, since a negative char would be sign-extended and flip
// the upper bits too. Any change here makes existing records fail their checksum.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Keys and texts go on one line as one word: backslash, line breaks and spaces are escaped,
// and so is every other character a reader would take for white space or a line's end.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += "\\s"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and get
        // escaped too; with it, UTF-8 text passes through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  // An empty text would leave no word to read and shift the fields after it, so it gets a mark of
  // its own. No real text can produce it, because a backslash in the text is doubled.
  return out.empty() ? "\\e" : out;
}

// Undoes Escape. False for a backslash at the end or an unknown escape, with `out` left holding
// the part read so far. The empty mark counts only as the whole word; inside a longer one it is an
// unknown escape.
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
      case 't': out += '\t'; break;
      case 'x': {
        auto digit = [](char h) {
          return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
        };
        // Here i is at the x, so both digits must still lie inside the word. Only lower-case hex
        // is taken, as Escape writes it: \x0b gives 0 * 16 + 11 = 11.
        if (i + 2 >= s.size() || digit(s[i + 1]) < 0 || digit(s[i + 2]) < 0) return false;
        out += static_cast<char>(digit(s[i + 1]) * 16 + digit(s[i + 2]));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string Float(float v) {
  char buf[32];
  // Nine significant digits are enough for any float to read back as exactly the same value.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

void WritePrefs(std::ostringstream& out, const char* tag,
                const std::vector<Recording::Pref>& prefs) {
  for (const auto& [key, value] : prefs) {
    // The letter tells ReadPref which type to restore, so the number 5 and the text "5" stay
    // different.
    out << tag << (std::holds_alternative<int>(value) ? " i " : " s ") << Escape(key) << " ";
    if (const int* i = std::get_if<int>(&value))
      out << *i;
    else
      out << Escape(std::get<std::string>(value));
    out << "\n";
  }
}

// ---- Reading ------------------------------------------------------------------------------

// The words of one line, read strictly: a number is digits (and a leading minus where it
// may be negative) and nothing else, and no word may be left over at the end.
class Words {
 public:
  explicit Words(const std::string& line) : in_(line) {}

  bool Word(std::string& w) { return static_cast<bool>(in_ >> w); }
  bool Text(std::string& out) {
    std::string w;
    return Word(w) && Unescape(w, out);
  }
  // Leaves `v` untouched on failure. A `max` passed in must be 9 or more, or max - d could wrap
  // below zero.
  bool Unsigned(uint64_t& v, uint64_t max = std::numeric_limits<uint64_t>::max()) {
    std::string w;
    if (!Word(w) || w.empty()) return false;
    uint64_t acc = 0;
    for (char c : w) {
      if (c < '0' || c > '9') return false;
      auto d = static_cast<uint64_t>(c - '0');
      // Tests before multiplying, so acc never overflows. With the default max and acc at
      // 1844674407370955161, a next digit 5 still fits and a 6 is refused.
      if (acc > (max - d) / 10) return false;
      acc = acc * 10 + d;
    }
    v = acc;
    return true;
  }
  bool Int(int& v, int64_t lo, int64_t hi) {
    std::string w;
    if (!Word(w)) return false;
    bool negative = !w.empty() && w[0] == '-';
    std::string digits = negative ? w.substr(1) : w;
    // Ten digits are enough for any int and keep acc far inside int64_t, so the range can be
    // checked after the loop. Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10) return false;
    int64_t acc = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      acc = acc * 10 + (c - '0');
    }
    if (negative) acc = -acc;
    if (acc < lo || acc > hi) return false;
    v = static_cast<int>(acc);
    return true;
  }
  bool Finite(float& v) {
    std::string w;
    if (!Word(w)) return false;
    std::istringstream one(w);
    float f = 0;
    // Reaching the end of the word proves that all of it was the number: "1.5x" stops at the x and
    // is refused.
    if (!(one >> f) || !one.eof() || !std::isfinite(f)) return false;
    v = f;
    return true;
  }
  // Takes a word from the line to find out, so it has to be the last call made on it.
  bool AtEnd() {
    std::string rest;
    return !(in_ >> rest);
  }

 private:
  std::istringstream in_;
};

// Reads type, key and value in the order WritePrefs puts them, and sets `pref` only once all three
// are good.
bool ReadPref(Words& in, Recording::Pref& pref) {
  std::string type, k;
  if (!in.Word(type) || !in.Text(k)) return false;
  if (type == "i") {
    int v = 0;
    if (!in.Int(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) return false;
    pref = {k, v};
    return true;
  }
  std::string v;
  if (type != "s" || !in.Text(v)) return false;
  pref = {k, v};
  return true;
}

constexpr int kMaxKeys = 64;  // keys pressed in one frame
constexpr int kMaxKeyCode = 4096;
constexpr int kMaxLevel = 100000;  // as --level

// What the reader has seen so far, beside the record itself.
struct Reading {
  Recording& rec;
  uint64_t lastEntry = 0;  // the frame of the last input entry (0: the start)
  // Set by the end line; a frame line after it is refused.
  bool ended = false;
  std::string why;  // the detail of a bad line, when there is more to say than its name
};

// One kind of line: its tag, whether a record must have it, whether it may come more than
// once, and its reader (false for a bad line, with `why` set when a detail helps). A new
// kind of line is one more row of kLines.
struct LineKind {
  const char* tag;
  bool required;
  bool repeats;
  // A plain function pointer: the readers capture nothing, so whatever must last from one line to
  // the next goes in Reading.
  bool (*read)(Words& in, Reading& r);
};

// Parse looks a tag up by its index here and uses the same index for its seen flags. The order of
// rows does not bind the order of lines in a record; only frame and end lines are checked against
// each other.
const LineKind kLines[] = {
    {"version", true, false,
     [](Words& in, Reading& r) { return in.Word(r.rec.version) && !r.rec.version.empty(); }},
    {"seed", true, false, [](Words& in, Reading& r) { return in.Unsigned(r.rec.seed); }},
    {"level", true, false, [](Words& in, Reading& r) { return in.Int(r.rec.level, 0, kMaxLevel); }},
    {"scene", true, false, [](Words& in, Reading& r) { return in.Text(r.rec.scene); }},
    {"ads", true, false,
     [](Words& in, Reading& r) {
       int autoClose = 0;
       // A reference, so the test below sees the name that Text has just stored.
       const std::string& m = r.rec.ads;
       if (!in.Text(r.rec.ads) || !in.Int(autoClose, 0, 1)) return false;
       r.rec.adsAutoClose = autoClose != 0;
       return m == "sandbox" || m == "nofill" || m == "flaky" || m == "off";
     }},
    {"screen", true, false,
     [](Words& in, Reading& r) {
       constexpr int lo = Recording::kMinScreenSide, hi = Recording::kMaxScreenSide;
       if (in.Int(r.rec.width, lo, hi) && in.Int(r.rec.height, lo, hi)) return true;
       r.why = "expected WIDTH HEIGHT, each " + std::to_string(lo) + " to " + std::to_string(hi);
       return false;
     }},
    {"safe-area", false, false,
     [](Words& in, Reading& r) {
       Insets& a = r.rec.safeArea;
       auto side = [&in](float& v) { return in.Finite(v) && v >= 0 && v <= 4096; };
       if (side(a.top) && side(a.right) && side(a.bottom) && side(a.left)) return true;
       r.why = "expected TOP RIGHT BOTTOM LEFT, each 0 to 4096 pixels";
       return false;
     }},
    {"date", true, false,
     [](Words& in, Reading& r) {
       LocalDate& d = r.rec.date;
       return in.Int(d.year, 1, 9999) && in.Int(d.month, 1, 12) && in.Int(d.day, 1, 31);
     }},
    {"start", false, true,
     [](Words& in, Reading& r) {
       Recording::Pref p;
       if (!ReadPref(in, p)) return false;
       r.rec.startPrefs.push_back(std::move(p));
       return true;
     }},
    {"frame", false, true,
     [](Words& in, Reading& r) {
       uint64_t frame = 0;
       std::string flags;
       InputState s;
       int keys = 0, controlKeys = 0;
       if (r.ended) {
         r.why = "after the end line";
         return false;
       }
       // The flags are one word of exactly three digits, held, down and up, as Write joins them:
       // 110 is held and down.
       if (!in.Unsigned(frame) || !in.Word(flags) || flags.size() != 3 ||
           flags.find_first_not_of("01") != std::string::npos || !in.Finite(s.pos.x) ||
           !in.Finite(s.pos.y) || !in.Finite(s.scroll))
         return false;
       // Entries must rise strictly. As lastEntry starts at 0, the first one is frame 1 or later,
       // and the subtraction below can't wrap.
       if (frame <= r.lastEntry) {
         r.why = "frame " + std::to_string(frame) + " is not after frame " +
                 std::to_string(r.lastEntry);
         return false;
       }
       if (frame - r.lastEntry > Recording::kMaxFramesBetweenEntries) {
         r.why = "frame " + std::to_string(frame) + " is more than an hour after frame " +
                 std::to_string(r.lastEntry);
         return false;
       }
       s.held = flags[0] == '1';
       s.down = flags[1] == '1';
       s.up = flags[2] == '1';
       auto readKeys = [&in](int count, std::vector<Key>& into) {
         for (int i = 0; i < count; ++i) {
           int k = 0;
           if (!in.Int(k, 0, kMaxKeyCode)) return false;
           into.push_back(static_cast<Key>(k));
         }
         return true;
       };
       // Each list follows its own count, and the first count caps the second. "2 13 27 1 13 \e"
       // is keys 13 and 27, control key 13 and no typed text.
       if (!in.Int(keys, 0, kMaxKeys) || !readKeys(keys, s.keys) || !in.Int(controlKeys, 0, keys) ||
           !readKeys(controlKeys, s.controlKeys) || !in.Text(s.typed))
         return false;
       r.lastEntry = frame;
       r.rec.frames.emplace_back(frame, std::move(s));
       return true;
     }},
    {"end", true, false,
     [](Words& in, Reading& r) {
       uint64_t& end = r.rec.endFrame;
       if (!in.Unsigned(end)) return false;
       r.ended = true;
       // Comes before the gap test, whose unsigned subtraction would wrap for a smaller end. An
       // end on the last input frame itself is fine.
       if (end < r.lastEntry) {
         r.why = "it is before the last input frame " + std::to_string(r.lastEntry);
         return false;
       }
       if (end - r.lastEntry > Recording::kMaxFramesBetweenEntries) {
         r.why = "frame " + std::to_string(end) + " is more than an hour after frame " +
                 std::to_string(r.lastEntry);
         return false;
       }
       return true;
     }},
    {"result", true, false, [](Words& in, Reading& r) { return in.Text(r.rec.result); }},
    {"final", false, true,
     [](Words& in, Reading& r) {
       Recording::Pref p;
       if (!ReadPref(in, p)) return false;
       r.rec.endPrefs.push_back(std::move(p));
       return true;
     }},
};

}  // namespace

std::string Recording::Checksum(const std::string& body) {
  char check[32];
  // Padded to 16 digits, the length Parse counts on when it looks for the last line.
  std::snprintf(check, sizeof check, "%016" PRIx64, Fnv1a(body));
  return check;
}

std::string Recording::Write() const {
  std::ostringstream out;
  out << kMagic << "\n";
  // Goes out unescaped and is read back as a bare word, so it must be non-empty and free of white
  // space.
  out << "version " << version << "\n";
  out << "seed " << seed << "\n";
  out << "level " << level << "\n";
  out << "scene " << Escape(scene) << "\n";
  out << "ads " << Escape(ads) << " " << (adsAutoClose ? 1 : 0) << "\n";
  out << "screen " << width << " " << height << "\n";
  // Only a screen with insets has the line, so records of other screens read as before.
  if (!(safeArea == Insets{}))
    out << "safe-area " << Float(safeArea.top) << " " << Float(safeArea.right) << " "
        << Float(safeArea.bottom) << " " << Float(safeArea.left) << "\n";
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
  return body + "check " + Checksum(body) + "\n";
}

std::optional<Recording> Recording::Parse(const std::string& text, std::string& error) {
  if (text.rfind(std::string(kMagic) + "\n", 0) != 0) {
    error = "is not a hexfuse game record";
    return std::nullopt;
  }
  // The checksum line is the last one, so the search runs from the back. After "check " (6) come
  // 16 digits and a line break, 23 characters at least; a file cut anywhere in that line fails
  // here.
  size_t checkAt = text.rfind("check ");
  if (checkAt == std::string::npos || (checkAt > 0 && text[checkAt - 1] != '\n') ||
      text.size() < checkAt + 6 + 16 + 1 || text.back() != '\n') {
    error = "is cut short (its last line, the checksum, is missing)";
    return std::nullopt;
  }
  std::string body = text.substr(0, checkAt);
  // The 7 is "check " plus the final line break: with checkAt at 100 in a text of 123, 16
  // characters are left. Extra characters would stay in `given` and fail the comparison.
  std::string given = text.substr(checkAt + 6, text.size() - checkAt - 7);
  if (given != Checksum(body)) {
    error = "was changed after it was recorded (its checksum does not match)";
    return std::nullopt;
  }
  Recording rec;
  Reading reading{rec, 0, false, {}};
  constexpr size_t kKinds = sizeof kLines / sizeof kLines[0];
  bool seen[kKinds] = {};
  std::istringstream lines(body);
  std::string line;
  // Skips the magic line, already checked; lineNo starts at 1 so that errors give line numbers of
  // the whole file.
  std::getline(lines, line);
  int lineNo = 1;
  auto bad = [&error, &lineNo](const std::string& what) {
    error = "has a bad line " + std::to_string(lineNo) + " (" + what + ")";
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    Words in(line);
    std::string tag;
    // On a blank line the tag stays empty, matches no row and is reported as an unknown entry.
    in.Word(tag);
    size_t k = 0;
    while (k < kKinds && tag != kLines[k].tag) ++k;
    if (k == kKinds) return bad("unknown entry '" + tag + "'");
    const LineKind& kind = kLines[k];
    if (seen[k] && !kind.repeats) return bad(tag + " twice");
    seen[k] = true;
    reading.why.clear();
    // A reader stops after its own fields, so AtEnd is what refuses surplus words.
    if (!kind.read(in, reading) || !in.AtEnd())
      return bad(reading.why.empty() ? tag : tag + ": " + reading.why);
  }
  // Found now, not once the window is open or the game has run.
  for (size_t k = 0; k < kKinds; ++k) {
    if (kLines[k].required && !seen[k]) {
      error = std::string("has no ") + kLines[k].tag + " line";
      return std::nullopt;
    }
  }
  return rec;
}
