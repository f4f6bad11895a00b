// hexfuse in a browser tab. The page's address gives the few options a tab has, which the page
// (tools/web/pre.js) hands over as arguments: ?ads=sandbox|nofill|flaky|off, ?scene=NAME,
// ?level=N, ?seed=N, ?mute=1. The saved progress lives in /hexfuse-data, which the page keeps
// in IndexedDB; the levels and the font are the preloaded /assets.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ads/sandbox_networks.h"
#include "app/cli_values.h"
#include "app/game_setup.h"
#include "backend/sdl/sdl_app.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/game_manager.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "ui/button_x.h"
#include "ui/loading_win.h"

namespace {
bool Fail(const std::string& what) {
  std::fprintf(stderr, "[error] hexfuse: %s\n", what.c_str());
  return false;
}

bool ParseArguments(int argc, char** argv, GameOptions& game, SdlConfig& sdl) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--mute") {
      sdl.mute = true;
      continue;
    }
    if (i + 1 >= argc) return Fail(option + " needs a value");
    std::string value = argv[++i];
    std::string why;
    int64_t n = 0;
    uint64_t u = 0;
    if (option == "--ads") {
      if (value != "sandbox" && value != "nofill" && value != "flaky" && value != "off")
        return Fail("ads: expected sandbox, nofill, flaky or off, got '" + value + "'");
      game.ads = value;
    } else if (option == "--scene") {
      game.scene = value;
    } else if (option == "--level") {
      if (!ParseWholeNumber(value, 1, 100000, n, why)) return Fail("level: " + why);
      game.level = static_cast<int>(n);
    } else if (option == "--seed") {
      if (!ParseUnsigned64(value, u, why)) return Fail("seed: " + why);
      game.seed = u;
    } else {
      return Fail("unknown page option " + option);
    }
  }
  return true;
}
std::unique_ptr<GameSession> g_session;

// Canvas pixels (origin bottom-left) as the page's top-left ones.
nlohmann::json At(float x, float y) {
  return {{"x", x}, {"y", Camera::Main().pixelHeight - y}};
}

// The buttons that can be pressed now, by their nodes' names.
void Buttons(const Node* n, nlohmann::json& out) {
  if (!n->ActiveInHierarchy()) return;
  if (const ButtonX* b = n->GetComponent<ButtonX>(); b && b->interactable) {
    Rect r = UiScreenRect(n);
    nlohmann::json j = At(r.cx, r.cy);
    j["name"] = n->name;
    out.push_back(j);
  }
  for (size_t i = 0; i < n->ChildCount(); ++i) Buttons(n->Child(i), out);
}
}  // namespace

// What the page's checks (tools/web/web_check.mjs) read of the game, as JSON: the scene, the
// texts on screen and the buttons that can be pressed, with their places, the play (score, state, the waiting block and where a
// finger must let it go over each free cell, and whether it would merge there), a full-screen
// ad and its close button, and the stored progress. Places are canvas pixels from the top left.
extern "C" EMSCRIPTEN_KEEPALIVE const char* hexfuse_page_state(void) {
  static std::string out;
  nlohmann::json j;
  if (!Engine::Exists()) return "{}";
  Engine& e = Engine::Get();
  j["scene"] = e.ActiveScene();
  j["frame"] = e.frameCount;
  // Standing still: nothing due at once and everything shown rasterised.
  j["still"] = e.DueIn() > 0 && !e.renderPending;
  j["drawn"] = !e.renderPending;
  // How long the loading window last stood whole before its fade (0: not yet).
  if (LoadingWin* win = LoadingWin::Instance(); win && win->UpFrames() > 0) {
    j["loadingUpMs"] = static_cast<int>(win->UpSeconds() * 1000);
    j["loadingUpFrames"] = win->UpFrames();
  }
  nlohmann::json texts = nlohmann::json::array();
  for (const DrawCmd& d : e.BuildDrawList())
    if (d.kind == DrawCmd::Text && d.text && !d.text->empty() && d.color.a > 0.5f) {
      nlohmann::json t = At(d.dst.cx, d.dst.cy);
      t["text"] = *d.text;
      texts.push_back(t);
    }
  j["texts"] = texts;
  nlohmann::json buttons = nlohmann::json::array();
  Buttons(e.Root(), buttons);
  j["buttons"] = buttons;
  if (GameManager* game = GameManager::Instance()) {
    nlohmann::json g;
    g["score"] = game->Score();
    g["state"] = static_cast<int>(game->GameState());
    g["over"] = game->ResultShown();
    HexBlock* block = game->SpawnedBlock();
    if (block && block->Pickable() && !game->DraggedBlock() &&
        game->GameState() == GameManager::State::Playing) {
      Camera& cam = Camera::Main();
      Vec3 b = cam.WorldToScreenPoint(block->node()->WorldPosition());
      g["block"] = At(b.x, b.y);
      nlohmann::json cells = nlohmann::json::array();
      BoardManager* board = game->boardManager;
      for (auto& row : board->board)
        for (Hex* hex : row) {
          if (!hex || !hex->Data || !board->CanPlaceBlockAt(hex->q, hex->r)) continue;
          Vec3 c = hex->Data->node()->WorldPosition();
          Vec3 finger = cam.WorldToScreenPoint({c.x - game->deltaPos.x, c.y - game->deltaPos.y, 0});
          nlohmann::json cell = At(finger.x, finger.y);
          cell["merges"] = board->NeighborsForMerge(hex, block->Value()).size() > 0;
          cells.push_back(cell);
        }
      g["cells"] = cells;
    }
    j["game"] = g;
  }
  if (g_session && g_session->AdNetworks()) {
    const Zorvek::SandboxAdNetworks* ads = g_session->AdNetworks();
    nlohmann::json a;
    a["full"] = static_cast<int>(ads->FullScreen());
    a["closable"] = ads->CanClose();
    Rect r = ads->CloseButtonRect();
    a["close"] = At(r.cx, r.cy);
    a["banners"] = ads->BannersShown();
    j["ads"] = a;
  }
  if (PrefStore* prefs = PrefStore::Current()) {
    nlohmann::json p = nlohmann::json::object();
    for (const auto& [key, value] : prefs->All()) {
      if (const int* i = std::get_if<int>(&value))
        p[key] = *i;
      else
        p[key] = std::get<std::string>(value);
    }
    j["prefs"] = p;
    j["saves"] = prefs->SavesProgress();
  }
  j["canvas"] = {{"w", Camera::Main().pixelWidth}, {"h", Camera::Main().pixelHeight}};
  out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out.c_str();
}

int main(int argc, char** argv) {
  GameOptions game;
  SdlConfig sdl;
  if (!ParseArguments(argc, argv, game, sdl)) return 2;
  sdl.dataDir = "/hexfuse-data";
  sdl.assetsDir = "/assets";
  // No threads in the page: the ad networks answer and the progress is written on the frame
  // loop.
  sdl.threads = false;
  game.threads = false;
  game.mute = sdl.mute;
  if (game.level > 0 && game.scene.empty()) game.scene = "Game";
  // The session lives as long as the page: main returns while the frames go on.
  g_session = std::make_unique<GameSession>(game);
  if (!StartSdlInPage(sdl, [] { g_session->Boot(); })) return 1;
  return 0;
}
