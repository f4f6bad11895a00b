#include "platform/system.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace {
Random g_defaultRandom;
Random* g_random = &g_defaultRandom;
SystemServices* g_system = nullptr;
}  // namespace

int Random::Range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<int> d(min, max - 1);
  return d(gen_);
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(gen_);
}

Random& Random::Current() { return *g_random; }
void Random::SetCurrent(Random* r) { g_random = r ? r : &g_defaultRandom; }

SystemServices* SystemServices::Current() { return g_system; }
void SystemServices::SetCurrent(SystemServices* s) { g_system = s; }

LocalDate SystemServices::Today() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool SystemServices::IsWebAddress(const std::string& url) {
  // The scheme is matched without regard to case (RFC 3986); a host must follow it.
  auto scheme = [&](const char* p) {
    size_t n = std::strlen(p);
    if (url.size() < n) return size_t{0};
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return size_t{0};
    return n;
  };
  size_t rest = scheme("http://");
  if (rest == 0) rest = scheme("https://");
  if (rest == 0 || rest == url.size()) return false;
  char first = url[rest];
  if (first == '/' || first == '?' || first == '#') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}
