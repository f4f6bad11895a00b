// Level files on disk: two editors on one assets folder, and the temporary files that a
// save killed midway leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor_fixture.h"
#include "platform/resources.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct Scratch {
  fs::path dir =
      fs::temp_directory_path() / ("hexfuse_files_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir / "Levels");
  }
  ~Scratch() { fs::remove_all(dir); }
};

// Two stores on one folder stand for two running editors: each has its own lock and its own
// temporary files, as two processes would.
TEST(LevelFiles, TwoWritersOnOneFolderNeverTearALevel) {
  Scratch s;
  FolderResources first(s.dir), second(s.dir);
  // Long texts, so that a torn file would show.
  const std::string a = LevelText(9, 9, 3), b = LevelText(8, 8, -2, {}, "1 2 3", "3 9");
  WriteFile(s.dir / "Levels" / "1", a);

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::optional<std::string> t = first.LoadText("Levels/1");
      if (!t || (*t != a && *t != b)) ++torn;
    }
  });
  struct Tally {
    int saved = 0, refused = 0;
    std::string error;
  };
  auto writer = [](FolderResources& store, const std::string& text, Tally& tally) {
    for (int i = 0; i < 300; ++i) {
      std::string error;
      if (store.SaveText("Levels/1", text, error)) {
        ++tally.saved;
      } else {
        ++tally.refused;
        tally.error = error;
      }
    }
  };
  Tally ta, tb;
  std::thread wa(writer, std::ref(first), std::cref(a), std::ref(ta));
  std::thread wb(writer, std::ref(second), std::cref(b), std::ref(tb));
  wa.join();
  wb.join();
  stop = true;
  reader.join();

  EXPECT_EQ(torn, 0);
  // One of them has the folder; the other is refused every time, and says why.
  const Tally& winner = ta.saved > 0 ? ta : tb;
  const Tally& loser = ta.saved > 0 ? tb : ta;
  EXPECT_EQ(winner.saved, 300);
  EXPECT_EQ(winner.refused, 0) << winner.error;
  EXPECT_EQ(loser.saved, 0);
  EXPECT_NE(loser.error.find("another editor is saving into " + s.dir.string()), std::string::npos)
      << loser.error;
  EXPECT_EQ(ReadFile(s.dir / "Levels" / "1"), &winner == &ta ? a : b);
  EXPECT_EQ(FilesIn(s.dir / "Levels"), std::set<std::string>{"1"});
}

// What a save that was killed midway leaves: a temporary file beside the level. The editor
// that takes the folder removes those when it opens, and nothing else.
struct Folder : Scratch {
  FolderResources store{dir};
};

class EditorOnAFolder : public Folder, public EditorScene {
 protected:
  EditorOnAFolder() : EditorScene(&store) {}
};

TEST_F(EditorOnAFolder, RemovesStaleTemporaryFilesWhenItOpens) {
  fs::path levels = dir / "Levels";
  WriteFile(levels / "3", LevelText(3, 3));
  const char* stale[] = {"3.tmp", "4.tmp", "3.tmp-4242-1", "12.tmp-77-30"};
  for (const char* name : stale) WriteFile(levels / name, "3 3\n1 2");
  WriteFile(dir / "Levels.tmp-1-2", "x");
  const char* kept[] = {"3", "notes.tmp", "3.tmp-old", "readme.txt"};
  for (const char* name : kept)
    if (!fs::exists(levels / name)) WriteFile(levels / name, "kept");

  Open();
  EXPECT_EQ(FilesIn(levels), std::set<std::string>(std::begin(kept), std::end(kept)));
  EXPECT_FALSE(fs::exists(dir / "Levels.tmp-1-2"));
  EXPECT_EQ(ReadFile(levels / "3"), LevelText(3, 3));
  EXPECT_FALSE(editor->StatusIsError()) << editor->Status();
  // Claiming again is no new start: a file that appears meanwhile stays.
  WriteFile(levels / "5.tmp", "x");
  std::string error;
  ASSERT_TRUE(store.ClaimForWriting(error)) << error;
  EXPECT_TRUE(fs::exists(levels / "5.tmp"));

  // A second store on the folder leaves the first one's files alone.
  FolderResources other(dir);
  EXPECT_FALSE(other.ClaimForWriting(error));
  EXPECT_TRUE(fs::exists(levels / "5.tmp"));
  EXPECT_EQ(error, "another editor is saving into " + dir.string());
}

// ---- The editor on a folder that another editor holds ----------------------------------------

struct HeldFolder : Scratch {
  FolderResources held{dir};  // the editor that came first
  FolderResources store{dir};
};

class SecondEditor : public HeldFolder, public EditorScene {
 protected:
  SecondEditor() : EditorScene(&store) {}
};

TEST_F(SecondEditor, IsToldAtOnceAndSavesNothing) {
  const std::string text = LevelText(4, 4);
  WriteFile(dir / "Levels" / "1", text);
  std::string error;
  ASSERT_TRUE(held.ClaimForWriting(error)) << error;
  WriteFile(dir / "Levels" / "1.tmp-1-1", "in flight");  // the first editor's save
  Open();
  EXPECT_TRUE(editor->StatusIsError());
  EXPECT_NE(editor->Status().find("Another editor is saving into " + dir.string()),
            std::string::npos)
      << editor->Status();
  EXPECT_TRUE(h.ShowsText(editor->Status()));
  EXPECT_TRUE(fs::exists(dir / "Levels" / "1.tmp-1-1"));

  Pick("Lock");
  TapCell(1, 1);
  Press("Save");
  EXPECT_NE(editor->Status().find("Not saved: another editor is saving into"), std::string::npos)
      << editor->Status();
  EXPECT_TRUE(editor->HasUnsavedChanges());
  EXPECT_TRUE(Find("EditorTopBar/Unsaved")->ActiveSelf());
  EXPECT_EQ(ReadFile(dir / "Levels" / "1"), text);
  EXPECT_EQ(FilesIn(dir / "Levels"), (std::set<std::string>{"1", "1.tmp-1-1"}));
}

}  // namespace
