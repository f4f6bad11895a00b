/*
 * Plays game and editor sessions on a headless engine, saves their input as record files, then
 * checks that a replay ends in the same state and that damaged records are refused. RunSession
 * drives a session frame by frame and snapshots its end into an Outcome; the fixture's Record uses
 * it to make a file and keeps that Outcome to compare with the replay's. LoadRecording or
 * Recording::Parse turns the text back into a Recording, which goes into the options of a second
 * session. The refusal tests edit a good record's text instead, signing it again where the
 * checksum must not be what stops it.
 */
#include "app/replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/autoplay_brain.h"
#include "app/game_setup.h"
#include "backend/headless/headless.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "editor/level_editor.h"
#include "game/game_manager.h"
#include "platform/resources.h"

namespace fs = std::filesystem;

namespace {

// Written into the records and passed again when they are loaded; a record loaded under another
// version is refused.
constexpr const char* kVersion = "9.9.9-test";

// What two sessions are compared by. The default `ok` of false also stands for a session that
// ended with no GameManager.
struct Outcome {
  bool ok = false;
  std::string printed;  // what the session printed on its standard output
  std::string result;   // the session's own result line at the end
  std::vector<int> board;
  std::vector<Recording::Pref> prefs;
};

// Runs a session on a headless engine over the shipped levels until it is done.
Outcome RunSession(GameOptions options, int width, int height) {
  Outcome o;
  GameSession session(options);  // outlives the engine, as in the program
  FolderResources assets(HEXFUSE_SOURCE_ASSETS);
  Headless h(width, height, nullptr, &assets);
  session.Boot();
  // The cap of 108000 frames ends the loop even if the session is never done, so a stuck game
  // shows up as a failed comparison and not as a hanging test.
  for (int f = 0; f < 60 * 60 * 30 && !session.Done(); ++f) h.Frame();
  GameManager* game = GameManager::Instance();
  if (!game) return o;
  // The result line, board and progress are read before Finish, while the engine and its scene are
  // still alive; all three are copies that outlast both.
  o.result = ResultLine(game);
  o.board = BrainBoard::FromScene(*game->boardManager).value;
  o.prefs = SnapshotPrefs();
  std::ostringstream out, err;
  o.ok = session.Finish(out, err);
  o.printed = out.str();
  EXPECT_TRUE(o.ok) << err.str();
  return o;
}

// Opened as binary so that comparisons see the exact bytes. A file that can't be opened gives an
// empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// A record's text with each line (the magic line and the checksum aside) put through `edit`,
// and signed again, as a careless or hostile writer could: the checksum is no defence.
std::string Resigned(const std::string& text,
                     const std::function<std::string(const std::string&)>& edit) {
  // The last "check " is the one searched for, so the same word earlier in the text can't cut the
  // body short.
  std::istringstream in(text.substr(0, text.rfind("check ")));
  std::string line, body;
  std::getline(in, line);
  body = line + "\n";
  while (std::getline(in, line)) {
    // An empty result drops the line, and a result with a newline inside adds lines: "seed 5"
    // returned as "seed 5\nseed 5" gives the record two seed lines.
    std::string changed = edit(line);
    if (!changed.empty()) body += changed + "\n";
  }
  // The checksum covers everything before its own line, the newline of the last body line
  // included.
  return body + "check " + Recording::Checksum(body) + "\n";
}

// A node by path from a root of the scene: "EditorPanel/Palette/Lock".
Node* FindNode(const std::string& path) {
  // The part before the first slash picks a child of the engine's root and the rest is looked up
  // below it: "EditorPanel/Palette/Lock" asks EditorPanel for "Palette/Lock". The first child with
  // that name decides the result, even if the lookup below it fails.
  size_t slash = path.find('/');
  Node* root = Engine::Get().Root();
  for (size_t i = 0; i < root->ChildCount(); ++i) {
    Node* n = root->Child(i);
    if (n->name == path.substr(0, slash)) return n->FindChild(path.substr(slash + 1));
  }
  return nullptr;
}

class ReplayTest : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time out of each other's files. Tests
  // within one process share the path, which is created and removed around each of them.
  fs::path dir = fs::temp_directory_path() / ("hexfuse_replay_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Plays one automatic game to its end and returns the path of its record. The Outcome stays in
  // `recorded` and is overwritten by the next call, so compare before recording again.
  std::string Record(int level, PlayerKind kind, const std::string& name) {
    GameOptions o;
    o.scene = "Game";
    o.level = level;
    o.autoplay = true;
    o.player = kind;
    o.seed = 1000u + static_cast<unsigned>(level);
    o.version = kVersion;
    o.recordFile = (dir / name).string();
    recorded = RunSession(o, 540, 960);
    return o.recordFile;
  }
  Outcome recorded;
};

// Recorded games of three levels by both players play back to the same result line, the
// same board and the same stored progress.
TEST_F(ReplayTest, RecordedGamesReplayFrameForFrame) {
  for (int level : {1, 2, 3}) {
    for (PlayerKind kind : {PlayerKind::Smart, PlayerKind::Greedy}) {
      SCOPED_TRACE("level " + std::to_string(level) + " " +
                   (kind == PlayerKind::Smart ? "smart" : "greedy"));
      std::string file = Record(level, kind, "game.rec");
      ASSERT_TRUE(recorded.ok);
      // rfind from position 0 can only match at the start, which makes this a prefix test.
      EXPECT_EQ(recorded.result.rfind("result level=" + std::to_string(level) + " score=", 0), 0u);
      EXPECT_EQ(recorded.result.find("unfinished"), std::string::npos);
      std::string why;
      std::optional<Recording> rec = LoadRecording(file, kVersion, why);
      ASSERT_TRUE(rec) << why;
      EXPECT_EQ(rec->result, recorded.result);
      // Guards against a record with next to no input, which would make the replay prove little.
      EXPECT_GT(rec->frames.size(), 10u);
      // Scene, level, seed and player are left at their defaults, so a matching outcome has to
      // come from the record itself.
      GameOptions o;
      o.version = kVersion;
      o.replay = rec;
      Outcome replayed = RunSession(o, rec->width, rec->height);
      EXPECT_TRUE(replayed.ok);
      EXPECT_EQ(replayed.printed, recorded.result + "\n");
      EXPECT_EQ(replayed.result, recorded.result);
      EXPECT_EQ(replayed.board, recorded.board);
      EXPECT_EQ(replayed.prefs, recorded.prefs);
    }
  }
}

// A record's text survives writing and reading: every frame's input, keys and typed text.
// A record keeps the input as the frames took it from the pointer queue: flicks whose press,
// moves and release all came between two frames replay to the same board.
TEST_F(ReplayTest, FlicksBetweenTwoFramesReplayAsRecorded) {
  GameOptions o;
  o.scene = "Game";
  o.level = 1;
  o.seed = 77;
  o.version = kVersion;
  o.recordFile = (dir / "flicks.rec").string();
  {
    // The inner scope destroys the recording engine and session before the replay builds its own.
    GameSession session(o);
    FolderResources assets(HEXFUSE_SOURCE_ASSETS);
    Headless h(540, 960, nullptr, &assets);
    session.Boot();
    int placed = 0;
    std::vector<int> before;
    for (int f = 0; f < 60 * 60 && placed < 4; ++f) {
      h.Frame();
      GameManager* game = GameManager::Instance();
      HexBlock* block = game ? game->SpawnedBlock() : nullptr;
      if (!block || !block->Pickable() || game->DraggedBlock() ||
          game->GameState() != GameManager::State::Playing)
        continue;
      // Takes the first cell in board order that accepts a block; once it is set, the remaining
      // cells are passed over.
      Hex* target = nullptr;
      for (auto& row : game->boardManager->board)
        for (Hex* hex : row)
          if (!target && hex && hex->Data && game->boardManager->CanPlaceBlockAt(hex->q, hex->r))
            target = hex;
      ASSERT_NE(target, nullptr);
      if (before.empty()) before = BrainBoard::FromScene(*game->boardManager).value;
      Vec3 cell = target->Data->node()->WorldPosition();
      // The dragged block is held at `deltaPos` from the finger, so the offset is taken off the
      // cell's position: with a deltaPos.y of 1, the finger stops 1 below the cell for the block
      // to land in it.
      Vec3 finger{cell.x - game->deltaPos.x, cell.y - game->deltaPos.y, 0};
      // No frame runs between these three calls, so press, move and release wait in the queue
      // together for the next h.Frame().
      h.PressWorld(block->node()->WorldPosition());
      h.MoveWorld(finger);
      h.ReleaseWorld(finger);
      ++placed;
    }
    // Gives the last block time to land and its merges to finish before the state is compared.
    h.RunSeconds(2);
    ASSERT_EQ(placed, 4);
    recorded.result = ResultLine(GameManager::Instance());
    recorded.board = BrainBoard::FromScene(*GameManager::Instance()->boardManager).value;
    recorded.prefs = SnapshotPrefs();
    EXPECT_NE(recorded.board, before);  // the flicks landed their blocks
    std::ostringstream out, err;
    session.Done();
    ASSERT_TRUE(session.Finish(out, err)) << err.str();
  }
  std::string why;
  std::optional<Recording> rec = LoadRecording(o.recordFile, kVersion, why);
  ASSERT_TRUE(rec) << why;
  GameOptions r;
  r.version = kVersion;
  r.replay = rec;
  Outcome replayed = RunSession(r, rec->width, rec->height);
  EXPECT_TRUE(replayed.ok);
  EXPECT_EQ(replayed.result, recorded.result);
  EXPECT_EQ(replayed.board, recorded.board);
  EXPECT_EQ(replayed.prefs, recorded.prefs);
}

TEST(RecordingTest, WriteThenParseKeepsEverything) {
  Recording rec;
  rec.version = "1.2.3";
  // The largest 64-bit value: reading the seed as a signed number or through a double would change
  // it.
  rec.seed = 18446744073709551615ull;
  rec.level = 7;
  rec.scene = "Game";
  rec.width = 540;
  rec.height = 960;
  rec.safeArea = {120, 0, 60.5f, 8};
  rec.date = {2026, 2, 28};
  // Every character a line reader could take for white space or an end, and a zero byte.
  rec.startPrefs = {{"LEVEL", 7},
                    {"SAVE", std::string("a b\nc\\d\te\vf\fg\rh\x7f")},
                    {"EMPTY", std::string()},
                    {std::string("k\0\x1f", 3), std::string("\\x41")}};
  InputState s;
  s.held = true;
  s.down = true;
  // Neither value has an exact short decimal form, so the exact comparisons below fail if the text
  // keeps too few digits.
  s.pos = {123.456789f, 0.1f};
  s.keys = {Key::Escape, Key::Z};
  s.controlKeys = {Key::Z};
  s.typed = "hi\tthere";
  s.scroll = -1.5f;
  rec.frames = {{3, s}, {4, InputState{}}};
  rec.endFrame = 99;
  rec.result = "result level=7 score=10 stars=0 passturns=0";
  rec.endPrefs = {{"LEVEL", 7}};
  std::string error;
  std::optional<Recording> back = Recording::Parse(rec.Write(), error);
  ASSERT_TRUE(back) << error;
  // Comparing the rewritten text covers the fields in one go, but a value that Write itself drops
  // would be lost from both sides. The field checks below compare with the original values to
  // catch that.
  EXPECT_EQ(back->Write(), rec.Write());
  EXPECT_EQ(back->seed, rec.seed);
  EXPECT_EQ(back->safeArea, rec.safeArea);
  EXPECT_EQ(back->startPrefs, rec.startPrefs);
  ASSERT_EQ(back->frames.size(), 2u);
  const InputState& t = back->frames[0].second;
  EXPECT_EQ(t.pos.x, s.pos.x);
  EXPECT_EQ(t.pos.y, s.pos.y);
  EXPECT_EQ(t.keys, s.keys);
  EXPECT_EQ(t.controlKeys, s.controlKeys);
  EXPECT_EQ(t.typed, s.typed);
  EXPECT_EQ(t.scroll, s.scroll);
  EXPECT_TRUE(t.held && t.down && !t.up);
}

// A record is read whole before anything runs: a line missing, twice or out of bounds refuses
// it at once, and what a record replays is bounded by its own length.
TEST_F(ReplayTest, RecordsWithBadOrMissingLinesAreRefusedBeforeTheyRun) {
  const std::string text = ReadText(Record(1, PlayerKind::Greedy, "game.rec"));
  // The space after the tag keeps it from matching a longer word that begins the same way. An
  // empty `by` removes the line.
  auto replace = [](const char* tag, std::string by) {
    return [tag, by](const std::string& line) {
      return line.rfind(std::string(tag) + " ", 0) == 0 ? by : line;
    };
  };
  auto twice = [](const char* tag) {
    return [tag](const std::string& line) {
      return line.rfind(std::string(tag) + " ", 0) == 0 ? line + "\n" + line : line;
    };
  };
  // Used with "end", this puts the extra line after all the recorded input frames.
  auto before = [](const char* tag, std::string extra) {
    return [tag, extra](const std::string& line) {
      return line.rfind(std::string(tag) + " ", 0) == 0 ? extra + "\n" + line : line;
    };
  };
  // Shared by reference, so the edit doubles only the first frame line it meets and works for a
  // single pass over a record.
  bool firstFrame = true;
  auto firstFrameTwice = [&firstFrame](const std::string& line) {
    if (line.rfind("frame ", 0) != 0 || !firstFrame) return line;
    firstFrame = false;
    return line + "\n" + line;
  };
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> edit;
    const char* says;
  };
  // Each case pairs an edit with a part of the message it must cause, so a refusal for some other
  // reason fails too. The nan case also lies too far beyond the last frame, yet expects the plain
  // "(frame)": a malformed entry is reported ahead of its distance.
  const Case cases[] = {
      {"an end that never comes", replace("end", "end 18446744073709551615"),
       "(end: frame 18446744073709551615 is more than an hour after frame "},
      {"an end before the input ends", replace("end", "end 1"),
       "(end: it is before the last input frame "},
      {"an input frame far beyond the others", before("end", "frame 400000 000 1 1 0 0 0 \\e"),
       "(frame: frame 400000 is more than an hour after frame "},
      {"no screen line", replace("screen", ""), "has no screen line"},
      {"no seed line", replace("seed", ""), "has no seed line"},
      {"no result line", replace("result", ""), "has no result line"},
      {"a screen of 1 GB", replace("screen", "screen 16384 16384"),
       "(screen: expected WIDTH HEIGHT, each 100 to 8192)"},
      {"a screen one pixel too wide", replace("screen", "screen 8193 960"),
       "(screen: expected WIDTH HEIGHT, each 100 to 8192)"},
      {"a screen of 0x0", replace("screen", "screen 0 0"), "(screen: expected WIDTH HEIGHT"},
      {"a seed twice", twice("seed"), "(seed twice)"},
      {"a negative seed", replace("seed", "seed -1"), "(seed)"},
      {"a word too many", replace("level", "level 1 2"), "(level)"},
      {"a month 13", replace("date", "date 2026 13 1"), "(date)"},
      {"the same frame twice", firstFrameTwice, "is not after frame"},
      {"a pointer at nan", before("end", "frame 999999 000 nan 1 0 0 0 \\e"), "(frame)"},
  };
  for (const Case& c : cases) {
    std::string path = (dir / "bad.rec").string();
    // The temporary stream is closed at the end of this statement, so the file is complete when it
    // is loaded.
    std::ofstream(path, std::ios::trunc | std::ios::binary) << Resigned(text, c.edit);
    std::string why;
    EXPECT_FALSE(LoadRecording(path, kVersion, why)) << c.name;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find("; not replaying it"), std::string::npos) << c.name << ": " << why;
  }
  // The edges themselves still read.
  for (const char* screen : {"screen 100 100", "screen 8192 8192"}) {
    std::string path = (dir / "edge.rec").string();
    std::ofstream(path, std::ios::trunc | std::ios::binary)
        << Resigned(text, replace("screen", screen));
    std::string why;
    EXPECT_TRUE(LoadRecording(path, kVersion, why)) << screen << ": " << why;
  }
}

