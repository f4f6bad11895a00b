#include "platform/file_prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "platform/log.h"

namespace fs = std::filesystem;

#ifdef __EMSCRIPTEN__
extern "C" int hexfuse_web_holds_progress(void);  // tools/web/library.js
#endif

namespace {

std::string Joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += ", ";
    out += '"' + k + '"';
  }
  return out;
}

// Reads a whole regular file; false with errno set when it cannot be opened or read (EINVAL
// for a folder, a FIFO or a device, which is never opened for reading: a FIFO would wait).
bool ReadAll(const fs::path& path, std::string& out) {
  switch (ReadRegularFile(path, out)) {
    case ReadResult::Ok: return true;
    case ReadResult::Missing: errno = ENOENT; return false;
    case ReadResult::NotRegular: errno = EINVAL; return false;
    case ReadResult::Failed: return false;
  }
  return false;
}

// Copies `from` to a new file `to`; fails (EEXIST) rather than replace one.
bool CopyNew(const fs::path& from, const fs::path& to) {
  std::string text;
  if (!ReadAll(from, text)) return false;
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (!WriteAllTo(fd, text)) {
    int e = errno;
    ::close(fd);
    ::unlink(to.c_str());
    errno = e;
    return false;
  }
  ::fsync(fd);
  ::close(fd);
  return true;
}

}  // namespace

FilePrefs::FilePrefs(fs::path folder, std::string fileName, Mode mode, Writer writer)
    : folder_(std::move(folder)), path_(folder_ / fileName), mode_(mode), writer_mode_(writer) {
  writeGuard_ = &mu_;
  if (mode_ == Mode::ReadWrite) OpenFolder();
  Load();
  if (mode_ == Mode::ReadOnly) StopSaving("it was opened read-only");
  if (!notSaving_.empty()) return;
  if (writer_mode_ == Writer::Thread) writer_ = std::thread([this] { WriterLoop(); });
  if (status_ == Status::KeysDropped) {
    Stage();  // the kept keys replace the damaged file at once
    Flush();
  }
}

FilePrefs::~FilePrefs() {
  // The order matters: Flush waits for the last write, stop_ ends the loop, join waits for the
  // thread, and only then is the lock given up, so another process can't start saving while a
  // write is still running.
  Flush();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
  if (journalFd_ >= 0) ::close(journalFd_);
}

bool FilePrefs::SavesProgress() const {
  return notSaving_.empty() && !lastWriteFailed_.load(std::memory_order_relaxed);
}

void FilePrefs::StopSaving(std::string reason) {
  if (notSaving_.empty()) notSaving_ = std::move(reason);
}

// The folder must exist and be writable, and no other process may be saving into it.
void FilePrefs::OpenFolder() {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) {
    fs::create_directories(folder_, ec);
    if (!ec) ::chmod(folder_.c_str(), 0700);
  }
  fs::path lockPath = path_.string() + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    std::string why = ec ? ec.message() : std::strerror(errno);
    StopSaving("the data folder " + folder_.string() + " can't be written (" + why + ")");
    Log::Error("Progress will not be saved: the data folder " + folder_.string() +
               " can't be written (" + why + "). Give another with --data-dir DIR");
    return;
  }
#ifdef __EMSCRIPTEN__
  // Each browser tab has a file system of its own, so flock sees this tab only: the page has
  // asked the browser's lock manager which tab of the game saves (tools/web/pre.js).
  const bool anotherHolds = hexfuse_web_holds_progress() == 0;
#else
  const bool anotherHolds = ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0;
#endif
  if (anotherHolds) {
    ::close(lockFd_);
    lockFd_ = -1;
    StopSaving("another instance of the game is saving into " + folder_.string());
    Log::Error("Another instance of the game is running on the data folder " + folder_.string() +
               "; this one runs without saving progress");
    return;
  }
  // Temporary files left by writes that never finished (a crash); ours alone, with the lock.
  std::string prefix = path_.filename().string() + ".tmp";
  for (const auto& e : fs::directory_iterator(folder_, ec)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove(e.path(), ec);
  }
}

