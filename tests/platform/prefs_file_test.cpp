// The preference file under damage, old and new formats, a second instance and folders that
// can't be written: progress is never silently reset, overwritten or lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_prefs.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

class PrefsFile : public ::testing::Test {
 protected:
  PrefsFile() {
    dir = fs::temp_directory_path() /
          ("hexfuse_prefsfile_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~PrefsFile() override { fs::remove_all(dir); }
  void WriteFile(const std::string& text, const std::string& name = "prefs.json") {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string ReadFile(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<fs::path> Aside() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0)
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::map<std::string, PrefStore::Value> OnDisk() const {
    std::map<std::string, PrefStore::Value> v;
    EXPECT_TRUE(FilePrefs::Decode(ReadFile(dir / "prefs.json"), v));
    return v;
  }
  fs::path dir;
  FilePrefs::Writer writer = FilePrefs::Writer::Thread;
  static inline int counter = 0;
};

// Cases that write: with a writer thread, and on the frame loop (no threads, as in the browser).
class PrefsWriters : public PrefsFile, public ::testing::WithParamInterface<FilePrefs::Writer> {
 protected:
  PrefsWriters() { writer = GetParam(); }
};

bool ErrorMentions(const MemoryLogSink& log, const std::string& part) {
  for (auto& e : log.entries)
    if (e.level == LogLevel::Error && e.message.find(part) != std::string::npos) return true;
  return false;
}

struct BadValue {
  const char* name;
  const char* json;
};

class OneBadValue : public PrefsFile, public ::testing::WithParamInterface<BadValue> {};

// One key that is not a 32-bit integer or a string costs that key only.
TEST_P(OneBadValue, KeepsEveryOtherKeyAndTheOriginal) {
  std::string text = std::string("{\"format\":1,\"values\":{\"LEVEL\":7,\"BAD\":") +
                     GetParam().json + ",\"SCORE_3\":\"540\",\"PASSTURN\":-2147483648}}";
  WriteFile(text);
  MemoryLogSink log;
  {
    FilePrefs prefs(dir);
    EXPECT_EQ(prefs.LoadStatus(), FilePrefs::Status::KeysDropped);
    EXPECT_EQ(prefs.DroppedKeys(), std::vector<std::string>{"BAD"});
    EXPECT_EQ(prefs.GetInt("LEVEL", 1), 7);
    EXPECT_EQ(prefs.GetString("SCORE_3", "0"), "540");
    EXPECT_EQ(prefs.GetInt("PASSTURN", 5), INT32_MIN);
    EXPECT_FALSE(prefs.HasKey("BAD"));
    EXPECT_TRUE(prefs.SavesProgress());
    EXPECT_TRUE(ErrorMentions(log, "\"BAD\""));
  }
  ASSERT_EQ(Aside().size(), 1u);
  EXPECT_EQ(ReadFile(Aside()[0]), text);  // the original, byte for byte
  auto kept = OnDisk();                   // and the file itself is clean again
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(std::get<int>(kept["LEVEL"]), 7);
}

INSTANTIATE_TEST_SUITE_P(Values, OneBadValue,
                         ::testing::Values(BadValue{"Float", "1.5"}, BadValue{"Bool", "true"},
                                           BadValue{"Null", "null"},
                                           BadValue{"Above32Bits", "2147483648"},
                                           BadValue{"Below32Bits", "-2147483649"},
                                           BadValue{"Huge", "18446744073709551615"},
                                           BadValue{"Array", "[1]"}, BadValue{"Object", "{}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two damaged files set aside within one second (or with names already taken) both survive.
TEST_F(PrefsFile, AsideFilesNeverReplaceEarlierOnes) {
  // Names the clock will give in the next two seconds, already taken by earlier files.
  std::time_t now = std::time(nullptr);
  for (std::time_t t : {now, now + 1}) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    WriteFile(std::string("earlier ") + stamp, std::string("prefs.json.damaged-") + stamp);
  }
  for (const char* damaged : {"first {", "second {", "third {"}) {
    WriteFile(damaged);
    FilePrefs prefs(dir);
    EXPECT_EQ(prefs.LoadStatus(), FilePrefs::Status::Damaged);
    EXPECT_TRUE(prefs.All().empty());
    EXPECT_FALSE(prefs.AsidePath().empty());
    EXPECT_FALSE(fs::exists(dir / "prefs.json"));
  }
  std::vector<std::string> contents;
  for (auto& p : Aside()) contents.push_back(ReadFile(p));
  std::sort(contents.begin(), contents.end());
  ASSERT_EQ(contents.size(), 5u);
  EXPECT_EQ(contents[2], "first {");
  EXPECT_EQ(contents[3], "second {");
  EXPECT_EQ(contents[4], "third {");
  EXPECT_EQ(contents[0].rfind("earlier ", 0), 0u);
  EXPECT_EQ(contents[1].rfind("earlier ", 0), 0u);
}

// A file that can't be read is not damaged: it stays, and nothing is written over it. A FIFO
// or a folder in its place is refused without waiting on it (a FIFO's open would wait for a
// writer for good, before the game could even answer SIGTERM).
TEST_P(PrefsWriters, UnreadableFileIsLeftAloneAndNeverWritten) {
  const struct {
    const char* name;
    bool (*make)(const fs::path&);
    const char* says;
  } cases[] = {
      {"a folder", [](const fs::path& p) { return fs::create_directories(p); },
       "it is not a regular file"},
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "prefs.json";
    ASSERT_TRUE(c.make(file));
    MemoryLogSink log;
    bool waited = false;
    {
      // Should the open wait on the FIFO after all, a writer comes along to end the wait.
      std::atomic<bool> done{false};
      std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        waited = true;
        int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      });
      FilePrefs prefs(dir, "prefs.json", FilePrefs::Mode::ReadWrite, writer);
      done = true;
      watchdog.join();
      EXPECT_FALSE(waited);
      EXPECT_EQ(prefs.LoadStatus(), FilePrefs::Status::Unreadable);
      EXPECT_FALSE(prefs.SavesProgress());
      EXPECT_TRUE(ErrorMentions(log, "can't be read (" + std::string(c.says) + ")"));
      prefs.SetInt("LEVEL", 4);
      prefs.Tick(5);
      prefs.Flush();
    }
    EXPECT_FALSE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(Aside().empty());
  }
}

// A newer version's file is read but never rewritten by this one.
TEST_P(PrefsWriters, NewerFormatIsReadButNotWrittenOver) {
  const std::string text = "{\"format\":2,\"values\":{\"LEVEL\":3,\"NEW\":{\"x\":1}}}";
  WriteFile(text);
  MemoryLogSink log;
  {
    FilePrefs prefs(dir, "prefs.json", FilePrefs::Mode::ReadWrite, writer);
    EXPECT_EQ(prefs.LoadStatus(), FilePrefs::Status::Newer);
    EXPECT_EQ(prefs.GetInt("LEVEL", 1), 3);
    EXPECT_FALSE(prefs.SavesProgress());
    EXPECT_TRUE(ErrorMentions(log, "newer version"));
    prefs.SetInt("LEVEL", 9);
    prefs.Flush();
  }
  EXPECT_EQ(ReadFile(dir / "prefs.json"), text);
  EXPECT_TRUE(Aside().empty());
}

// Two instances on one folder: the second reads but does not save, so it can't undo the
// first one's new best score; once the first is gone a new one saves again.
TEST_P(PrefsWriters, SecondInstanceOnAFolderDoesNotSave) {
  MemoryLogSink log;
  auto first = std::make_unique<FilePrefs>(dir, "prefs.json", FilePrefs::Mode::ReadWrite, writer);
  first->SetString("SCORE_1", "10");
  first->Flush();
  {
    FilePrefs second(dir, "prefs.json", FilePrefs::Mode::ReadWrite, writer);
    EXPECT_FALSE(second.SavesProgress());
    EXPECT_TRUE(ErrorMentions(log, "Another instance"));
    EXPECT_EQ(second.GetString("SCORE_1", "0"), "10");
    first->SetString("SCORE_1", "99");
    first->Flush();
    second.SetString("SCORE_1", "11");
    second.SetInt("PASSTURN", 1);
    second.Flush();
  }
  EXPECT_EQ(std::get<std::string>(OnDisk()["SCORE_1"]), "99");
  first.reset();
  FilePrefs third(dir, "prefs.json", FilePrefs::Mode::ReadWrite, writer);
  EXPECT_TRUE(third.SavesProgress());
  third.SetInt("PASSTURN", 2);
  third.Flush();
  EXPECT_EQ(std::get<int>(OnDisk()["PASSTURN"]), 2);
  for (auto& e : fs::directory_iterator(dir))  // no temporary file stays behind
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A change reaches the disk soon in real time even when no frame runs (a stalled frame loop).
TEST_F(PrefsFile, WrittenSoonAfterAChangeEvenWithoutFrames) {
  FilePrefs prefs(dir);
  prefs.SetString("SCORE_2", "77");
  auto start = std::chrono::steady_clock::now();
  while (!fs::exists(dir / "prefs.json") &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(fs::exists(dir / "prefs.json"));
  EXPECT_GE(waited, prefs.wallWriteDelay * 0.9);  // changes are gathered, not written one by one
  EXPECT_EQ(std::get<std::string>(OnDisk()["SCORE_2"]), "77");
}

// A folder that can't be written is said once at start; changes are not tried again and again.
TEST_P(PrefsWriters, UnwritableFolderIsReportedOnce) {
  MemoryLogSink log;
  FilePrefs prefs("/proc/hexfuse-no-such-folder", "prefs.json", FilePrefs::Mode::ReadWrite, writer);
  EXPECT_FALSE(prefs.SavesProgress());
  EXPECT_FALSE(prefs.NotSavingReason().empty());
  for (int i = 1; i <= 10; ++i) {
    prefs.SetInt("LEVEL", i);
    prefs.Tick(i * 1.5);
  }
  prefs.Flush();
  int errors = 0;
  for (auto& e : log.entries) errors += e.level == LogLevel::Error;
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(ErrorMentions(log, "will not be saved"));
}

// Without a writer thread a change is written by the first frame once it is due in real time
// (frames that come fast), or in game time (frames that stall), and at once on Flush.
TEST_F(PrefsFile, OnTheFrameLoopAChangeIsWrittenOnceItIsDue) {
  FilePrefs prefs(dir, "prefs.json", FilePrefs::Mode::ReadWrite, FilePrefs::Writer::FrameLoop);
  EXPECT_TRUE(std::isinf(prefs.WriteDueIn()));
  prefs.SetString("SCORE_2", "77");
  EXPECT_GT(prefs.WriteDueIn(), 0.0);
  EXPECT_LE(prefs.WriteDueIn(), prefs.wallWriteDelay);
  prefs.Tick(0.01);
  EXPECT_FALSE(fs::exists(dir / "prefs.json"));  // gathered, not written one by one
  std::this_thread::sleep_for(std::chrono::duration<double>(prefs.wallWriteDelay + 0.02));
  EXPECT_FALSE(fs::exists(dir / "prefs.json"));  // no thread: nothing happens between frames
  EXPECT_EQ(prefs.WriteDueIn(), 0.0);
  prefs.Tick(0.02);
  EXPECT_EQ(std::get<std::string>(OnDisk()["SCORE_2"]), "77");
  EXPECT_EQ(prefs.WritesDone(), 1u);
  EXPECT_TRUE(std::isinf(prefs.WriteDueIn()));

  prefs.SetString("SCORE_2", "78");
  prefs.Tick(0.02 + prefs.writeDelay);  // a long frame: due in game time
  EXPECT_EQ(std::get<std::string>(OnDisk()["SCORE_2"]), "78");
  prefs.SetString("SCORE_2", "79");
  prefs.Flush();
  EXPECT_EQ(std::get<std::string>(OnDisk()["SCORE_2"]), "79");
  EXPECT_EQ(prefs.WritesDone(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Writer, PrefsWriters,
                         ::testing::Values(FilePrefs::Writer::Thread, FilePrefs::Writer::FrameLoop),
                         [](const auto& info) {
                           return info.param == FilePrefs::Writer::Thread ? "Thread" : "FrameLoop";
                         });

}  // namespace
