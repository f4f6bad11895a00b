// The program itself, run as a player or a script runs it: bad option values, stopping it
// with a signal, and data folders it can't save into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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

// One run of the program with its output in files.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("hexfuse_program_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv;
      std::string program = HEXFUSE_PROGRAM;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  void Signal(int sig) const { ::kill(pid_, sig); }
  // The exit code, or -1 when it didn't exit within `seconds` (or ended by a signal).
  int Wait(double seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Out() const { return ReadText(dir_ / "out"); }
  std::string Err() const { return ReadText(dir_ / "err"); }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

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
      {{"--seed", "-1"}, "--seed: -1 is out of range"},
      {{"--seed", "12ab"}, "--seed: '12ab' is not a number"},
      {{"--no-such-option"}, "--no-such-option"},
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

// A headless run that nobody stops by frames quits on SIGTERM, SIGINT and SIGHUP through the
// normal quit path (the one that saves).
TEST(ProgramTest, TerminationSignalsQuitCleanly) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_signal_" + std::to_string(::getpid()));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(data);
    Program p({"--headless", "--scene", "Game", "--level", "2", "--data-dir", data.string()});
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

}  // namespace
