// What the OpenGL probe found on this machine, remembered between runs so that the window
// need not wait for the probe: kept in the user's cache folder with a fingerprint of the
// display and of the installed GL driver files, and asked again when either changes.
#pragma once
#include <optional>
#include <string>

// The fingerprint of the display and GL driver the next window would use.
std::string GlProbeFingerprint();
// The answer stored for `fingerprint`, if one is.
std::optional<std::string> ReadGlProbeAnswer(const std::string& fingerprint);
// Stores `answer` for `fingerprint` (quietly does nothing when the cache folder is unusable).
void WriteGlProbeAnswer(const std::string& fingerprint, const std::string& answer);
// The cache file ($XDG_CACHE_HOME/hexfuse/gl-probe, else ~/.cache/hexfuse/gl-probe); empty when
// neither is set.
std::string GlProbeCacheFile();
