/*
 * Draws messages on a text element and runs two once-a-second counters that exercise it. Key
 * presses only flip flags and start coroutines; each coroutine checks its flag on waking and ends
 * itself when it is off.
 */
#include "zklib/helper/zk_log.h"

#include "platform/input.h"

namespace ZKLib::Helper {

ZKLog::ZKLog() { lines.reserve(10); }

void ZKLog::Log(const std::string& msg) {
  if (txtLog) txtLog->text = msg;
}

void ZKLog::LogAppend(const std::string& msg) {
  // Drops one oldest line before adding, so with maxLines 10 the eleventh message pushes out the
  // first. Log leaves this history alone, so the next append brings it back.
  if (static_cast<int>(lines.size()) >= maxLines && !lines.empty()) lines.erase(lines.begin());
  lines.push_back(msg);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  Log(text);
}

void ZKDebug::Awake() {
  if (ClaimPersistent(this)) logger_ = Handle<ZKLog>(_logger);
}

void TestLog::Update() {
  if (Input::GetKeyDown(Key::L))
    ShowLog(true);
  else if (Input::GetKeyDown(Key::A))
    ShowLog(false);
}

void TestLog::ShowLog(bool clear) {
  if (clear) {
    showLogAppend = false;
    if (showLog) {
      showLog = false;
    } else {
      showLog = true;
      StartRoutine(_ShowLog());
    }
  } else {
    // Turns the replacing counter off so the two modes don't overwrite each other's text.
    showLog = false;
    if (!showLogAppend) {
      showLogAppend = true;
      StartRoutine(_ShowLogAppend());
    } else {
      showLogAppend = false;
    }
  }
}

namespace {
ZKILog* AppLogger() {
  ZKDebug* debug = ZKDebug::Instance();
  return debug ? debug->Logger() : nullptr;
}
std::string CountText(int count) { return "Count: " + std::to_string(count); }
}  // namespace

Routine TestLog::_ShowLog() {
  int count = 0;
  while (true) {
    if (!showLog) co_return;
    if (ZKILog* logger = AppLogger()) logger->Log(CountText(count++));
    co_await Seconds(1);
  }
}

Routine TestLog::_ShowLogAppend() {
  int count = 0;
  while (true) {
    if (!showLogAppend) co_return;
    // The count advances only when a logger exists.
    if (ZKILog* logger = AppLogger()) logger->LogAppend(CountText(count++));
    co_await Seconds(1);
  }
}

}  // namespace ZKLib::Helper
