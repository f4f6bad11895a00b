/*
 * Parses decimal integers in one hand-written loop that the 32-bit and 64-bit readers call with
 * their type's limits; each writes its result only on success.
 */
#include "progress/decimal.h"

#include <limits>

namespace {

bool IsNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool TryParseInteger(std::string_view text, int64_t minValue, int64_t maxValue, int64_t& value) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsNumberSpace(text[i])) i++;
  while (end > i && IsNumberSpace(text[end - 1])) end--;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  if (i == end) return false;
  // Accumulate as a negative number so that the lowest int64 value fits.
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  int64_t acc = 0;
  for (; i < end; i++) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Tests acc * 10 - digit before computing it, since signed overflow is undefined. With acc at
    // -922337203685477580, digit 8 passes and gives exactly the lowest int64, while digit 9 is
    // refused.
    if (acc < (lowest + digit) / 10) return false;
    acc = acc * 10 - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign has no positive int64, so negating it would
    // overflow.
    if (acc == lowest) return false;
    acc = -acc;
  }
  if (acc < minValue || acc > maxValue) return false;
  value = acc;
  return true;
}

bool TryParseInt32(std::string_view text, int& value) {
  int64_t v = 0;
  if (!TryParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
    return false;
  value = static_cast<int>(v);
  return true;
}

bool TryParseInt64(std::string_view text, int64_t& value) {
  return TryParseInteger(text, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), value);
}
