// Fuzz target: the preference file decoder. Every input must decode without a crash; what it
// keeps must encode to a clean file that decodes to the same map.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_prefs.h"

namespace {
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, PrefStore::Value> first;
  FilePrefs::Decoded d = FilePrefs::DecodeText(text, first);
  if (!d.readable) {
    Check(first.empty(), "an unreadable text keeps no keys");
    return 0;
  }
  for (const auto& k : d.dropped) Check(first.count(k) == 0, "a dropped key is not kept");
  std::string encoded = FilePrefs::Encode(first);
  std::map<std::string, PrefStore::Value> second;
  FilePrefs::Decoded again = FilePrefs::DecodeText(encoded, second);
  Check(again.readable, "an encoded map reads");
  Check(again.format == FilePrefs::kFormat, "an encoded map has this format");
  Check(again.dropped.empty(), "an encoded map drops nothing");
  Check(second == first, "decode, encode, decode gives the same map");
  Check(FilePrefs::Encode(second) == encoded, "encoding is stable");
  return 0;
}
