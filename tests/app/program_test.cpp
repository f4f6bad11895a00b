// The program itself, run as a player or a script runs it: bad option values, stopping it
// with a signal, and data folders it can't save into.
#include "program.h"

#include <gtest/gtest.h>

#include "backend/headless/headless.h"
#include "scenes/scenes.h"

namespace {

using program_test::Program;
namespace fs = std::filesystem;

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

int Occurrences(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

struct BadOption {
  std::vector<std::string> args;
  std::string says;
};

TEST(ProgramTest, EveryBadValueGetsOneClearLineAndFails) {
  const BadOption cases[] = {
      {{"--frames", "-1"}, "--frames: -1 is out of range (expected 0 to"},
      {{"--frames", "1e3"}, "--frames: '1e3' is not a number"},
      {{"--level", "abc"}, "--level: 'abc' is not a number (expected 1 to 100000)"},
      {{"--level", "0"}, "--level: 0 is out of range"},
      {{"--level", "99999999999999999999999999"}, "--level: 99999999999999999999999999 is out of"},
      {{"--window", "540x960junk"}, "--window: expected WIDTHxHEIGHT"},
      {{"--window", "20x960"}, "--window: 20x960 is out of range"},
      {{"--safe-area", "120,0,60"}, "--safe-area: expected TOP,RIGHT,BOTTOM,LEFT"},
      {{"--safe-area", "120,0,-60,0"}, "--safe-area: expected TOP,RIGHT,BOTTOM,LEFT"},
      {{"--safe-area", "120,0,60,0,1"}, "--safe-area: expected TOP,RIGHT,BOTTOM,LEFT"},
      {{"--safe-area", "400,0,300,0"}, "--safe-area: 400,0,300,0 leaves less than half of a 540x960"},
      {{"--seed", "-1"}, "--seed: -1 is out of range"},
      {{"--seed", "12ab"}, "--seed: '12ab' is not a number"},
      {{"--level", "999"}, "--level: there is no level 999 (no file "},
      {{"--record", "/tmp"}, "--record: /tmp is not a regular file"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"--autoplay", "wise"}, "--autoplay: expected smart, casual or greedy, got 'wise'"},
      {{"--holdout"}, "--holdout: goes with --report-levels"},
  };
  for (const BadOption& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program p(args);
    EXPECT_EQ(p.Wait(), 2) << c.args[0];
    std::string err = p.Err();
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_EQ(err.rfind("hexfuse: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_LT(err.size(), 200u) << err;
    EXPECT_EQ(p.Out(), "");
  }
}

// Without a display the window can't open: one line of ours, nothing from the display
// libraries, and the exit code make play knows.
TEST(ProgramTest, NoDisplayIsOneLine) {
  Program p({"--level", "1"});
  EXPECT_EQ(p.Wait(), 4);
  std::string err = p.Err();
  EXPECT_EQ(CountLines(err), 1) << err;
  EXPECT_EQ(err.rfind("hexfuse: no display found", 0), 0u) << err;
}

// A headless run that nobody stops by frames quits on SIGTERM, SIGINT and SIGHUP through the
// normal quit path (the one that saves).
TEST(ProgramTest, TerminationSignalsQuitCleanly) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_signal_" + std::to_string(::getpid()));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(data);
    Program p({"--headless", "--scene", "Game", "--level", "2", "--data-dir", data.string(),
               "--verbose"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    p.Signal(sig);
    EXPECT_EQ(p.Wait(10), 0) << strsignal(sig);
    EXPECT_NE(p.Err().find("OnApplicationQuit"), std::string::npos) << strsignal(sig);
    EXPECT_TRUE(fs::exists(data / "prefs.json"));
  }
  fs::remove_all(data);
}

// A data folder that can't be written is said once, and the run's exit code tells.
TEST(ProgramTest, UnwritableDataFolderIsSaidOnceAndFailsTheRun) {
  Program p({"--headless", "--scene", "Game", "--level", "1", "--frames", "300", "--data-dir",
             "/proc/hexfuse"});
  EXPECT_EQ(p.Wait(), 3);
  std::string err = p.Err();
  EXPECT_EQ(Occurrences(err, "will not be saved"), 1) << err;
  EXPECT_EQ(Occurrences(err, "Couldn't save progress"), 0) << err;
}

// A second instance on the same data folder runs without saving and says so.
TEST(ProgramTest, SecondInstanceOnADataFolderDoesNotSave) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_two_" + std::to_string(::getpid()));
  fs::remove_all(data);
  Program first({"--headless", "--scene", "Game", "--data-dir", data.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Program second({"--headless", "--scene", "Game", "--frames", "60", "--data-dir", data.string()});
  EXPECT_EQ(second.Wait(), 3);
  EXPECT_NE(second.Err().find("Another instance"), std::string::npos) << second.Err();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(10), 0);
  fs::remove_all(data);
}

// A game recorded on a notched screen keeps its insets in the record, and its replay plays on
// the same screen to the same end.
TEST(ProgramTest, ARecordKeepsTheScreensSafeArea) {
  fs::path dir = fs::temp_directory_path() / ("hexfuse_notch_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string rec = (dir / "notch.rec").string();
  Program recorded({"--headless", "--level", "1", "--autoplay", "greedy", "--seed", "4",
                    "--window", "1080x2400", "--safe-area", "120,0,60,0", "--record", rec,
                    "--data-dir", (dir / "data").string()});
  ASSERT_EQ(recorded.Wait(60), 0) << recorded.Err();
  EXPECT_NE(program_test::ReadText(rec).find("\nscreen 1080 2400\nsafe-area 120 0 60 0\n"), std::string::npos);
  Program replayed({"--headless", "--replay", rec});
  EXPECT_EQ(replayed.Wait(60), 0) << replayed.Err();
  EXPECT_EQ(replayed.Out(), recorded.Out());
  fs::remove_all(dir);
}

// A built-in player stopped by a termination signal prints where its game stood, says in a
// line what stopped it, and ends the run as every other run stopped so does.
TEST(ProgramTest, ABuiltInPlayerStoppedByASignalSaysSo) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_autoplay_" + std::to_string(::getpid()));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(data);
    Program p(
        {"--headless", "--realtime", "--autoplay", "--level", "2", "--data-dir", data.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p.Signal(sig);
    EXPECT_EQ(p.Wait(10), 0) << strsignal(sig);
    std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
    EXPECT_EQ(p.Err(), "The built-in player was stopped by " + name + " before the game ended\n");
    EXPECT_EQ(p.Out().rfind("result level=2 score=", 0), 0u) << p.Out();
    EXPECT_NE(p.Out().find(" unfinished\n"), std::string::npos) << p.Out();
    EXPECT_EQ(CountLines(p.Out()), 1) << p.Out();
  }
  fs::remove_all(data);
  // Frames running out before the player finishes is a failed run, and says so too.
  Program cut(
      {"--headless", "--autoplay", "--level", "2", "--frames", "30", "--data-dir", data.string()});
  EXPECT_EQ(cut.Wait(), 1);
  EXPECT_EQ(cut.Err(), "The run ended before the built-in player finished the game\n");
  EXPECT_NE(cut.Out().find(" unfinished\n"), std::string::npos) << cut.Out();
  fs::remove_all(data);
}

// A replay without --data-dir opens, makes and locks no data folder: a game running on the
// default folder meanwhile keeps saving, and the replay itself runs.
TEST(ProgramTest, AReplayIntoMemoryTouchesNoDataFolder) {
  fs::path root = fs::temp_directory_path() / ("hexfuse_replay_mem_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home");
  std::string record = (root / "game.rec").string();
  {
    Program rec({"--headless", "--autoplay", "greedy", "--level", "1", "--seed", "7", "--record",
                 record, "--data-dir", (root / "recording").string()});
    ASSERT_EQ(rec.Wait(60), 0) << rec.Err();
  }
  const std::map<std::string, std::string> env = {{"HOME", (root / "home").string()},
                                                  {"XDG_DATA_HOME", (root / "data").string()},
                                                  {"XDG_CACHE_HOME", (root / "cache").string()}};
  {
    Program replay({"--headless", "--replay", record}, env);
    EXPECT_EQ(replay.Wait(60), 0) << replay.Err();
    EXPECT_NE(replay.Err().find("The replay matches the recording"), std::string::npos)
        << replay.Err();
  }
  EXPECT_FALSE(fs::exists(root / "data"));
  EXPECT_FALSE(fs::exists(root / "cache"));
  EXPECT_TRUE(fs::is_empty(root / "home"));
  // Beside a game holding the default data folder.
  Program game({"--headless", "--scene", "Game", "--level", "1"}, env);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  {
    Program replay({"--headless", "--replay", record}, env);
    EXPECT_EQ(replay.Wait(60), 0) << replay.Err();
  }
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(10), 0) << game.Err();
  EXPECT_TRUE(fs::exists(root / "data" / "zorvek" / "hexfuse" / "prefs.json"));
  fs::remove_all(root);
}

// --help names every scene there is and shows the numbers as numbers.
TEST(ProgramTest, HelpListsEverySceneAndTheNumberOptions) {
  Program p({"--help"});
  ASSERT_EQ(p.Wait(), 0);
  std::string help = p.Out();
  std::vector<std::string> scenes;
  {
    Headless h;
    RegisterAllScenes();
    scenes = h.engine().SceneNames();
  }
  ASSERT_GT(scenes.size(), 5u);
  size_t line = help.find("--scene NAME");
  ASSERT_NE(line, std::string::npos) << help;
  std::string sceneLine = help.substr(line, help.find('\n', line) - line);
  for (const std::string& scene : scenes)
    EXPECT_TRUE(sceneLine.find(scene + ",") != std::string::npos ||
                sceneLine.find(scene + ")") != std::string::npos)
        << scene << " in " << sceneLine;
  for (const char* option : {"--level N ", "--seed N ", "--frames N ", "--window WxH "})
    EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
  EXPECT_EQ(help.find(" TEXT "), help.find("--data-dir TEXT ") + 10) << help;
}

// The terminal shows warnings, errors and the program's answers; --verbose shows the whole log.
TEST(ProgramTest, TheTerminalShowsTheWholeLogOnlyWhenVerbose) {
  fs::path root = fs::temp_directory_path() / ("hexfuse_verbose_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::string shot = (root / "shot.png").string();
  const std::vector<std::string> run = {"--headless",   "--scene",    "Game",
                                        "--level",      "1",          "--frames",
                                        "120",          "--data-dir", (root / "data").string(),
                                        "--screenshot", shot};
  const struct {
    bool verbose;
    std::vector<std::string> shows, hides;
  } cases[] = {
      {false, {"[info] Screenshot written to " + shot + "\n"}, {"OnApplicationQuit", "Ads"}},
      {true, {"[info] Screenshot written to " + shot + "\n", "[info] OnApplicationQuit\n"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = run;
    if (c.verbose) args.push_back("--verbose");
    Program p(args);
    EXPECT_EQ(p.Wait(60), 0) << p.Err();
    std::string err = p.Err();
    for (const std::string& s : c.shows) EXPECT_NE(err.find(s), std::string::npos) << s << err;
    for (const std::string& s : c.hides) EXPECT_EQ(err.find(s), std::string::npos) << s << err;
    if (c.verbose) {
      EXPECT_GT(Occurrences(err, "[info]"), 3) << err;
    } else {
      EXPECT_EQ(Occurrences(err, "[info]"), 1) << err;
    }
  }
  // A warning is shown without --verbose.
  Program missing({"--headless", "--scene", "Menu", "--frames", "5", "--assets",
                   (root / "none").string(), "--data-dir", (root / "data").string()});
  EXPECT_EQ(missing.Wait(60), 0);
  EXPECT_NE(missing.Err().find("[warning] The assets folder"), std::string::npos) << missing.Err();
  fs::remove_all(root);
}

// Without threads (the browser's way) the ad networks answer and the progress is written on
// the frame loop: the same play ends the same and stores the same progress.
TEST(ProgramTest, WithoutThreadsAPlayEndsAsWithThreadsAndIsSaved) {
  std::vector<std::string> results, stored;
  for (bool threads : {true, false}) {
    fs::path data = fs::temp_directory_path() /
                    ("hexfuse_threads_" + std::to_string(::getpid()) + (threads ? "_on" : "_off"));
    fs::remove_all(data);
    std::vector<std::string> args = {"--headless", "--level", "2",        "--autoplay",
                                     "--seed",     "11",      "--data-dir", data.string()};
    if (!threads) args.push_back("--no-threads");
    Program play(args);
    ASSERT_EQ(play.Wait(120), 0) << play.Err();
    results.push_back(play.Out());
    Program print({"--print-prefs", "--data-dir", data.string()});
    ASSERT_EQ(print.Wait(), 0) << print.Err();
    stored.push_back(print.Out());
    fs::remove_all(data);
  }
  EXPECT_NE(results[0].find("result level=2"), std::string::npos) << results[0];
  EXPECT_EQ(results[1], results[0]);
  EXPECT_NE(stored[0].find("SCORE_2="), std::string::npos) << stored[0];
  EXPECT_EQ(stored[1], stored[0]);
}

}  // namespace
