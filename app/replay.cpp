#include "app/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "game/game_manager.h"
#include "platform/file_io.h"
#include "platform/prefs.h"
#include "ui/progress_bar.h"

namespace {

bool SameInput(const InputState& a, const InputState& b) {
  return a.held == b.held && a.down == b.down && a.up == b.up && a.pos.x == b.pos.x &&
         a.pos.y == b.pos.y && a.keys == b.keys && a.controlKeys == b.controlKeys &&
         a.typed == b.typed && a.scroll == b.scroll;
}

// What is left of a frame's input for the next one: the pointer, not the frame's events.
InputState Carry(const InputState& s) {
  InputState c;
  c.held = s.held;
  c.pos = s.pos;
  return c;
}

}  // namespace

std::vector<Recording::Pref> SnapshotPrefs() {
  std::vector<Recording::Pref> out;
  if (PrefStore* prefs = PrefStore::Current())
    for (const auto& [key, value] : prefs->All()) {
      if (const int* i = std::get_if<int>(&value))
        out.emplace_back(key, *i);
      else
        out.emplace_back(key, std::get<std::string>(value));
    }
  return out;
}

void RestorePrefs(const std::vector<Recording::Pref>& prefs) {
  PrefStore* store = PrefStore::Current();
  if (!store) return;
  store->DeleteAll();
  for (const auto& [key, value] : prefs) {
    if (const int* i = std::get_if<int>(&value))
      store->SetInt(key, *i);
    else
      store->SetString(key, std::get<std::string>(value));
  }
}

std::string ResultLine(const GameManager* game) {
  if (!game) return "result none";
  const ProgressBar* bar = ProgressBar::Instance();
  std::string line = "result level=" + std::to_string(game->CurrentLevel()) +
                     " score=" + std::to_string(game->Score()) +
                     " stars=" + std::to_string(bar ? bar->StarsCount() : 0);
  if (!game->ResultShown()) return line + " unfinished";
  return line + " passturns=" + std::to_string(game->PassTurnsWon());
}

void InputRecorder::Capture(uint64_t frame) {
  InputState s = Input::Save();
  // An entry at least once an hour, even while nothing changes: a record never has a longer
  // stretch without one.
  uint64_t since = frames.empty() ? frame : frame - frames.back().first;
  if (!SameInput(s, carried_) || since >= Recording::kMaxFramesBetweenEntries)
    frames.emplace_back(frame, s);
  carried_ = Carry(s);
  lastFrame = frame;
}

void InputPlayer::Apply(uint64_t frame) {
  while (next_ < rec_.frames.size() && rec_.frames[next_].first < frame) ++next_;
  if (next_ < rec_.frames.size() && rec_.frames[next_].first == frame) {
    const InputState& s = rec_.frames[next_].second;
    Input::Restore(s);
    carried_ = Carry(s);
    ++next_;
  } else {
    Input::Restore(carried_);
  }
}

std::optional<Recording> LoadRecording(const std::string& file, const std::string& version,
                                       std::string& error) {
  std::string text;
  switch (ReadRegularFile(file, text)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: error = file + ": no such record file"; return std::nullopt;
    case ReadResult::NotRegular:
      error = file + " is not a regular file; not replaying it";
      return std::nullopt;
    case ReadResult::Failed:
      error = file + ": couldn't be read (" + std::strerror(errno) + ")";
      return std::nullopt;
  }
  std::optional<Recording> rec = Recording::Parse(text, error);
  if (!rec) {
    error = file + " " + error + "; not replaying it";
    return std::nullopt;
  }
  if (rec->version != version) {
    error = file + " was recorded by hexfuse " + rec->version + ", this is hexfuse " + version +
            ": a game replays only on the version that recorded it";
    return std::nullopt;
  }
  return rec;
}

bool SaveRecording(const Recording& rec, const std::string& file, std::string& error) {
  // A temporary name of this process alone beside the record, then a rename over it: a reader
  // sees the old record or the new one, and two programs recording to one name never write
  // into the same temporary file.
  static int serial = 0;
  std::string tmp = file + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "couldn't write the record " + file + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAllTo(fd, rec.Write());
  if (ok && ::fsync(fd) != 0) ok = false;
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "couldn't write the record " + file + ": " + std::strerror(e);
    return false;
  }
  return true;
}

std::optional<std::string> ReplayResources::LoadText(std::string_view name) {
  if (std::optional<std::string> text = saved_.LoadText(name)) return text;
  return files_ ? files_->LoadText(name) : std::nullopt;
}

bool ReplayResources::Has(std::string_view name) {
  return saved_.Has(name) || (files_ && files_->Has(name));
}

bool ReplayResources::SaveText(std::string_view name, std::string_view text, std::string& error) {
  return saved_.SaveText(name, text, error);
}
