#include "app/cli_values.h"

#include <limits>

namespace {

// False when nothing is left from that position, which rejects an empty text and a lone minus
// sign.
bool AllDigits(const std::string& s, size_t from) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

bool ParseWholeNumber(const std::string& text, int64_t lo, int64_t hi, int64_t& value,
                      std::string& error) {
  const std::string range = " (expected " + std::to_string(lo) + " to " + std::to_string(hi) + ")";
  bool negative = !text.empty() && text[0] == '-';
  if (!AllDigits(text, negative ? 1 : 0)) {
    error = Quoted(text) + " is not a number" + range;
    return false;
  }
  // Digits beyond what fits are out of range, not "not a number".
  int64_t acc = 0;
  bool overflow = false;
  for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    int d = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. With 922337203685477580 so
    // far, a 7 still fits and an 8 does not.
    if (acc > (std::numeric_limits<int64_t>::max() - d) / 10) {
      overflow = true;
      break;
    }
    acc = acc * 10 + d;
  }
  if (negative) acc = -acc;
  if (overflow || acc < lo || acc > hi) {
    error = text + " is out of range" + range;
    return false;
  }
  value = acc;
  return true;
}

bool ParseUnsigned64(const std::string& text, uint64_t& value, std::string& error) {
  const std::string range =
      " (expected 0 to " + std::to_string(std::numeric_limits<uint64_t>::max()) + ")";
  // Out of range only when digits follow the sign: -5 is a number that does not fit, -x is no
  // number.
  if (!text.empty() && text[0] == '-' && AllDigits(text, 1)) {
    error = text + " is out of range" + range;
    return false;
  }
  if (!AllDigits(text, 0)) {
    error = Quoted(text) + " is not a number" + range;
    return false;
  }
  uint64_t acc = 0;
  for (char c : text) {
    auto d = static_cast<uint64_t>(c - '0');
    if (acc > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      error = text + " is out of range" + range;
      return false;
    }
    acc = acc * 10 + d;
  }
  value = acc;
  return true;
}

bool ParseWindowSize(const std::string& text, int lo, int hi, int& width, int& height,
                     std::string& error) {
  size_t x = text.find_first_of("xX");
  int64_t w = 0, h = 0;
  std::string unused;
  // A side above INT32_MAX fails here with the format message, so the casts to int below fit. The
  // minus signs are looked for separately because -0 parses as 0. text[x + 1] is read only once
  // the height has parsed, so it exists.
  if (x == std::string::npos || !ParseWholeNumber(text.substr(0, x), 0, INT32_MAX, w, unused) ||
      !ParseWholeNumber(text.substr(x + 1), 0, INT32_MAX, h, unused) || text[0] == '-' ||
      text[x + 1] == '-') {
    error = "expected WIDTHxHEIGHT such as 540x960, got " + Quoted(text);
    return false;
  }
  if (w < lo || w > hi || h < lo || h > hi) {
    error = text + " is out of range (expected " + std::to_string(lo) + " to " +
            std::to_string(hi) + " each way)";
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool ParseSafeArea(const std::string& text, int values[4], std::string& error) {
  int parsed[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    size_t comma = k < 3 ? text.find(',', at) : text.size();
    int64_t v = 0;
    std::string unused;
    if (comma == std::string::npos ||
        !ParseWholeNumber(text.substr(at, comma - at), 0, 4096, v, unused) || text[at] == '-') {
      error = "expected TOP,RIGHT,BOTTOM,LEFT in pixels (0 to 4096 each) such as 120,0,60,0, got " +
              Quoted(text);
      return false;
    }
    parsed[k] = static_cast<int>(v);
    at = comma + 1;
  }
  for (int k = 0; k < 4; ++k) values[k] = parsed[k];
  return true;
}

bool SafeAreaFits(const int values[4], int width, int height, std::string& error) {
  if (values[0] + values[2] > height / 2 || values[1] + values[3] > width / 2) {
    error = std::to_string(values[0]) + "," + std::to_string(values[1]) + "," +
            std::to_string(values[2]) + "," + std::to_string(values[3]) +
            " leaves less than half of a " + std::to_string(width) + "x" +
            std::to_string(height) + " screen";
    return false;
  }
  return true;
}
