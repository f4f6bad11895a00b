// The crash test: the built-in player killed with SIGKILL at random moments, again and again,
// on one data folder. After every kill the save file reads cleanly, holds every change made
// more than a second before the kill, no best score has gone down and no temporary file of an
// earlier run is left.
//
//   HEXFUSE_CRASH_KILLS  kills (default 6; make crash-test runs 200)
//   HEXFUSE_CRASH_SEED   seed of the kill times and levels (default 1)
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <random>

#include "platform/file_prefs.h"
#include "program.h"

namespace {

using program_test::Program;
using program_test::ReadText;
namespace fs = std::filesystem;
using Map = std::map<std::string, PrefStore::Value>;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == 0 && n > 0) ? n : fallback;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Snapshot {
  int64_t at;
  Map values;
};

// The journal the program keeps of its changes (HEXFUSE_PREFS_JOURNAL).
std::vector<Snapshot> ReadJournal(const fs::path& file) {
  std::vector<Snapshot> out;
  std::istringstream in(ReadText(file));
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;  // a line cut short by the kill
    Snapshot s;
    s.at = std::stoll(line.substr(0, space));
    std::string doc = "{\"format\":1,\"values\":" + line.substr(space + 1) + "}";
    if (!FilePrefs::Decode(doc, s.values)) continue;
    out.push_back(std::move(s));
  }
  return out;
}

int64_t BestScore(const Map& m, const std::string& key) {
  auto it = m.find(key);
  if (it == m.end()) return 0;
  const std::string* s = std::get_if<std::string>(&it->second);
  return s ? std::stoll(*s) : 0;
}

TEST(CrashTest, KilledAtRandomMomentsTheSaveIsNeverLostOrDamaged) {
  const long kills = EnvNumber("HEXFUSE_CRASH_KILLS", 6);
  std::mt19937_64 rng(static_cast<uint64_t>(EnvNumber("HEXFUSE_CRASH_SEED", 1)));
  const fs::path dir = fs::temp_directory_path() / ("hexfuse_crash_" + std::to_string(::getpid()));
  const fs::path data = dir / "data", journal = dir / "journal";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Map before;  // the file as the previous run left it
  long midRun = 0, afterWrite = 0, tempsAtKill = 0, bestScores = 0;
  for (long k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    fs::remove(journal);
    int level = 1 + static_cast<int>(rng() % 4);
    std::string seed = std::to_string(rng() % 1000);
    // Every other run plays at the real frame rate, where "a second before the kill" means
    // what it means to a player; the others play flat out (a level in about a third of a
    // second) so that kills also land around the end of a play, where best scores are saved.
    const bool realtime = k % 2 == 0;
    std::vector<std::string> args = {"--headless",          "--autoplay", "--level",
                                     std::to_string(level), "--seed",     seed,
                                     "--data-dir",          data.string()};
    if (realtime) args.push_back("--realtime");
    Program p(args, {{"HEXFUSE_PREFS_JOURNAL", journal.string()}});
    auto wait = realtime ? std::chrono::microseconds(300000 + rng() % 2700000)
                         : std::chrono::microseconds(rng() % 450000);
    std::this_thread::sleep_for(wait);
    int64_t killedAt = MonotonicNs();
    p.Signal(SIGKILL);
    int code = p.Wait(10);
    midRun += code == -1;  // killed, not finished

    std::vector<Snapshot> changes = ReadJournal(journal);
    // The file reads cleanly, and nothing was ever set aside.
    Map now;
    if (fs::exists(data / "prefs.json")) {
      ASSERT_TRUE(FilePrefs::Decode(ReadText(data / "prefs.json"), now))
          << ReadText(data / "prefs.json");
    }
    for (auto& e : fs::directory_iterator(data)) {
      std::string name = e.path().filename().string();
      EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
      // A write cut by this kill may leave its temporary file; an earlier run's is gone once
      // this one has opened the store (it has, when it made a change).
      if (name.find(".tmp-") != std::string::npos) {
        bool ours = name.find(".tmp-" + std::to_string(p.Pid()) + "-") != std::string::npos;
        tempsAtKill += ours;
        if (!changes.empty()) {
          EXPECT_TRUE(ours) << name;
        }
      }
    }

    // Every change made more than a second before the kill is in the file: the file holds
    // the map of that change or of a later one.
    const int64_t deadline = killedAt - 1000000000;
    size_t first = 0;
    for (size_t i = 0; i < changes.size(); ++i)
      if (changes[i].at <= deadline) first = i;
    bool anyDue = !changes.empty() && changes[0].at <= deadline;
    if (anyDue) {
      ++afterWrite;
      bool found = false;
      for (size_t i = first; i < changes.size() && !found; ++i) found = changes[i].values == now;
      EXPECT_TRUE(found) << "the file lost a change made more than a second before the kill ("
                         << (killedAt - changes[first].at) / 1000000 << " ms before it; "
                         << (realtime ? "real time" : "flat out") << ")";
    } else {
      bool found = now == before;
      for (const auto& c : changes) found = found || c.values == now;
      EXPECT_TRUE(found) << "the file holds a map the program never had:\n"
                         << ReadText(data / "prefs.json") << "journal:\n"
                         << ReadText(journal);
    }

    // No best score goes down.
    for (const auto& [key, value] : before) {
      if (key.rfind("SCORE_", 0) == 0) {
        EXPECT_GE(BestScore(now, key), BestScore(before, key)) << key;
      }
    }
    for (const auto& [key, value] : now) bestScores += key.rfind("SCORE_", 0) == 0;
    before = now;
  }
  // A clean run afterwards starts from the same progress and leaves no temporary file.
  Program last({"--headless", "--scene", "Menu", "--frames", "30", "--data-dir", data.string()});
  EXPECT_EQ(last.Wait(), 0);
  for (auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  std::printf(
      "crash test: %ld kills, %ld during a run, %ld with a change due on disk, %ld "
      "temporary files left by a kill (removed at the next start), %ld best scores seen "
      "on disk\n",
      kills, midRun, afterWrite, tempsAtKill, bestScores);
  fs::remove_all(dir);
}

}  // namespace