// A recorder writes an entry at least once an hour, so a long idle stretch still makes a record
// that reads.
TEST(RecordingTest, AnIdleHourStillMakesARecordThatReads) {
  // Input is global state; clearing it keeps input left by an earlier test from adding entries.
  Input::Reset();
  InputRecorder recorder;
  // With N as the limit, a single entry somewhere in 2N + 10 frames would leave a stretch of at
  // least N + 5 before or after it, so two are needed.
  const uint64_t last = 2 * Recording::kMaxFramesBetweenEntries + 10;
  for (uint64_t f = 1; f <= last; ++f) recorder.Capture(f);
  Recording rec;
  rec.version = kVersion;
  rec.scene = "Game";
  rec.width = 540;
  rec.height = 960;
  rec.frames = recorder.frames;
  rec.endFrame = last;
  std::string why;
  EXPECT_TRUE(Recording::Parse(rec.Write(), why)) << why;
  // Exactly two also shows that frames without a change aren't written one by one.
  EXPECT_EQ(recorder.frames.size(), 2u);
}

// A replay of a record made in the level editor writes no level file: what the editor saves
// during the replay stays in memory (the replayed editor still reads it back).
TEST_F(ReplayTest, AnEditorReplayWritesNoLevelFile) {
  // The session works on its own copy of the levels, since the recorded save really does write to
  // the folder.
  fs::path assets = dir / "assets";
  fs::create_directories(assets / "Levels");
  for (const char* n : {"1", "2", "3"})
    fs::copy_file(fs::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / n, assets / "Levels" / n);
  const fs::path level = assets / "Levels" / "3";
  const std::string original = ReadText(level);

  // The recorded session: the editor opens level 3; a cell is locked and the level saved.
  GameOptions o;
  o.scene = "Editor";
  o.seed = 5;
  o.version = kVersion;
  o.recordFile = (dir / "editor.rec").string();
  {
    GameSession session(o);
    FolderResources files(assets);
    Headless h(1080, 1920, nullptr, &files);
    session.Boot();
    // Asks Done after each frame, as the loop in RunSession does.
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        h.Frame();
        session.Done();
      }
    };
    frames(2);
    LevelEditor* editor = LevelEditor::Instance();
    ASSERT_NE(editor, nullptr);
    Node* lock = FindNode("EditorPanel/Palette/Lock");
    ASSERT_NE(lock, nullptr);
    h.Click(lock);
    frames(20);
    Vec2 cell = editor->CellCenter(1, 1);
    h.PressWorld({cell.x, cell.y, 0});
    // The frame between press and release lets the editor see them as separate steps.
    frames(1);
    h.ReleaseWorld({cell.x, cell.y, 0});
    frames(1);
    h.KeyPress(Key::S, true);
    frames(10);
    std::ostringstream out, err;
    ASSERT_TRUE(session.Finish(out, err)) << err.str();
  }
  const std::string saved = ReadText(level);
  // Without a real change on disk, the check that the replay writes nothing would pass for any
  // record.
  ASSERT_NE(saved, original) << "the recorded session did not save";

  // The replay has to start from the level as it was when recorded; this also makes a write by the
  // replay visible.
  std::ofstream(level, std::ios::trunc | std::ios::binary) << original;
  std::string why;
  std::optional<Recording> rec = LoadRecording(o.recordFile, kVersion, why);
  ASSERT_TRUE(rec) << why;
  GameOptions r;
  r.version = kVersion;
  r.replay = rec;
  {
    GameSession session(r);
    FolderResources files(assets);
    Headless h(rec->width, rec->height, nullptr, &files);
    session.Boot();
    for (int f = 0; f < 60 * 60 && !session.Done(); ++f) h.Frame();
    // Read through the store while the engine is alive: it returns the edited level, while the
    // file on disk must still hold the original.
    EXPECT_EQ(ResourceStore::Current()->LoadText("Levels/3"), saved);
    std::ostringstream out, err;
    EXPECT_TRUE(session.Finish(out, err)) << err.str();
  }
  EXPECT_EQ(ReadText(level), original);
  int files = 0;
  for (const auto& e : fs::directory_iterator(assets / "Levels")) {
    ++files;
    EXPECT_TRUE(e.path().filename() == "1" || e.path().filename() == "2" ||
                e.path().filename() == "3")
        << e.path();
  }
  // Together with the name check, a count of three means that no file was added, such as a
  // temporary or a backup, and none was lost.
  EXPECT_EQ(files, 3);
}

