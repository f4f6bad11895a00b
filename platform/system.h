// System services: opening an address, the package identifier, today's date and the
// one seedable random source of the game.
#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

struct LocalDate {
  int year = 1900, month = 1, day = 1;
};

class Random {
 public:
  explicit Random(uint64_t seed = 5489u) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  // Uniform integer in [min, max); min when max <= min.
  int Range(int min, int max);
  // Uniform float in [min, max].
  float Range(float min, float max);
  // Uniform float in [0, 1].
  float Value() { return Range(0.f, 1.f); }

  static Random& Current();
  static void SetCurrent(Random* r);

 private:
  std::mt19937_64 gen_;
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // Opens an address in the user's browser. Implementations never pass it through a shell.
  virtual void OpenURL(const std::string& url) = 0;
  virtual LocalDate Today() const;

  std::string packageIdentifier = "com.zorvek.hexfuse";
  // False in a browser tab: the player closes a tab, the game has no quit of its own (and the
  // menu no quit question).
  bool canQuit = true;

  static SystemServices* Current();
  static void SetCurrent(SystemServices* s);
  // True for http:// and https:// addresses (scheme in any case) with a host and without
  // control characters or spaces.
  static bool IsWebAddress(const std::string& url);
};

// Remembers the addresses it was asked to open; used headless and in tests.
class RecordingSystemServices : public SystemServices {
 public:
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
  LocalDate today{2026, 1, 1};
  bool fixedDate = false;
  LocalDate Today() const override { return fixedDate ? today : SystemServices::Today(); }
};
