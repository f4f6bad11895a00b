// The on-screen log: a tiny logger that writes onto a text element, so that messages can be
// read on a device without a console. ZKDebug holds the app's logger for the whole run;
// TestLog exercises it from the keyboard (L: replacing count, A: appending count).
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

// An empty component kept beside the log for scenes that carry it.
class ZKHelper : public Component {};

namespace ZKLib::Helper {

class ZKILog {
 public:
  virtual ~ZKILog() = default;
  // Replaces the text shown.
  virtual void Log(const std::string& msg) = 0;
  // Adds a line.
  virtual void LogAppend(const std::string& msg) = 0;
};

class ZKLog : public Component, public ZKILog {
 public:
  Text* txtLog = nullptr;
  int maxLines = 10;

  ZKLog();
  void Log(const std::string& msg) override;
  void LogAppend(const std::string& msg) override;
  const std::vector<std::string>& Lines() const { return lines; }

 private:
  std::vector<std::string> lines;
};

// A reference to a logger that reads empty once the logger, when it is a scene object,
// has been destroyed.
class ZKLogRef {
 public:
  ZKLogRef() = default;
  ZKLogRef(ZKILog* log) : log_(log) {
    if (auto* obj = dynamic_cast<Object*>(log)) {
      owner_ = Handle<Object>(obj);
      tracked_ = true;
    }
  }
  ZKILog* get() const { return tracked_ && !owner_ ? nullptr : log_; }

 private:
  ZKILog* log_ = nullptr;
  Handle<Object> owner_;
  bool tracked_ = false;
};

class ZKDebug : public Component, public SingleInstance<ZKDebug> {
 public:
  ZKLog* _logger = nullptr;
  ZKILog* Logger() const { return logger_.get(); }

 protected:
  void Awake() override;

 private:
  Handle<ZKLog> logger_;
};

class TestLog : public Component {
 public:
  bool showLog = false;
  bool showLogAppend = false;
  void ShowLog(bool clear);

 protected:
  void Update() override;
  double UpdateDueIn() const override { return kNotDue; }  // keys only

 private:
  Routine _ShowLog();
  Routine _ShowLogAppend();
};

}  // namespace ZKLib::Helper
