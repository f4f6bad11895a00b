/*
 * The on-screen log is tested directly, by appending and replacing text on a ZKLog, and through
 * TestLog, whose L and A keys start counts that reach the log held by ZKDebug. Appended lines are
 * kept up to a limit, while a replacing message only changes what is displayed. Key presses need a
 * frame to be noticed, and the counts tick once a second of engine time.
 */
#include "zklib/helper/zk_log.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/headless/headless.h"
#include "platform/ui.h"

namespace {

using namespace ZKLib::Helper;

class OnScreenLog : public ::testing::Test {
 protected:
  ZKLog* MakeLog(bool withText = true) {
    Node* n = Node::Create("Log");
    n->AddComponent<Canvas>();
    ZKLog* log = n->AddComponent<ZKLog>();
    if (withText) log->txtLog = Node::Create("Text", n)->AddComponent<Text>();
    return log;
  }
  // The app's log, kept by ZKDebug.
  ZKLog* MakeDebug() {
    Node* n = Node::Create("ZKDebug");
    // Inactive until _logger is set, so ZKDebug starts with its logger in place. The log is a
    // child of the holder and therefore stays alive with it.
    n->SetActive(false);
    ZKLog* log = MakeLog();
    log->node()->SetParent(n);
    n->AddComponent<ZKDebug>()->_logger = log;
    n->SetActive(true);
    return log;
  }

  Headless h;
};

TEST_F(OnScreenLog, KeepsTheLastMaxLinesEachFollowedByALineBreak) {
  ZKLog* log = MakeLog();
  for (int i = 1; i <= 11; ++i) log->LogAppend("line " + std::to_string(i));
  std::string expect;
  // The default limit is 10, so the eleventh line pushes out the first.
  for (int i = 2; i <= 11; ++i) expect += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(log->txtLog->text, expect);
  // A replacing message shows alone and is not kept.
  log->Log("status");
  EXPECT_EQ(log->txtLog->text, "status");
  log->LogAppend("line 12");
  EXPECT_EQ(log->txtLog->text, expect.substr(expect.find('\n') + 1) + "line 12\n");
}

TEST_F(OnScreenLog, WithoutATextLinesAreStillKept) {
  ZKLog* log = MakeLog(false);
  log->maxLines = 2;
  for (const char* l : {"a", "b", "c"}) log->LogAppend(l);
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(OnScreenLog, KeyLCountsInPlaceAndKeyASwitchesToAppending) {
  ZKLog* log = MakeDebug();
  auto* test = Node::Create("TestLog")->AddComponent<TestLog>();
  h.KeyPress(Key::L);
  h.Frame();
  EXPECT_EQ(log->txtLog->text, "Count: 0");
  // Two ticks, with 0.05 seconds to spare for rounding.
  h.RunSeconds(2.05);
  EXPECT_EQ(log->txtLog->text, "Count: 2");
  h.KeyPress(Key::A);
  h.Frame();
  EXPECT_TRUE(test->showLogAppend);
  EXPECT_FALSE(test->showLog);
  EXPECT_EQ(log->txtLog->text, "Count: 0\n");
  h.RunSeconds(1.05);  // the replacing count has stopped at its tick
  EXPECT_EQ(log->txtLog->text, "Count: 0\nCount: 1\n");
  h.KeyPress(Key::A);  // off
  h.Frame();
  h.RunSeconds(2.05);
  // Two more ticks would have made four lines, so the second press did stop the count.
  EXPECT_EQ(log->Lines().size(), 2u);
}

TEST_F(OnScreenLog, KeyLTwiceWithinASecondLeavesTwoCountsRunning) {
  ZKLog* log = MakeDebug();
  Node::Create("TestLog")->AddComponent<TestLog>();
  h.KeyPress(Key::L);
  h.Frame();
  h.RunSeconds(0.3);
  h.KeyPress(Key::L);  // off
  h.Frame();
  h.KeyPress(Key::L);  // on again before the first routine's next tick
  h.Frame();
  EXPECT_EQ(log->txtLog->text, "Count: 0");
  // Timed from the first press, that routine ticks at 1 and 2 seconds; the second started about
  // 0.33 later and ticks at 1.33. Each keeps its own number, so "Count: 1" is written twice.
  h.RunSeconds(0.75);  // the first routine ticks: it is still on
  EXPECT_EQ(log->txtLog->text, "Count: 1");
  h.RunSeconds(0.3);  // the second one ticks
  EXPECT_EQ(log->txtLog->text, "Count: 1");
  h.RunSeconds(0.7);
  EXPECT_EQ(log->txtLog->text, "Count: 2");
}

TEST_F(OnScreenLog, WithoutADebugLoggerTheCountsWriteNothing) {
  Node::Create("TestLog")->AddComponent<TestLog>();
  h.KeyPress(Key::A);
  h.Frame();
  h.RunSeconds(2.05);
  ZKLog* log = MakeDebug();  // appears later: the count had not moved
  h.RunSeconds(1.0);
  // Had the count gone on without a logger, the first line here would carry a higher number.
  EXPECT_EQ(log->txtLog->text, "Count: 0\n");
}

TEST_F(OnScreenLog, TheFirstDebugHolderStaysAcrossScenes) {
  h.engine().RegisterScene("Other", [] {});
  ZKLog* log = MakeDebug();
  // A second holder with its own log, which must not take over from the first.
  MakeDebug();
  h.Frame();
  h.engine().LoadSceneNow("Other");
  ASSERT_NE(ZKDebug::Instance(), nullptr);
  EXPECT_EQ(ZKDebug::Instance()->Logger(), static_cast<ZKILog*>(log));
}

}  // namespace
