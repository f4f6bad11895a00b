// The diagnostic log: info, warning and error lines sent to every attached sink
// (terminal, the in-memory sink tests read, the on-screen log).
#pragma once
#include <string>
#include <string_view>
#include <vector>

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
};

class Log {
 public:
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  static void Write(LogLevel level, std::string_view message);
  // A line that answers whoever ran the program ("Screenshot written to x.png"): an info line
  // to every sink, which a terminal that shows only warnings and errors shows as well.
  static void Answer(std::string_view message);
  // True while an answer is being written on this thread.
  static bool WritingAnswer();

  static void AddSink(LogSink* sink);
  static void RemoveSink(LogSink* sink);
};

// Prints "[level] message" to standard error. Lines below minLevel are dropped, except answers.
class TerminalLogSink : public LogSink {
 public:
  explicit TerminalLogSink(LogLevel minLevel = LogLevel::Info) : minLevel_(minLevel) {}
  void Write(LogLevel level, std::string_view message) override;

 private:
  LogLevel minLevel_;
};

// Keeps every line; attaches itself for its lifetime.
class MemoryLogSink : public LogSink {
 public:
  struct Entry {
    LogLevel level;
    std::string message;
  };
  MemoryLogSink() { Log::AddSink(this); }
  ~MemoryLogSink() override { Log::RemoveSink(this); }
  MemoryLogSink(const MemoryLogSink&) = delete;
  MemoryLogSink& operator=(const MemoryLogSink&) = delete;
  void Write(LogLevel level, std::string_view message) override {
    entries.push_back({level, std::string(message)});
  }
  bool Contains(std::string_view message) const;
  bool Contains(LogLevel level, std::string_view message) const;
  int Count(std::string_view message) const;
  std::vector<Entry> entries;
};