TEST_F(ReplayTest, CutChangedOrForeignRecordsAreRefused) {
  std::string file = Record(1, PlayerKind::Greedy, "game.rec");
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  size_t firstFrame = text.find("\nframe ");
  ASSERT_NE(firstFrame, std::string::npos);
  std::string changed = text;
  // firstFrame is at the newline, so + 7 is the frame number's first digit and the space found is
  // the one after the number; + 2 is then the second flag. In "\nframe 12 010" that is index 11,
  // where '1' becomes '0'. The line stays well formed, so only the checksum can tell.
  changed[text.find(' ', firstFrame + 7) + 2] ^= 1;  // a flag of the first frame's input
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  // Half the text still starts with the magic line, so it counts as a record cut short and not as
  // a foreign file. Dropping five characters takes the final newline and the end of the checksum.
  const Case cases[] = {
      {"cut in the middle", text.substr(0, text.size() / 2), "cut short"},
      {"last line cut", text.substr(0, text.size() - 5), "cut short"},
      {"empty", "", "not a hexfuse game record"},
      {"changed input", changed, "was changed after it was recorded"},
      {"another file", "hello\n", "not a hexfuse game record"},
  };
  for (const Case& c : cases) {
    std::string path = (dir / "bad.rec").string();
    std::ofstream(path, std::ios::trunc) << c.text;
    std::string why;
    EXPECT_FALSE(LoadRecording(path, kVersion, why)) << c.name;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find("bad.rec"), std::string::npos) << c.name;
  }
  std::string why;
  // The file is intact here, so the version alone is the reason for the refusal.
  EXPECT_FALSE(LoadRecording(file, "0.0.1", why));
  EXPECT_NE(why.find("recorded by hexfuse 9.9.9-test, this is hexfuse 0.0.1"), std::string::npos)
      << why;
  EXPECT_FALSE(LoadRecording((dir / "none.rec").string(), kVersion, why));
  EXPECT_NE(why.find("no such record file"), std::string::npos);
  // A folder or a FIFO is not a record; the FIFO is not opened for reading (it would wait).
  fs::create_directories(dir / "folder.rec");
  ASSERT_EQ(::mkfifo((dir / "fifo.rec").c_str(), 0600), 0);
  for (const char* name : {"folder.rec", "fifo.rec"}) {
    EXPECT_FALSE(LoadRecording((dir / name).string(), kVersion, why));
    // The whole message is compared, so it must name the path and carry no other reason.
    EXPECT_EQ(why, (dir / name).string() + " is not a regular file; not replaying it");
  }
}

}  // namespace
