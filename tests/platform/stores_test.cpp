/*
 * Runs the preference store, the asset folder reader, UI clicks and the draw list against real
 * files and a windowless engine. Several preference tests write through one FilePrefs and read
 * through a second one on the same folder, so the compared values have been through the disk. The
 * store is driven by hand: Tick passes it game time and Flush forces the write. The UI tests build
 * their nodes inside a Headless, which must be created first and which feeds in the presses and
 * frames.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backend/headless/headless.h"
#include "platform/file_prefs.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

// The process id separates test programs running at once, and the counter separates folders within
// one program. The folder is cleared but not created, so a test that plants files must create it
// first.
class TempDir {
 public:
  TempDir() {
    path = fs::temp_directory_path() /
           ("hexfuse_prefs_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
  static inline int counter = 0;
};

TEST(PrefsTest, AwkwardKeysAndValuesRoundTrip) {
  TempDir dir;
  const std::string awkward[] = {
      "with space", "a=b",          "two\nlines", "caf\xc3\xa9 \xe2\x98\x85",
      "",           "\"quoted\"\\", "tab\tend\r"};
  {
    // The folder "data" does not exist yet, so the store has to create it, and the mode checks
    // below see its choice. The block ends this store before the second one opens the same file.
    FilePrefs prefs(dir.path / "data");
    for (const auto& s : awkward) prefs.SetString("k:" + s, s);
    prefs.SetInt("n", -42);
    prefs.Flush();
  }
  FilePrefs again(dir.path / "data");
  // "missing" is none of the stored values, so a lost key cannot pass for the empty string.
  for (const auto& s : awkward) EXPECT_EQ(again.GetString("k:" + s, "missing"), s);
  EXPECT_EQ(again.GetInt("n", 0), -42);
  EXPECT_EQ(again.GetInt("k:a=b", 7), 7);  // a string read as int gives the default
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / "data").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: only the owner may enter the
  // folder or read the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(again.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PrefsTest, WritesSoonAfterAChangeWithoutFlush) {
  TempDir dir;
  FilePrefs prefs(dir.path);
  prefs.wallWriteDelay = 600;  // this test is about game time
  // This tick sets the time the change is counted from. At 10.5 only half a second has passed and
  // no file may exist; at 11.01 the write is due.
  prefs.Tick(10.0);
  prefs.SetInt("LEVEL", 3);
  prefs.Tick(10.5);
  EXPECT_FALSE(fs::exists(prefs.Path()));
  prefs.Tick(11.01);
  // The write happens on the store's own thread; wait for it like a crash a moment later would.
  for (int i = 0; i < 200 && !fs::exists(prefs.Path()); ++i) ::usleep(5000);
  // The file is decoded while the store is still alive, so nothing done at its destruction can
  // account for the contents.
  std::map<std::string, PrefStore::Value> onDisk;
  std::ifstream in(prefs.Path());
  std::stringstream ss;
  ss << in.rdbuf();
  ASSERT_TRUE(FilePrefs::Decode(ss.str(), onDisk));
  EXPECT_EQ(std::get<int>(onDisk["LEVEL"]), 3);
}

TEST(PrefsTest, DamagedFileIsSetAsideAndDefaultsUsed) {
  TempDir dir;
  fs::create_directories(dir.path);
  { std::ofstream(dir.path / "prefs.json") << "{\"format\":1,\"values\":{\"PASST"; }
  { std::ofstream(dir.path / "prefs.json.tmp") << "half a write"; }
  // The sink comes before the store so that it is already listening when the damaged file is read.
  MemoryLogSink log;
  FilePrefs prefs(dir.path);
  EXPECT_EQ(prefs.GetInt("PASSTURN", 5), 5);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries.back().level, LogLevel::Error);
  bool aside = false;
  for (auto& e : fs::directory_iterator(dir.path))
    if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) aside = true;
  EXPECT_TRUE(aside);
  EXPECT_FALSE(fs::exists(dir.path / "prefs.json.tmp"));
  // 8 differs from the default of 5, so reading it back proves that the store still saves after
  // the damage.
  prefs.SetInt("PASSTURN", 8);
  prefs.Flush();
  FilePrefs again(dir.path);
  EXPECT_EQ(again.GetInt("PASSTURN", 5), 8);
}

TEST(PrefsTest, DeleteAllClearsTheFile) {
  TempDir dir;
  {
    FilePrefs prefs(dir.path);
    prefs.SetInt("a", 1);
    prefs.SetString("b", "x");
    // Both values must reach the disk first, otherwise an empty result would not show that
    // DeleteAll removed anything.
    prefs.Flush();
    prefs.DeleteAll();
    prefs.Flush();
  }
  FilePrefs again(dir.path);
  EXPECT_TRUE(again.All().empty());
}

TEST(ResourcesTest, NamesMayNotLeaveTheFolder) {
  TempDir dir;
  fs::create_directories(dir.path / "assets/Levels");
  { std::ofstream(dir.path / "assets/Levels/3") << "5 5"; }
  { std::ofstream(dir.path / "secret") << "no"; }
  // The file "secret" really exists outside the folder, and "Levels//3" would name an existing
  // file to the system, so these refusals must come from the check of the name.
  FolderResources res(dir.path / "assets");
  EXPECT_EQ(res.LoadText("Levels/3").value_or(""), "5 5");
  EXPECT_FALSE(res.LoadText("Levels/4"));
  for (const char* bad : {"../secret", "/etc/passwd", "Levels/../../secret", "", "Levels//3"})
    EXPECT_FALSE(res.LoadText(bad)) << bad;
}

// ---- UI clicks -------------------------------------------------------------------------------

TEST(UiTest, ClickNeedsPressAndReleaseOnTheSameInteractableButton) {
  Headless h(540, 960);
  Node* canvas = Node::Create("canvas");
  canvas->AddComponent<Canvas>();
  Node* bn = Node::Create("button", canvas);
  bn->ui.size = {200, 100};
  bn->AddComponent<Image>();
  auto* button = bn->AddComponent<Button>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  h.Click(bn);
  EXPECT_EQ(clicks, 1);
  // Pressed on the button, released elsewhere: no click.
  Rect r = UiScreenRect(bn);
  // The canvas is 1080 units wide and the window 540 pixels, so sizes halve: the 200 unit button
  // covers 100 pixels, from x 220 to 320. The release at {5, 5} is therefore well outside it.
  EXPECT_NEAR(r.cx, 270, 1e-3);
  EXPECT_NEAR(r.w, 100, 1e-3);
  h.Press({r.cx, r.cy});
  h.Frame();
  EXPECT_TRUE(Input::IsPointerOverUI());
  h.Release({5, 5});
  h.Frame();
  EXPECT_EQ(clicks, 1);
  button->interactable = false;
  h.Click(bn);
  EXPECT_EQ(clicks, 1);
  // A full-screen blocker drawn above it takes the press.
  button->interactable = true;
  // Added after the button under the same parent, so it is drawn later. It has no Button of its
  // own, yet its image is enough to stop the press.
  Node* dim = Node::Create("dim", canvas);
  dim->ui.size = {1080, 1920};
  dim->AddComponent<Image>();
  h.Click(bn);
  EXPECT_EQ(clicks, 1);
}

TEST(UiTest, DrawListOrdersWorldByGroupThenCanvases) {
  Headless h(540, 960);
  SpriteDef def;
  def.name = "test_square";
  SpriteId sq = Sprites::Add(def);
  Node* top = Node::Create("top");
  top->AddComponent<SortingGroup>()->sortingOrder = 5;
  top->AddComponent<SpriteRenderer>()->sprite = sq;
  Node* bottom = Node::Create("bottom");
  bottom->AddComponent<SpriteRenderer>()->sprite = sq;
  Node* canvas = Node::Create("canvas");
  canvas->AddComponent<Canvas>();
  Node* label = Node::Create("label", canvas);
  label->AddComponent<Text>()->text = "Score";
  auto& list = h.Draw();
  // Two sprites and one text; the canvas node adds no command itself. "top" was created first, so
  // only its sorting order can put it above "bottom".
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].kind, DrawCmd::Sprite);
  EXPECT_EQ(list[2].kind, DrawCmd::Text);
  uint64_t hash = h.engine().DrawListHash();
  h.Draw();
  EXPECT_EQ(hash, h.engine().DrawListHash());
  top->SetActive(false);
  EXPECT_EQ(h.Draw().size(), 2u);
  EXPECT_NE(hash, h.engine().DrawListHash());
}

}  // namespace
