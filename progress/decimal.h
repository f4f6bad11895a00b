// Decimal integers as the level files and the stored scores write them.
#pragma once
#include <cstdint>
#include <string_view>

// Reads a decimal integer: optional sign, ASCII digits, white space (space, tab, carriage
// return, line feed, vertical tab, form feed) allowed around it. False for anything else and
// for values outside [minValue, maxValue]; value is left unchanged then.
bool TryParseInteger(std::string_view text, int64_t minValue, int64_t maxValue, int64_t& value);
bool TryParseInt32(std::string_view text, int& value);
bool TryParseInt64(std::string_view text, int64_t& value);
