#include "platform/file_prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.h"

namespace fs = std::filesystem;

FilePrefs::FilePrefs(fs::path folder, std::string fileName)
    : folder_(std::move(folder)), path_(folder_ / fileName) {
  std::error_code ec;
  if (!fs::exists(folder_, ec)) {
    fs::create_directories(folder_, ec);
    if (ec) Log::Error("Couldn't create the data folder " + folder_.string() + ": " + ec.message());
    ::chmod(folder_.c_str(), 0700);
  }
  Load();
  writer_ = std::thread([this] { WriterLoop(); });
}

FilePrefs::~FilePrefs() {
  Flush();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (writer_.joinable()) writer_.join();
}

std::string FilePrefs::Encode(const std::map<std::string, Value>& values) {
  nlohmann::json obj = nlohmann::json::object();
  for (auto& [k, v] : values) {
    if (const int* i = std::get_if<int>(&v))
      obj[k] = *i;
    else
      obj[k] = std::get<std::string>(v);
  }
  nlohmann::json doc = {{"format", 1}, {"values", obj}};
  return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool FilePrefs::Decode(const std::string& text, std::map<std::string, Value>& values) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto it = doc.find("values");
  if (it == doc.end() || !it->is_object()) return false;
  std::map<std::string, Value> out;
  for (auto& [k, v] : it->items()) {
    if (v.is_number_integer()) {
      auto n = v.get<int64_t>();
      if (n < INT32_MIN || n > INT32_MAX) return false;
      out[k] = static_cast<int>(n);
    } else if (v.is_string()) {
      out[k] = v.get<std::string>();
    } else {
      return false;
    }
  }
  values = std::move(out);
  return true;
}

void FilePrefs::Load() {
  std::error_code ec;
  fs::remove(fs::path(path_.string() + ".tmp"), ec);  // left by a write that never finished
  if (!fs::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (in && Decode(ss.str(), values_)) return;
  values_.clear();
  std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  fs::path aside = path_.string() + ".damaged-" + stamp;
  fs::rename(path_, aside, ec);
  Log::Error("The saved progress in " + path_.string() + " could not be read; it was moved to " +
             aside.string() + " and the game starts from defaults");
}

void FilePrefs::Changed() {
  dirty_ = true;
  if (dirtySince_ < 0) dirtySince_ = now_;
}

void FilePrefs::Tick(double now) {
  now_ = now;
  if (dirty_ && now - dirtySince_ >= writeDelay) Queue();
}

void FilePrefs::Queue() {
  std::string text = Encode(values_);
  dirty_ = false;
  dirtySince_ = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_ = std::move(text);
    hasPending_ = true;
  }
  cv_.notify_all();
}

void FilePrefs::Flush() {
  if (dirty_) Queue();
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return !hasPending_ && !writing_; });
}

void FilePrefs::WriterLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return hasPending_ || stop_; });
    if (hasPending_) {
      std::string text = std::move(pending_);
      hasPending_ = false;
      writing_ = true;
      lock.unlock();
      WriteFile(text);
      lock.lock();
      writing_ = false;
      cv_.notify_all();
      continue;
    }
    if (stop_) return;
  }
}

bool FilePrefs::WriteFile(const std::string& text) {
  std::string tmp = path_.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "[error] Couldn't save progress to %s: %s\n", tmp.c_str(),
                 std::strerror(errno));
    return false;
  }
  const char* p = text.data();
  size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "[error] Couldn't save progress to %s: %s\n", path_.c_str(),
                 std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  int dfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
