/*
 * Builds the in-game HUD and the star bar as node trees, then hands the parts that change during
 * play to a GUIIngame and a ProgressBar component. Captions and backgrounds are not handed over
 * and stay as made here. Call BuildHud first: without a parent of its own, BuildStarBar looks for
 * the live HUD to hang under.
 */
#include "scenes/ui_hud.h"

#include "platform/node.h"
#include "scenes/ui_kit.h"
#include "ui/button_x.h"
#include "ui/gui_ingame.h"
#include "ui/progress_bar.h"

using namespace ui_kit;

namespace {
constexpr Color kCaption = Color::Hex(0xaab4c8);
}  // namespace

GUIIngame* BuildHud(Node* parent) {
  // The HUD keeps to the edges of the screen's safe area: the score and star bar at the top,
  // the pass-turn button at the bottom. On a screen much wider than a phone's it keeps to a
  // column around the board instead of the far corners.
  Node* canvas = parent ? parent : MakeCanvas("HUDCanvas", 0);
  Node* root = MakeFill("HUD", canvas, kPlayColumnWidth);
  // Kept inactive until the last step, so that GUIIngame wakes with its buttons and texts already
  // set and not with empty pointers.
  root->SetActive(false);

  ButtonX* pause = MakeButton("Pause", root, {"btn_round_blue", "icon_pause", "", 84, 60},
                              {110, -110}, {140, 140}, kTopLeft);
  ButtonX* levels = MakeButton("Levels", root, {"btn_round_blue", "icon_map", "", 84, 60},
                               {-110, -110}, {140, 140}, kTopRight);

  MakeText("ScoreCaption", root, "SCORE", 40, {0, -70}, {400, 50}, kCaption, TextAlign::Center,
           kTop);
  Text* score = MakeText("Score", root, "0", 96, {0, -145}, {560, 110}, Color::White(),
                         TextAlign::Center, kTop);
  MakeText("BestCaption", root, "BEST", 40, {-90, -225}, {160, 50}, kCaption, TextAlign::Right,
           kTop);
  Text* best =
      MakeText("Best", root, "0", 48, {160, -225}, {300, 60}, kCaption, TextAlign::Left, kTop);

  ButtonX* pass = MakeButton("Pass", root, {"btn_round_orange", "icon_swap", "", 96, 60},
                             {-140, 170}, {170, 170}, kBottomRight);
  Node* counter = MakeImage("CounterBack", pass->node(), "bar_back", {0, -110}, {130, 60})->node();
  Text* passTurns = MakeText("Counter", counter, "x5", 44, {0, 2}, {120, 54}, Color::White());
  MakeText("PassCaption", root, "SWAP", 36, {-140, 50}, {200, 44}, kCaption, TextAlign::Center,
           kBottomRight);
  // This is the counter's final place and replaces the one given when it was made: the button's
  // upper left, across from the video badge at its upper right.
  counter->localPosition = {-70, 78, 0};
  // With no pass turn left the button offers a video instead of a swap.
  Node* video =
      MakeImage("VideoBadge", pass->node(), "btn_round_green", {62, 62}, {96, 96})->node();
  MakeImage("Icon", video, "icon_video", {0, 2}, {60, 60});
  video->SetActive(false);

  Text* msg = MakeText("Message", root, "Drag the block onto a free cell", 56, {0, 560}, {900, 90},
                       Color::White());
  msg->node()->SetActive(false);
  Text* over =
      MakeText("GameOver", root, "GAME OVER", 130, {0, 120}, {900, 170}, Color::Hex(0xffd95a));
  over->node()->SetActive(false);
  Text* info = MakeText("Info", root, "", 28, {230, 140}, {420, 220}, Color(1, 1, 1, 0.7f),
                        TextAlign::Left, kBottomLeft);

  GUIIngame* hud = root->AddComponent<GUIIngame>();
  hud->btPause = pause;
  hud->btLevels = levels;
  hud->txtScore = score;
  hud->txtHighscore = best;
  // The message and the game-over text are passed as nodes, not as Text, because they are shown
  // and hidden whole; both start hidden.
  hud->txtMsg = msg->node();
  hud->txtGameOver = over->node();
  hud->btPass = pass;
  hud->txtPassTurn = passTurns;
  hud->passVideoBadge = video;
  // The icon is looked up by its child name, so renaming that child would leave passIcon unset
  // without an error.
  if (Node* icon = pass->node()->FindChild("Icon")) hud->passIcon = icon->GetComponent<Image>();
  hud->txtInfo = info;
  root->SetActive(true);
  return hud;
}

// Under the HUD's node the bar shares its column and is hidden with it. Only when there is neither
// a parent nor a live HUD does it get a canvas of its own.
ProgressBar* BuildStarBar(Node* parent) {
  if (!parent)
    if (GUIIngame* hud = GUIIngame::Instance()) parent = hud->node();
  if (!parent) parent = MakeCanvas("StarBarCanvas", 0);
  Node* root = MakeNode("StarBar", parent, kTop, {0, -320}, {720, 120});
  MakeImage("Back", root, "bar_back", {0, 0}, {660, 52});
  Image* fill = MakeImage("Fill", root, "bar_fill", {0, 0}, {660, 52});
  fill->fillAmount = 0;
  std::vector<Node*> stars;
  for (int k = 0; k < 3; ++k) {
    Node* star =
        MakeImage("Star" + std::to_string(k + 1), root, "star_off", {0, 4}, {84, 84})->node();
    // The lit star lies exactly over the unlit one, as its child, and the bar receives just the
    // outer nodes. All three stars are made at the same spot; nothing here spaces them along the
    // bar.
    MakeImage("Lit", star, "star_on", {0, 0}, {84, 84});
    stars.push_back(star);
  }
  ProgressBar* bar = root->AddComponent<ProgressBar>();
  bar->fillImage = fill;
  bar->stars = stars;
  return bar;
}
