// The preference store kept in one JSON file in the player's data folder. Changes are
// written soon after they happen (within about a second), on Flush and on quit; each
// write goes to a temporary file of its own in the same folder, is synced, then renamed
// over the old one, so a crash never leaves a half-written file.
//
// What the store does with the file it finds:
//  - none: starts empty;
//  - read cleanly: uses it;
//  - some keys hold values that are not a 32-bit integer or a string: keeps every other
//    key, keeps the original beside it (prefs.json.damaged-STAMP) and names the dropped keys;
//  - not a preference file at all: moves it aside the same way and starts from defaults;
//  - cannot be read (permissions): leaves it where it is, runs with defaults, never writes;
//  - written by a newer version (a higher format number): reads it, never writes over it.
// An aside file never replaces an earlier one.
//
// Who writes: a writer thread of its own (Writer::Thread), or, where there are no threads
// (the browser build, or --no-threads), the frame loop itself (Writer::FrameLoop): a due write
// then happens in Tick, and Flush writes at once. The file and its timing are the same.
//
// One process at a time saves into a folder: the store takes an advisory lock on
// prefs.json.lock, and a second store on the same folder (another instance of the game)
// reads the progress but does not save. A folder that cannot be written is reported once.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/prefs.h"

class FilePrefs : public PrefStore {
 public:
  enum class Mode {
    ReadWrite,
    // Reads the file and changes nothing on disk: no folder, no lock, no aside file, no
    // write (tools that only look).
    ReadOnly,
  };
  enum class Status {
    Fresh,        // no file yet
    Read,         // read cleanly
    KeysDropped,  // read, but some keys were dropped (see DroppedKeys)
    Damaged,      // not a preference file: set aside (in ReadWrite), defaults used
    Unreadable,   // could not be opened or read: left in place, defaults used
    Newer,        // a newer format: read, never written over
  };
  enum class Writer { Thread, FrameLoop };
  static constexpr int kFormat = 1;

  // Creates the folder (mode 0700) if needed and loads the file if there is one.
  explicit FilePrefs(std::filesystem::path folder, std::string fileName = "prefs.json",
                     Mode mode = Mode::ReadWrite, Writer writer = Writer::Thread);
  ~FilePrefs() override;
  void Flush() override;
  void Tick(double now) override;
  bool SavesProgress() const override;
  const std::filesystem::path& Path() const { return path_; }
  // A change is written after writeDelay seconds of game time (Tick's clock) or
  // wallWriteDelay seconds of real time, whichever comes first: a crash loses at most the
  // last second, however the frames run.
  // (A quarter of a second leaves the rest of the second for a disk slow to sync.)
  double writeDelay = 1.0;
  double wallWriteDelay = 0.25;

  // Appends one line for every change to `file`: the monotonic clock in nanoseconds, a
  // space, and the whole map as one line of JSON (the crash test checks saves against it).
  void JournalChanges(const std::filesystem::path& file);

  // Files written so far (the browser build copies the folder to its lasting storage after
  // each).
  uint64_t WritesDone() const { return writesDone_.load(std::memory_order_relaxed); }
  // Real seconds until the pending change is due to be written (0 when due now), or infinity
  // when nothing waits: a frame loop that sleeps wakes for it (Writer::FrameLoop).
  double WriteDueIn();
  Writer writer() const { return writer_mode_; }

  Status LoadStatus() const { return status_; }
  const std::vector<std::string>& DroppedKeys() const { return dropped_; }
  // Where the damaged original was kept (empty when nothing was set aside).
  const std::filesystem::path& AsidePath() const { return aside_; }
  // Why changes are not saved (empty while they are).
  const std::string& NotSavingReason() const { return notSaving_; }

  // Encodes and decodes the file's text. DecodeText keeps every key whose value is a 32-bit
  // integer or a string and lists the others; `readable` is false when the text is not a
  // preference file at all (values then stays empty).
  struct Decoded {
    bool readable = false;
    int format = 0;
    std::vector<std::string> dropped;
  };
  static std::string Encode(const std::map<std::string, Value>& values);
  static Decoded DecodeText(const std::string& text, std::map<std::string, Value>& values);
  // True only for a clean read of a file of this format (values is left alone otherwise).
  static bool Decode(const std::string& text, std::map<std::string, Value>& values);

 protected:
  void Changed() override;

 private:
  void OpenFolder();
  void Load();
  bool SetAside(bool keepOriginal);
  // Marks the map as due to be written, wallWriteDelay after the first change it holds.
  void Stage();
  void MakeDue();
  void WriterLoop();
  void WritePendingNow();  // Writer::FrameLoop: writes what is pending, on the calling thread
  bool WriteFile(const std::string& text);
  void StopSaving(std::string reason);

  std::filesystem::path folder_, path_, aside_;
  Mode mode_;
  Writer writer_mode_;
  Status status_ = Status::Fresh;
  std::vector<std::string> dropped_;
  std::string notSaving_;
  int lockFd_ = -1;
  int journalFd_ = -1;
  bool dirty_ = false;
  double dirtySince_ = -1;
  double now_ = 0;

  // Guards the map's changes too (writeGuard_): the writer copies the map under it and
  // encodes it on its own thread, so a change costs the frame loop no encoding.
  std::mutex mu_;
  std::condition_variable cv_;
  bool hasPending_ = false, writing_ = false, stop_ = false;
  std::chrono::steady_clock::time_point dueAt_;
  // A write failure seen by the writer thread, reported once on the frame loop.
  std::string writeError_;
  bool writeErrorReported_ = false;
  std::atomic<bool> lastWriteFailed_{false};
  unsigned tmpCounter_ = 0;
  std::atomic<uint64_t> writesDone_{0};
  std::thread writer_;
};
