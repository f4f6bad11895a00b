#include "platform/resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/log.h"

namespace {
ResourceStore* g_current = nullptr;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A temporary file of a save: "<name>.tmp-<pid>-<n>", or "<level>.tmp" as older versions
// named it (only for level numbers, so that no author's file is taken for one).
bool IsSaveTemporary(const std::string& file) {
  size_t at = file.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  std::string_view rest = std::string_view(file).substr(at + 4);
  if (rest.empty()) return AllDigits(std::string_view(file).substr(0, at));
  if (rest.front() != '-') return false;
  rest.remove_prefix(1);
  size_t dash = rest.find('-');
  return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) &&
         AllDigits(rest.substr(dash + 1));
}
}  // namespace

ResourceStore* ResourceStore::Current() { return g_current; }
void ResourceStore::SetCurrent(ResourceStore* store) { g_current = store; }

bool ResourceStore::IsSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> FolderResources::LoadText(std::string_view name) {
  if (!IsSafeName(name)) {
    Log::Warning("Refused resource name outside the assets folder: " + std::string(name));
    return std::nullopt;
  }
  // Only a regular file is read: a FIFO named like a level would otherwise hold the game.
  std::string text;
  if (ReadRegularFile(root_ / std::filesystem::path(std::string(name)), text) != ReadResult::Ok)
    return std::nullopt;
  return text;
}

bool FolderResources::Has(std::string_view name) {
  if (!IsSafeName(name)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(root_ / std::filesystem::path(std::string(name)), ec);
}

std::vector<std::string> ResourceStore::List(std::string_view /*folder*/) { return {}; }

std::vector<std::string> FolderResources::List(std::string_view folder) {
  std::vector<std::string> names;
  if (!IsSafeName(folder)) return names;
  std::error_code ec;
  std::filesystem::directory_iterator it(root_ / std::filesystem::path(std::string(folder)), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<std::string> MemoryResources::List(std::string_view folder) {
  std::vector<std::string> names;
  std::string prefix = std::string(folder) + "/";
  for (auto it = texts_.lower_bound(prefix); it != texts_.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (name.find('/', prefix.size()) == std::string::npos)
      names.push_back(name.substr(prefix.size()));
  }
  return names;
}

std::optional<std::string> MemoryResources::LoadText(std::string_view name) {
  if (!IsSafeName(name)) return std::nullopt;
  auto it = texts_.find(name);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

bool ResourceStore::SaveText(std::string_view /*name*/, std::string_view /*text*/,
                             std::string& error) {
  error = "the resource store is read-only";
  return false;
}

bool ResourceStore::ClaimForWriting(std::string& /*error*/) { return true; }

FolderResources::~FolderResources() {
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

bool FolderResources::ClaimForWriting(std::string& error) {
  std::error_code ec;
  if (lockFd_ < 0 && !std::filesystem::is_directory(root_, ec)) return true;
  return Lock(error);
}

bool FolderResources::Lock(std::string& error) {
  if (lockFd_ >= 0) return true;
  int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "can't open " + root_.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    error = e == EWOULDBLOCK ? "another editor is saving into " + root_.string()
                             : "can't lock " + root_.string() + ": " + std::strerror(e);
    return false;
  }
  lockFd_ = fd;
  RemoveStaleTemporaries();
  return true;
}

void FolderResources::RemoveStaleTemporaries() {
  namespace fs = std::filesystem;
  // The folder and the folders just under it; links are not followed.
  auto sweep = [](const fs::path& folder, bool descend) {
    std::error_code dirEc;
    std::vector<fs::path> below;
    for (fs::directory_iterator it(folder, dirEc), end; !dirEc && it != end; it.increment(dirEc)) {
      std::error_code e;
      const fs::path& p = it->path();
      fs::file_status st = it->symlink_status(e);
      if (fs::is_directory(st)) {
        if (descend) below.push_back(p);
      } else if (fs::is_regular_file(st) && IsSaveTemporary(p.filename().string()) &&
                 fs::remove(p, e)) {
        Log::Info("Removed " + p.string() + ", left by a save that never ended");
      }
    }
    return below;
  };
  for (const fs::path& sub : sweep(root_, true)) sweep(sub, false);
}

bool FolderResources::SaveText(std::string_view name, std::string_view text, std::string& error) {
  if (!IsSafeName(name)) {
    error = "the name " + std::string(name) + " is outside the assets folder";
    return false;
  }
  namespace fs = std::filesystem;
  fs::path path = root_ / fs::path(std::string(name));
  fs::path folder = path.parent_path();
  // One writer a folder (taken before anything is made in it), and a temporary name that
  // no other write shares.
  std::error_code ec;
  for (const fs::path& make : {root_, folder}) {
    fs::create_directories(make, ec);
    if (ec) {
      error = "can't create " + make.string() + ": " + ec.message();
      return false;
    }
    if (make == root_ && !Lock(error)) return false;
  }
  static std::atomic<unsigned> counter{0};
  std::string tmp =
      path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "can't write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAllTo(fd, text);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "can't write " + path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool MemoryResources::SaveText(std::string_view name, std::string_view text, std::string& error) {
  if (!IsSafeName(name)) {
    error = "the name " + std::string(name) + " is not a resource name";
    return false;
  }
  texts_[std::string(name)] = std::string(text);
  return true;
}
