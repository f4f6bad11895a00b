#include "platform/system.h"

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
  auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
  if (!starts("http://") && !starts("https://")) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return url.size() > 8;
}
