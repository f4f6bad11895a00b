// The level editor scene run headless: level texts in memory (or a folder), the scene
// loaded and started, and helpers that tap cells, pick palette entries, type into inputs
// and click buttons the way an author does.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "editor/level_editor.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "progress/test_play.h"
#include "scenes/editor_scene.h"
#include "scenes/scenes.h"

// A level text of rows x cols cells, all `code` unless listed in `cells` (row, col, code).
inline std::string LevelText(int rows, int cols, int code = 0,
                             const std::vector<std::vector<int>>& cells = {},
                             const std::string& stars = "100 200 300",
                             const std::string& random = "2 8") {
  std::vector<int> codes(static_cast<size_t>(rows * cols), code);
  for (const auto& c : cells) codes[static_cast<size_t>(c[0] * cols + c[1])] = c[2];
  std::string t =
      std::to_string(rows) + " " + std::to_string(cols) + "\n" + stars + "\n" + random + "\n";
  for (int v : codes) t += std::to_string(v) + " ";
  return t;
}

class EditorScene : public ::testing::Test {
 protected:
  explicit EditorScene(ResourceStore* resources = nullptr) : h(1080, 1920, nullptr, resources) {
    LoadContent();
    RegisterAllScenes();
    TestPlay::TakeReturnLevel();  // nothing left over from an earlier test's play
  }

  void SetLevel(int n, const std::string& text) {
    h.memoryResources().Set("Levels/" + std::to_string(n), text);
  }
  // Loads the editor scene and runs its first frame (the editor's start).
  void Open() {
    h.engine().LoadSceneNow(kEditorSceneName);
    h.Frame();
    editor = LevelEditor::Instance();
    ASSERT_NE(editor, nullptr);
  }

  // A node by path from a root of the scene: "EditorTopBar/Save".
  Node* Find(const std::string& path) {
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    Node* root = h.engine().Root();
    for (size_t i = 0; i < root->ChildCount(); ++i) {
      Node* n = root->Child(i);
      if (n->name != first) continue;
      if (slash == std::string::npos) return n;
      if (Node* found = n->FindChild(path.substr(slash + 1))) return found;
    }
    ADD_FAILURE() << "no node " << path;
    return nullptr;
  }

  void TapCell(int row, int col) { TapWorld(editor->CellCenter(row, col)); }
  void TapWorld(Vec2 p) {
    h.PressWorld({p.x, p.y, 0});
    h.Frame();
    h.ReleaseWorld({p.x, p.y, 0});
    h.Frame();
  }
  // Clicks a palette entry ("None", "Lock", "7", ...).
  void Pick(const std::string& name) { h.Click(Find("EditorPanel/Palette/" + name)); }
  // Clicks a button of the top bar and waits out its pop.
  void Press(const std::string& name) {
    h.Click(Find("EditorTopBar/" + name));
    h.RunSeconds(0.4);
  }
  // Focuses an input, replaces its text and ends the edit with Return.
  void TypeInto(InputField* input, const std::string& text) {
    h.Click(input->node());
    for (size_t i = input->text.size(); i > 0; --i) {
      h.KeyPress(Key::Backspace);
      h.Frame();
    }
    h.Type(text);
    h.Frame();
    h.KeyPress(Key::Return);
    h.Frame();
  }
  std::vector<int> Codes() const {
    std::vector<int> out;
    for (int r = 0; r < editor->ROW; ++r)
      for (int c = 0; c < editor->COL; ++c) out.push_back(editor->CodeAt(r, c));
    return out;
  }

  Headless h;
  LevelEditor* editor = nullptr;
};
