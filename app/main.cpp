// hexfuse: the program. Parses the command line, then runs the game in a window (or
// headless), or one of the tools (--check-level, --print-prefs).
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/autoplay.h"
#include "app/check_level.h"
#include "app/cli_values.h"
#include "app/docs.h"
#include "app/game_setup.h"
#include "app/level_report.h"
#include "app/paths.h"
#include "backend/sdl/quit_signals.h"
#include "backend/sdl/sdl_app.h"
#include "backend/sdl/sdl_base_path.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {
fs::path ProgramDir(const char* argv0) {
  std::string base = SdlBasePath();
  if (!base.empty()) return fs::path(base).parent_path();
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

std::string SceneList() {
  std::string out;
  for (const char* name : kSceneNames) out += (out.empty() ? "" : ", ") + std::string(name);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Blocks of 64 KiB and more (rasters, textures and the surfaces they are made in) come
  // straight from the system and go back to it when freed, and a free stretch at the heap's top
  // goes back past 128 KiB. Left to itself, the allocator raises its threshold each time such a
  // block is freed, and from then on serves them from the heap, where what is freed stays
  // taken from the system.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
  CLI::App app{"hexfuse: a hex-grid number-merge puzzle game"};
  app.set_version_flag("--version", std::string("hexfuse ") + HEXFUSE_VERSION);

  GameOptions game;
  SdlConfig sdl;
  std::string window, dataDir, assets;
  std::vector<std::string> checkFiles;
  bool printPrefs = false;
  bool noThreads = false;
  // Numbers are read as text and checked here, so that each bad value gets one clear line.
  std::string levelText, seedText, framesText;
  app.add_option("--scene", game.scene, "Start in this scene (" + SceneList() + ")")
      ->type_name("NAME");
  app.add_option("--level", levelText, "Open this level in the game scene (1 to 100000)")
      ->type_name("N");
  std::string autoplayKind;
  auto* autoplay =
      app.add_option("--autoplay", autoplayKind,
                     "Let a built-in player (smart, the default, casual or greedy) play the "
                     "level and print its result")
          ->expected(0, 1)
          ->type_name("[smart|casual|greedy]");
  app.add_option("--seed", seedText,
                 "Seed of the random source (repeatable games); with --report-levels, the "
                 "seed of the plays")
      ->type_name("N");
  app.add_flag("--mute", sdl.mute, "Start with sound off");
  app.add_option("--data-dir", dataDir, "Folder of the saved progress");
  app.add_option("--assets", assets, "Folder of the game's assets (levels)");
  app.add_option("--window", window, "Window size WIDTHxHEIGHT (default 540x960)")
      ->type_name("WxH");
  std::string safeAreaText;
  app.add_option("--safe-area", safeAreaText,
                 "Screen edges a notch or rounded corners take, as a phone has them: pixels in "
                 "from the top, right, bottom and left (default 0,0,0,0)")
      ->type_name("TOP,RIGHT,BOTTOM,LEFT");
  app.add_option("--font", sdl.font, "Font file for all text (default: DejaVu Sans Bold)");
  app.add_flag("--headless", sdl.headless,
               "No window and no sound: fixed 1/60 s frames, for tests and screenshots");
  app.add_option("--frames", framesText, "Stop after this many frames (0: run until quit)")
      ->type_name("N");
  app.add_flag("--realtime", sdl.realtime,
               "With --headless: run the frames at 60 per second of real time, as a player sees "
               "them (timing and crash tests)");
  app.add_option("--screenshot", sdl.screenshot, "Write the last frame to this PNG file");
  app.add_option("--check-level", checkFiles, "Check level files and print one line each")
      ->expected(1, -1);
  app.add_flag("--print-prefs", printPrefs, "Print the stored preferences as KEY=VALUE lines");
  app.add_flag("--verbose", sdl.verbose,
               "Print the whole log on the terminal (by default only warnings, errors and the "
               "program's answers)");
  // Recorded games.
  std::string recordFile, replayFile;
  app.add_option("--record", recordFile,
                 "Record the game (seed, level, version and every frame's input) to FILE")
      ->type_name("FILE");
  app.add_option("--replay", replayFile,
                 "Play a recorded game back, frame for frame, and check that it ends the same")
      ->type_name("FILE");
  // The difficulty report.
  std::string reportRange, reportFormat = "text";
  ReportOptions report;
  auto* reportLevels =
      app.add_option("--report-levels", reportRange,
                     "Play every level (or N, or FIRST..LAST) with both built-in players and "
                     "print one row of statistics a level")
          ->expected(0, 1)
          ->type_name("[N|FIRST..LAST]");
  bool holdout = false;
  app.add_flag("--holdout", holdout,
               "With --report-levels: play seeds the star scores were not fitted on, and give "
               "confidence intervals");
  app.add_option("--runs", report.runs,
                 "Plays of each level by each player (default 32), also for the editor's Measure")
      ->check(CLI::Range(1, 100000))
      ->type_name("K");
  app.add_option("--jobs", report.jobs, "Worker processes (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->type_name("J");
  app.add_option("--format", reportFormat,
                 "Report format: text, csv, md, or plays (every play on a line)")
      ->check(CLI::IsMember({"text", "csv", "md", "plays"}));
  app.add_flag("--no-threads", noThreads,
               "Run without threads, as the browser build does: the ad networks' answers and "
               "the progress writes happen on the frame loop");
  app.add_option("--ads", game.ads,
                 "Ad networks: sandbox (every request fills), nofill, flaky or off (no ads)")
      ->check(CLI::IsMember({"sandbox", "nofill", "flaky", "off"}));
  // The build writes the manual page and the shell completion from this option table.
  std::string writeDoc;
  app.add_option("--write-doc", writeDoc, "Write a document made from these options")
      ->check(CLI::IsMember({"man", "bash-completion"}))
      ->group("");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << "hexfuse: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (!writeDoc.empty())
    return WriteDoc(app, writeDoc, HEXFUSE_VERSION, HEXFUSE_RELEASE_DATE, std::cout);
  auto bad = [](const char* option, const std::string& why) {
    std::cerr << "hexfuse: " << option << ": " << why << "\n";
    return 2;
  };
  std::string why;
  std::optional<uint64_t> seed;
  if (!levelText.empty()) {
    int64_t v = 0;
    if (!ParseWholeNumber(levelText, 1, 100000, v, why)) return bad("--level", why);
    game.level = static_cast<int>(v);
  }
  if (!framesText.empty()) {
    int64_t v = 0;
    if (!ParseWholeNumber(framesText, 0, 1000000000, v, why)) return bad("--frames", why);
    sdl.frames = static_cast<int>(v);
  }
  if (!seedText.empty()) {
    uint64_t v = 0;
    if (!ParseUnsigned64(seedText, v, why)) return bad("--seed", why);
    seed = v;
  }

  if (autoplay->count() > 0) {
    game.autoplay = true;
    if (!Autoplayer::ParseKind(autoplayKind, game.player))
      return bad("--autoplay", "expected smart, casual or greedy, got '" + autoplayKind + "'");
  }

  fs::path programDir = ProgramDir(argv[0]);
  sdl.dataDir = dataDir.empty() ? DefaultDataDir().string() : dataDir;
  sdl.assetsDir = assets.empty() ? DefaultAssetsDir(programDir).string() : assets;

  if (!checkFiles.empty()) return RunCheckLevel(checkFiles, std::cout);
  if (game.level > 0) {
    // Refused now: the game would open an empty board for a level that does not exist.
    std::error_code ec;
    fs::path file = fs::path(sdl.assetsDir) / "Levels" / std::to_string(game.level);
    if (!fs::is_regular_file(file, ec))
      return bad("--level", "there is no level " + std::to_string(game.level) + " (no file " +
                                file.string() + ")");
  }
  if (holdout && reportLevels->count() == 0) return bad("--holdout", "goes with --report-levels");
  if (reportLevels->count() > 0) {
    ReportFormat format = reportFormat == "csv"     ? ReportFormat::Csv
                          : reportFormat == "md"    ? ReportFormat::Markdown
                          : reportFormat == "plays" ? ReportFormat::Plays
                                                    : ReportFormat::Text;
    ReportRequest request{reportRange, seed, holdout, format};
    return RunReportLevels(sdl.assetsDir, request, report, BuiltInCurveNotes(), std::cout,
                           std::cerr);
  }
  if (printPrefs) return RunPrintPrefs(sdl.dataDir, std::cout, std::cerr);

  if (!recordFile.empty() && !replayFile.empty()) {
    std::cerr << "--record and --replay: one at a time\n";
    return 2;
  }
  if (!recordFile.empty()) {
    // Found out now, not after the game has been played.
    std::error_code ec;
    fs::file_status st = fs::status(recordFile, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
      return bad("--record", recordFile + " is not a regular file");
    fs::path folder = fs::absolute(recordFile, ec).parent_path();
    if (ec || !fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK) != 0)
      return bad("--record", "can't write a file into " + folder.string());
  }
  game.version = HEXFUSE_VERSION;
  game.recordFile = recordFile;
  if (!replayFile.empty()) {
    game.replay = LoadRecording(replayFile, HEXFUSE_VERSION, why);
    if (!game.replay) {
      std::cerr << why << "\n";
      return 2;
    }
    // Without a data folder the replay's progress stays in memory: no folder is opened or
    // locked, so a game running meanwhile keeps saving.
    game.replayInMemory = dataDir.empty();
    sdl.prefsInMemory = game.replayInMemory;
    sdl.width = game.replay->width;
    sdl.height = game.replay->height;
    sdl.safeArea = game.replay->safeArea;
    window.clear();
    safeAreaText.clear();
  }
  if (!recordFile.empty() || !replayFile.empty()) sdl.fixedStep = true;

  if (!window.empty() && !ParseWindowSize(window, 100, 8192, sdl.width, sdl.height, why))
    return bad("--window", why);
  if (!safeAreaText.empty()) {
    int in[4];
    if (!ParseSafeArea(safeAreaText, in, why) || !SafeAreaFits(in, sdl.width, sdl.height, why))
      return bad("--safe-area", why);
    sdl.safeArea = {static_cast<float>(in[0]), static_cast<float>(in[1]),
                    static_cast<float>(in[2]), static_cast<float>(in[3])};
  }
  // A window screenshot waits a second, unless a built-in player decides when the run ends.
  if (!sdl.screenshot.empty() && !sdl.headless && sdl.frames == 0 && !game.autoplay)
    sdl.frames = 60;
  game.threads = !noThreads;
  sdl.threads = !noThreads;
  game.seed = seed;
  game.measure = report;
  game.mute = sdl.mute;
  game.headless = sdl.headless;
  if (game.autoplay && game.scene.empty()) game.scene = "Game";
  if (game.level > 0 && game.scene.empty()) game.scene = "Game";

  if (!sdl.headless && !SdlDisplayAvailable()) {
    std::cerr
        << "hexfuse: no display found; run with --headless (and --frames N --screenshot FILE.png) "
           "to play without one\n";
    return 4;  // `make play` knows this one: the message says it all
  }
  GameSession session(game);
  int code = RunSdl(
      sdl, [&] { session.Boot(); }, [&] { return session.Done(); });
  session.SetQuitSignal(QuitSignal());
  if (code == 0) {
    code = session.ExitCode();
  } else if (code == kExitProgressNotSaved) {
    // Progress was not saved: that is the run's result unless the game itself failed.
    if (session.ExitCode() != 0) code = session.ExitCode();
  } else {
    code = 1;
  }
  if (!session.Finish(std::cout, std::cerr) && code == 0) code = 1;
  return code;
}
