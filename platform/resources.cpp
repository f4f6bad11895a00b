#include "platform/resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/log.h"

namespace {
ResourceStore* g_current = nullptr;
}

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

bool FolderResources::SaveText(std::string_view name, std::string_view text, std::string& error) {
  if (!IsSafeName(name)) {
    error = "the name " + std::string(name) + " is outside the assets folder";
    return false;
  }
  namespace fs = std::filesystem;
  fs::path path = root_ / fs::path(std::string(name));
  fs::path folder = path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "can't create " + folder.string() + ": " + ec.message();
    return false;
  }
  std::string tmp = path.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
