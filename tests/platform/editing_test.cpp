// The engine pieces the level editor stands on: writing a text resource, text inputs,
// toggle groups and Control shortcuts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

TEST(ResourcesTest, SaveTextReplacesTheFileWholeAndStaysInTheFolder) {
  fs::path root = fs::temp_directory_path() / ("hexfuse_save_" + std::to_string(::getpid()));
  fs::remove_all(root);
  FolderResources res(root / "assets");
  std::string error;
  // The folders are made on the way.
  ASSERT_TRUE(res.SaveText("Levels/21", "1 1\n1 2 3\n2 8\n0 ", error)) << error;
  EXPECT_EQ(res.LoadText("Levels/21").value_or(""), "1 1\n1 2 3\n2 8\n0 ");
  ASSERT_TRUE(res.SaveText("Levels/21", "short", error)) << error;
  EXPECT_EQ(res.LoadText("Levels/21").value_or(""), "short");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "assets" / "Levels"))
    files.push_back(e.path());
  EXPECT_EQ(files, std::vector<fs::path>{root / "assets" / "Levels" / "21"});
  for (const char* bad : {"../outside", "/tmp/abs", "Levels/../../outside", "", "Levels//3"}) {
    error.clear();
    EXPECT_FALSE(res.SaveText(bad, "x", error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_FALSE(fs::exists(root / "outside"));
  // A folder that can't be made: the reason comes back.
  { std::ofstream(root / "assets" / "blocked") << "a file"; }
  EXPECT_FALSE(res.SaveText("blocked/1", "x", error));
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
  fs::remove_all(root);

  MemoryResources mem;
  EXPECT_TRUE(mem.SaveText("Levels/1", "t", error));
  EXPECT_EQ(mem.LoadText("Levels/1").value_or(""), "t");
  EXPECT_FALSE(mem.SaveText("../1", "t", error));
}

class UiInputTest : public ::testing::Test {
 protected:
  UiInputTest() {
    canvas = Node::Create("canvas");
    canvas->AddComponent<Canvas>();
  }
  InputField* MakeField(const std::string& name, Vec2 pos) {
    Node* n = Node::Create(name, canvas);
    n->ui.size = {300, 100};
    n->localPosition = {pos.x, pos.y, 0};
    n->AddComponent<Image>();
    auto* field = n->AddComponent<InputField>();
    field->textComponent = Node::Create("text", n)->AddComponent<Text>();
    return field;
  }
  Headless h{540, 960};
  Node* canvas;
};

// A window that sleeps while nothing is due wakes for each blink of the caret, and for a text
// set directly that the label does not show yet; an idle field is never due.
TEST_F(UiInputTest, AFieldIsDueWhenItsCaretBlinksOrItsLabelIsBehind) {
  InputField* a = MakeField("a", {0, 300});
  h.Frame();
  EXPECT_EQ(h.engine().DueIn(), Component::kNotDue);
  a->text = "7";  // not through SetText: the label follows in the next Update
  EXPECT_EQ(h.engine().DueIn(), 0);
  h.Frame();
  EXPECT_EQ(a->textComponent->text, "7");
  EXPECT_EQ(h.engine().DueIn(), Component::kNotDue);

  h.Click(a->node());
  ASSERT_TRUE(a->focused);
  int blinks = 0;
  std::string last = a->textComponent->text;
  for (int i = 0; i < 130; ++i) {  // a little over two seconds
    double due = h.engine().DueIn();
    h.Frame();
    bool changed = a->textComponent->text != last;
    last = a->textComponent->text;
    if (due > h.step + 1e-4) {
      EXPECT_FALSE(changed) << "frame " << i;
    }
    if (changed) ++blinks;
  }
  EXPECT_EQ(blinks, 4);  // on and off every 0.53 s
}

TEST_F(UiInputTest, InputTakesKeysShowsACaretAndEndsItsEdit) {
  InputField* a = MakeField("a", {0, 300});
  InputField* b = MakeField("b", {0, -300});
  std::vector<std::string> changes, ends;
  a->onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
  a->onEndEdit.Add([&](const std::string& t) { ends.push_back(t); });
  h.Type("9");  // nothing is focused: the text goes nowhere
  h.Frame();
  EXPECT_EQ(a->text, "");

  h.Click(a->node());
  EXPECT_TRUE(a->focused);
  h.Type("12");
  h.Frame();
  h.Type("\xC3\xA9");
  h.Frame();
  h.KeyPress(Key::Backspace);  // a whole character, not one byte
  h.Frame();
  EXPECT_EQ(a->text, "12");
  EXPECT_EQ(changes, (std::vector<std::string>{"12", "12\xC3\xA9", "12"}));
  // The caret blinks after the text while focused.
  std::vector<std::string> shown;
  for (int i = 0; i < 70; ++i) {
    h.Frame();
    if (shown.empty() || shown.back() != a->textComponent->text)
      shown.push_back(a->textComponent->text);
  }
  EXPECT_EQ(shown.size(), 3u);
  for (const std::string& s : shown) EXPECT_TRUE(s == "12|" || s == "12") << s;
  h.KeyPress(Key::Return);
  h.Frame();
  EXPECT_FALSE(a->focused);
  EXPECT_EQ(a->textComponent->text, "12");
  EXPECT_EQ(ends, std::vector<std::string>{"12"});

  // A press elsewhere ends the edit too, before the other input takes focus.
  h.Click(a->node());
  h.Click(b->node());
  EXPECT_FALSE(a->focused);
  EXPECT_TRUE(b->focused);
  EXPECT_EQ(ends.size(), 2u);
  h.Type("7");
  h.Frame();
  EXPECT_EQ(a->text, "12");
  EXPECT_EQ(b->text, "7");
}

TEST_F(UiInputTest, ToggleGroupKeepsExactlyOneOn) {
  auto* group = canvas->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    Node* n = Node::Create("t" + std::to_string(i), canvas);
    n->ui.size = {100, 100};
    n->localPosition = {static_cast<float>(i * 200 - 200), 0, 0};
    n->AddComponent<Image>();
    auto* t = n->AddComponent<Toggle>();
    t->group = group;
    t->onValueChanged.Add(
        [&events, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  h.Click(toggles[0]->node());
  h.Click(toggles[2]->node());
  EXPECT_FALSE(toggles[0]->isOn);
  EXPECT_TRUE(toggles[2]->isOn);
  EXPECT_EQ(group->ActiveToggle(), toggles[2]);
  h.Click(toggles[2]->node());  // the one that is on stays on
  EXPECT_TRUE(toggles[2]->isOn);
  EXPECT_EQ(events, (std::vector<std::string>{"0+", "0-", "2+"}));
  group->allowSwitchOff = true;
  h.Click(toggles[2]->node());
  EXPECT_EQ(group->ActiveToggle(), nullptr);
}

TEST(InputTest, ControlShortcutsAreTheirOwnKeys) {
  Headless h;
  h.KeyPress(Key::Z, true);
  h.KeyPress(Key::Y);
  EXPECT_TRUE(Input::GetKeyDown(Key::Z));
  EXPECT_TRUE(Input::GetControlKeyDown(Key::Z));
  EXPECT_TRUE(Input::GetKeyDown(Key::Y));
  EXPECT_FALSE(Input::GetControlKeyDown(Key::Y));
  h.Frame();
  EXPECT_FALSE(Input::GetControlKeyDown(Key::Z));
}

}  // namespace