std::string FilePrefs::Encode(const std::map<std::string, Value>& values) {
  nlohmann::json obj = nlohmann::json::object();
  for (auto& [k, v] : values) {
    if (const int* i = std::get_if<int>(&v))
      obj[k] = *i;
    else
      obj[k] = std::get<std::string>(v);
  }
  nlohmann::json doc = {{"format", kFormat}, {"values", obj}};
  // Bytes that are not valid UTF-8 become the replacement character; the default handler would
  // throw, and on the writer thread an uncaught exception ends the program.
  return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Parses without exceptions and works in two steps: the shape of the document decides `readable`,
// then each value is kept or its key listed in `dropped`. The format number is only reported; the
// callers judge it. With the values a = 5, b = 3000000000 and c = true, the map gets a, and b and
// c are dropped.
FilePrefs::Decoded FilePrefs::DecodeText(const std::string& text,
                                         std::map<std::string, Value>& values) {
  Decoded d;
  values.clear();
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return d;
  auto it = doc.find("values");
  if (it == doc.end() || !it->is_object()) return d;
  d.format = kFormat;  // files from before the number was written
  if (auto f = doc.find("format"); f != doc.end()) {
    // A format too large for an int is clamped, not rejected: 5000000000 becomes INT32_MAX, which
    // is above kFormat, so Load treats the file as newer and leaves it alone. A negative or
    // fractional one leaves `readable` false.
    if (f->is_number_unsigned() && f->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX))
      d.format = static_cast<int>(f->get<uint64_t>());
    else if (f->is_number_unsigned())
      d.format = INT32_MAX;
    else
      return d;  // not a format number: not a file of ours
  }
  d.readable = true;
  for (auto& [k, v] : it->items()) {
    // The parser stores integers without a minus sign as unsigned, so the next branch sees the
    // negative ones. The range is checked before the cast, since 2147483648 would not fit an int.
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)) {
        values[k] = static_cast<int>(v.get<uint64_t>());
        continue;
      }
    } else if (v.is_number_integer()) {
      auto n = v.get<int64_t>();
      if (n >= INT32_MIN && n <= INT32_MAX) {
        values[k] = static_cast<int>(n);
        continue;
      }
    } else if (v.is_string()) {
      values[k] = v.get<std::string>();
      continue;
    }
    d.dropped.push_back(k);
  }
  return d;
}

bool FilePrefs::Decode(const std::string& text, std::map<std::string, Value>& values) {
  std::map<std::string, Value> out;
  Decoded d = DecodeText(text, out);
  if (!d.readable || !d.dropped.empty() || d.format != kFormat) return false;
  values = std::move(out);
  return true;
}

// Keeps the original under a name no earlier aside file has: prefs.json.damaged-STAMP, then
// -STAMP-2, -STAMP-3... With keepOriginal the file also stays where it is.
bool FilePrefs::SetAside(bool keepOriginal) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = path_.string() + ".damaged-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    fs::path candidate = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
    // A hard link never replaces an existing name; a copy made with O_EXCL neither.
    bool made = ::link(path_.c_str(), candidate.c_str()) == 0;
    // Where link fails for another reason, such as a file system without hard links, the text is
    // copied instead. Either way EEXIST only means that this name is taken and the next is tried.
    if (!made && errno != EEXIST) made = CopyNew(path_, candidate);
    if (!made) {
      if (errno == EEXIST) continue;
      return false;
    }
    aside_ = candidate;
    // With keepOriginal both names can point at one inode; the aside text still survives the next
    // save, because WriteFile renames a new file over path_ and never writes into the old one.
    if (!keepOriginal) ::unlink(path_.c_str());
    SyncFolder(folder_);
    return true;
  }
  errno = EEXIST;
  return false;
}

void FilePrefs::Load() {
  std::error_code ec;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // nothing stored yet
    status_ = Status::Unreadable;
  }
  std::string text;
  // A FIFO or a device in its place is never opened for reading (it could wait for ever).
  ReadResult read =
      status_ == Status::Unreadable ? ReadResult::Failed : ReadRegularFile(path_, text);
  if (read != ReadResult::Ok) {
    status_ = Status::Unreadable;
    std::string why =
        read == ReadResult::NotRegular ? "it is not a regular file" : std::strerror(errno);
    StopSaving("the saved progress in " + path_.string() + " can't be read");
    Log::Error("The saved progress in " + path_.string() + " can't be read (" + why +
               "); the game runs with defaults and will not write over it");
    return;
  }
  Decoded d = DecodeText(text, values_);
  const bool writable = mode_ == Mode::ReadWrite && notSaving_.empty();
  if (!d.readable) {
    status_ = Status::Damaged;
    values_.clear();
    std::string where = " (it was left in place)";
    if (writable) {
      where = SetAside(false)
                  ? "; it was moved to " + aside_.string()
                  : " and could not be moved aside (" + std::string(std::strerror(errno)) + ")";
      if (aside_.empty()) StopSaving("the damaged file could not be moved aside");
    }
    Log::Error("The saved progress in " + path_.string() + " is damaged and can't be read" + where +
               "; the game starts from defaults");
    return;
  }
  if (d.format > kFormat) {
    status_ = Status::Newer;
    StopSaving("the file was written by a newer version of the game");
    Log::Error("The saved progress in " + path_.string() +
               " was written by a newer version (format " + std::to_string(d.format) +
               "); it is read, but this version will not write over it");
    return;
  }
  if (!d.dropped.empty()) {
    status_ = Status::KeysDropped;
    dropped_ = d.dropped;
    std::string kept = " (the original was left in place)";
    if (writable) {
      kept = SetAside(true) ? "; the original is kept as " + aside_.string()
                            : "; the original could not be kept aside (" +
                                  std::string(std::strerror(errno)) + ")";
      if (aside_.empty()) StopSaving("the damaged file could not be kept aside");
    }
    Log::Error("Some saved progress in " + path_.string() + " could not be read and was dropped: " +
               Joined(dropped_) + kept + "; every other key was kept");
    return;
  }
  status_ = Status::Read;
}

