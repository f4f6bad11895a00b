/*
 * Hands each log line to the attached sinks, in the order they were added. The sink list is
 * process-wide and holds plain pointers it doesn't own, so a sink must be removed before it is
 * destroyed. An answer takes the same path as an info line, with a per-thread flag raised around
 * the write for the terminal sink to consult.
 */
#include "platform/log.h"

#include <algorithm>
#include <cstdio>

namespace {
// Built on first use, so a sink attached during static initialisation finds the list ready.
std::vector<LogSink*>& Sinks() {
  static std::vector<LogSink*> sinks;
  return sinks;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view message) {
  // Copy: a sink may detach itself while being written to.
  auto sinks = Sinks();
  for (LogSink* s : sinks) s->Write(level, message);
}

namespace {
thread_local bool g_answering = false;  // an answer is the writing thread's own
}

void Log::Answer(std::string_view message) {
  // Restored afterwards instead of being set to false, so an answer nested inside another doesn't
  // end the outer one early.
  bool outer = g_answering;
  g_answering = true;
  Write(LogLevel::Info, message);
  g_answering = outer;
}

bool Log::WritingAnswer() { return g_answering; }

void Log::AddSink(LogSink* sink) {
  auto& s = Sinks();
  // A sink added twice would otherwise receive each line twice.
  if (std::find(s.begin(), s.end(), sink) == s.end()) s.push_back(sink);
}

void Log::RemoveSink(LogSink* sink) {
  auto& s = Sinks();
  s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}

void TerminalLogSink::Write(LogLevel level, std::string_view message) {
  if (static_cast<int>(level) < static_cast<int>(minLevel_) && !Log::WritingAnswer()) return;
  std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()),
               message.data());
}

bool MemoryLogSink::Contains(std::string_view message) const { return Count(message) > 0; }

bool MemoryLogSink::Contains(LogLevel level, std::string_view message) const {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const Entry& e) { return e.level == level && e.message == message; });
}

int MemoryLogSink::Count(std::string_view message) const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return e.message == message; }));
}
