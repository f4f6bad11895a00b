// Fuzz target: the game-record reader. Every input must be read without a crash, an overflow
// or a large allocation; a record that reads keeps within its bounds and writes back to a
// text that reads the same. The checksum would stop almost every input at the door, so each
// input is also read with its checksum made right (the body as a hostile writer would sign it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/record.h"

namespace {
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckRecord(const std::string& text) {
  std::string error;
  std::optional<Recording> rec = Recording::Parse(text, error);
  if (!rec) {
    Check(!error.empty(), "a refused record says why");
    return;
  }
  Check(!rec->version.empty(), "a record has a version");
  Check(rec->width >= Recording::kMinScreenSide && rec->width <= Recording::kMaxScreenSide &&
            rec->height >= Recording::kMinScreenSide && rec->height <= Recording::kMaxScreenSide,
        "the screen is within the --window bounds");
  uint64_t last = 0;
  for (const auto& [frame, input] : rec->frames) {
    Check(frame > last && frame - last <= Recording::kMaxFramesBetweenEntries,
          "input frames rise, at most an hour apart");
    Check(input.controlKeys.size() <= input.keys.size(), "control keys are among the keys");
    last = frame;
  }
  Check(rec->endFrame >= last && rec->endFrame - last <= Recording::kMaxFramesBetweenEntries,
        "the end is at most an hour after the last input");
  // Written back, the record reads the same, and writes the same again.
  std::string written = rec->Write();
  std::optional<Recording> again = Recording::Parse(written, error);
  Check(again.has_value(), "a written record reads");
  Check(again->Write() == written, "writing is stable");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckRecord(text);
  // The same text as the body of a record signed over again.
  size_t check = text.rfind("check ");
  std::string body = check == std::string::npos ? text : text.substr(0, check);
  if (!body.empty() && body.back() != '\n') body += '\n';
  CheckRecord(body + "check " + Recording::Checksum(body) + "\n");
  return 0;
}
