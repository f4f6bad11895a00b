#include "app/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autoplay_brain.h"
#include "app/game_setup.h"
#include "backend/headless/headless.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/game_manager.h"
#include "platform/resources.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = "9.9.9-test";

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
  for (int f = 0; f < 60 * 60 * 30 && !session.Done(); ++f) h.Frame();
  GameManager* game = GameManager::Instance();
  if (!game) return o;
  o.result = ResultLine(game);
  o.board = BrainBoard::FromScene(*game->boardManager).value;
  o.prefs = SnapshotPrefs();
  std::ostringstream out, err;
  o.ok = session.Finish(out, err);
  o.printed = out.str();
  EXPECT_TRUE(o.ok) << err.str();
  return o;
}

class ReplayTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("hexfuse_replay_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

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
      EXPECT_EQ(recorded.result.rfind("result level=" + std::to_string(level) + " score=", 0), 0u);
      EXPECT_EQ(recorded.result.find("unfinished"), std::string::npos);
      std::string why;
      std::optional<Recording> rec = LoadRecording(file, kVersion, why);
      ASSERT_TRUE(rec) << why;
      EXPECT_EQ(rec->result, recorded.result);
      EXPECT_GT(rec->frames.size(), 10u);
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
      Hex* target = nullptr;
      for (auto& row : game->boardManager->board)
        for (Hex* hex : row)
          if (!target && hex && hex->Data && game->boardManager->CanPlaceBlockAt(hex->q, hex->r))
            target = hex;
      ASSERT_NE(target, nullptr);
      if (before.empty()) before = BrainBoard::FromScene(*game->boardManager).value;
      Vec3 cell = target->Data->node()->WorldPosition();
      Vec3 finger{cell.x - game->deltaPos.x, cell.y - game->deltaPos.y, 0};
      h.PressWorld(block->node()->WorldPosition());
      h.MoveWorld(finger);
      h.ReleaseWorld(finger);
      ++placed;
    }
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
  rec.seed = 18446744073709551615ull;
  rec.level = 7;
  rec.scene = "Game";
  rec.width = 540;
  rec.height = 960;
  rec.date = {2026, 2, 28};
  rec.startPrefs = {{"LEVEL", 7}, {"SAVE", std::string("a b\nc\\d")}, {"EMPTY", std::string()}};
  InputState s;
  s.held = true;
  s.down = true;
  s.pos = {123.456789f, 0.1f};
  s.keys = {Key::Escape, Key::Z};
  s.controlKeys = {Key::Z};
  s.typed = "hi there";
  s.scroll = -1.5f;
  rec.frames = {{3, s}, {4, InputState{}}};
  rec.endFrame = 99;
  rec.result = "result level=7 score=10 stars=0 passturns=0";
  rec.endPrefs = {{"LEVEL", 7}};
  std::string error;
  std::optional<Recording> back = Recording::Parse(rec.Write(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Write(), rec.Write());
  EXPECT_EQ(back->seed, rec.seed);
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

TEST_F(ReplayTest, CutChangedOrForeignRecordsAreRefused) {
  std::string file = Record(1, PlayerKind::Greedy, "game.rec");
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  size_t firstFrame = text.find("\nframe ");
  ASSERT_NE(firstFrame, std::string::npos);
  std::string changed = text;
  changed[text.find(' ', firstFrame + 7) + 2] ^= 1;  // a flag of the first frame's input
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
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
  EXPECT_FALSE(LoadRecording(file, "0.0.1", why));
  EXPECT_NE(why.find("recorded by hexfuse 9.9.9-test, this is hexfuse 0.0.1"), std::string::npos)
      << why;
  EXPECT_FALSE(LoadRecording((dir / "none.rec").string(), kVersion, why));
  EXPECT_NE(why.find("no such record file"), std::string::npos);
}

}  // namespace