void FilePrefs::JournalChanges(const fs::path& file) {
  if (journalFd_ >= 0) ::close(journalFd_);
  journalFd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (journalFd_ < 0) Log::Warning("Couldn't open the change journal " + file.string());
}

void FilePrefs::Changed() {
  if (journalFd_ >= 0) {
    nlohmann::json obj = nlohmann::json::object();
    for (auto& [k, v] : values_) {
      if (const int* i = std::get_if<int>(&v))
        obj[k] = *i;
      else
        obj[k] = std::get<std::string>(v);
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::string line = std::to_string(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) +
                       " " + obj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                       "\n";
    ssize_t n = ::write(journalFd_, line.data(), line.size());
    (void)n;
  }
  if (!notSaving_.empty()) return;
  dirty_ = true;
  // dirtySince_ keeps the time of the first change, so a steady stream of changes can't push the
  // write back. With writeDelay 1.0, a change at 5.0 and another at 5.8 are both due by the Tick
  // at 6.0.
  if (dirtySince_ < 0) dirtySince_ = now_;
  Stage();
}

// Tells the writer the map has changed, due wallWriteDelay after the first change it holds:
// the write then happens on time even when frames stall. The writer copies the map itself.
void FilePrefs::Stage() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!hasPending_) {
      hasPending_ = true;
      dueAt_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(wallWriteDelay));
    }
  }
  cv_.notify_all();
}

void FilePrefs::MakeDue() {
  dirty_ = false;
  dirtySince_ = -1;
  if (writer_mode_ == Writer::FrameLoop) {
    WritePendingNow();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (hasPending_) dueAt_ = std::chrono::steady_clock::now();
  }
  cv_.notify_all();
}

void FilePrefs::WritePendingNow() {
  if (!hasPending_ || !notSaving_.empty()) return;
  hasPending_ = false;
  writing_ = true;
  WriteFile(Encode(values_));
  writing_ = false;
}

double FilePrefs::WriteDueIn() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!hasPending_) return std::numeric_limits<double>::infinity();
  double wall = std::chrono::duration<double>(dueAt_ - std::chrono::steady_clock::now()).count();
  return std::max(0.0, wall);
}

void FilePrefs::Tick(double now) {
  now_ = now;
  if (dirty_ && now - dirtySince_ >= writeDelay) MakeDue();
  // Without a writer thread the frame loop writes once the change is due in real time.
  if (writer_mode_ == Writer::FrameLoop && hasPending_ &&
      std::chrono::steady_clock::now() >= dueAt_) {
    dirty_ = false;
    dirtySince_ = -1;
    WritePendingNow();
  }
  // Said once when saving starts to fail, and once when it works again.
  bool failing = lastWriteFailed_.load(std::memory_order_relaxed);
  if (failing != writeErrorReported_) {
    writeErrorReported_ = failing;
    if (failing) {
      std::string why;
      {
        std::lock_guard<std::mutex> lock(mu_);
        why = writeError_;
      }
      Log::Error("Couldn't save progress: " + why);
    } else {
      Log::Info("Progress is saved again");
    }
  }
}

void FilePrefs::Flush() {
  if (writer_mode_ == Writer::FrameLoop) {
    MakeDue();
    return;
  }
  if (!writer_.joinable()) {
    dirty_ = false;
    return;
  }
  MakeDue();
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return !hasPending_ && !writing_; });
}

// Sleeps until a change is due, writes it, and looks again. Waits may end early, so the deadline
// is tested afresh each round. A change that arrives during a write sets hasPending_ again and
// gets its own round. stop_ makes pending work due at once, so the loop ends only when nothing is
// left.
void FilePrefs::WriterLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (hasPending_ && !stop_)
      cv_.wait_until(lock, dueAt_);
    else if (!stop_)
      cv_.wait(lock);
    bool due = hasPending_ && (stop_ || std::chrono::steady_clock::now() >= dueAt_);
    if (due) {
      std::map<std::string, Value> values = values_;  // changes wait for the copy only
      hasPending_ = false;
      writing_ = true;
      lock.unlock();
      WriteFile(Encode(values));
      lock.lock();
      writing_ = false;
      cv_.notify_all();
      continue;
    }
    if (stop_ && !hasPending_) return;
  }
}

bool FilePrefs::WriteFile(const std::string& text) {
  // A name of its own: never shared with another process or an earlier write.
  std::string tmp =
      path_.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++tmpCounter_);
  auto fail = [&](const std::string& what) {
    std::string why = what + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    std::lock_guard<std::mutex> lock(mu_);
    writeError_ = why;
    lastWriteFailed_ = true;
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("can't create " + tmp);
  if (!WriteAllTo(fd, text)) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail("can't write " + tmp);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail("can't write " + tmp);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail("can't replace " + path_.string());
  SyncFolder(folder_);
  lastWriteFailed_ = false;
  writesDone_.fetch_add(1, std::memory_order_relaxed);
  return true;
}
