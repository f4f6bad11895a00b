#include "backend/sdl/gl_probe_cache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void AddEnv(std::ostringstream& out, const char* name) {
  const char* v = std::getenv(name);
  out << name << '=' << (v ? v : "") << ';';
}

void AddFile(std::ostringstream& out, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  out << path << ':' << static_cast<long long>(st.st_size) << ':'
      << static_cast<long long>(st.st_mtim.tv_sec) << '.' << st.st_mtim.tv_nsec << ';';
}

}  // namespace

std::string GlProbeFingerprint() {
  std::ostringstream out;
  out << "v1;";
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SDL_VIDEODRIVER",
        "SDL_VIDEO_X11_VISUALID", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER",
        "MESA_LOADER_DRIVER_OVERRIDE", "__GLX_VENDOR_LIBRARY_NAME", "LD_LIBRARY_PATH"})
    AddEnv(out, name);
  // The X server's socket is made anew each time a server starts.
  if (const char* display = std::getenv("DISPLAY"); display && display[0] == ':') {
    std::string number = display + 1;
    number = number.substr(0, number.find('.'));
    AddFile(out, "/tmp/.X11-unix/X" + number);
  }
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                          "/usr/lib/i386-linux-gnu", "/usr/lib64", "/usr/lib"})
    for (const char* file : {"libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0", "libGLX_nvidia.so.0",
                             "libEGL_mesa.so.0", "libgallium_dri.so", "dri", "dri/swrast_dri.so",
                             "dri/iris_dri.so", "dri/radeonsi_dri.so"})
      AddFile(out, std::string(dir) + "/" + file);
  return out.str();
}

std::string GlProbeCacheFile() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".cache";
  else
    return "";
  return (base / "hexfuse" / "gl-probe").string();
}

std::optional<std::string> ReadGlProbeAnswer(const std::string& fingerprint) {
  std::string file = GlProbeCacheFile();
  if (file.empty()) return std::nullopt;
  std::ifstream in(file);
  std::string key, answer;
  if (!std::getline(in, key) || !std::getline(in, answer) || key != fingerprint)
    return std::nullopt;
  if (answer != "G" && !(answer.size() > 1 && answer[0] == 'S')) return std::nullopt;
  return answer;
}

void WriteGlProbeAnswer(const std::string& fingerprint, const std::string& answer) {
  std::string file = GlProbeCacheFile();
  if (file.empty()) return;
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return;
    out << fingerprint << '\n' << answer << '\n';
    if (!out.flush()) return;
  }
  fs::rename(tmp, file, ec);
  if (ec) fs::remove(tmp, ec);
}
