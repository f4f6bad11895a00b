/*
 * Builds the game's dialog panels as node trees and wires their controls into the panel
 * components. Most builders follow one path: MakeFrame makes an inactive root with dim, backdrop
 * and card, the controls are added, then the component is attached, its fields are filled and the
 * root is activated. What hangs under the backdrop moves with the card, while controls under the
 * root are listed in animatedControls to be animated on their own. BuildSharedPanels gathers six
 * of the panels under one GUIMain, and the quit question gets a separate canvas.
 */
#include "scenes/ui_panels.h"

#include <string>

#include "platform/node.h"
#include "scenes/ui_kit.h"
#include "ui/audio_button.h"
#include "ui/gui_main.h"
#include "ui/panel_quit.h"

using namespace ui_kit;

namespace {

constexpr Vec2 kCanvas{Canvas::kReferenceWidth, Canvas::kReferenceHeight};
constexpr Color kStarDim = Color::White();

// The panel's root (full canvas, inactive until its fields are set) with the dim, which
// fades, and its backdrop, which grows: the card with the title ribbon on it.
struct Frame {
  Node* root;
  Node* backdrop;
  Node* card;
  Image* dim;
};

// The dim is created before the backdrop, so it is the earlier sibling under the root. An empty
// title leaves the ribbon out, for a caller that needs a title it can change later.
Frame MakeFrame(const std::string& name, Node* parent, Vec2 cardSize, float cardY,
                const std::string& title) {
  Node* root = MakeFill(name, parent);
  root->SetActive(false);
  Image* dim = MakeDim(root)->GetComponent<Image>();
  Node* backdrop = MakeNode("Backdrop", root, {0.5f, 0.5f}, {0, 0}, kCanvas);
  Node* card = MakeImage("Card", backdrop, "panel", {0, cardY}, cardSize)->node();
  if (!title.empty()) {
    // The ribbon is centred on the card's top edge: a card 1080 high at cardY -40 gives top = 500,
    // so the 170-high ribbon spans 415 to 585.
    float top = cardY + cardSize.y / 2;
    Node* ribbon = MakeImage("Ribbon", backdrop, "panel_header", {0, top}, {760, 170})->node();
    MakeText("Title", ribbon, title, 76, {0, 12}, {520, 90}, Color::White());
  }
  return {root, backdrop, card, dim};
}

// A star marker: the dim star with the lit star as its first child.
Node* MakeStar(const std::string& name, Node* parent, Vec2 pos, float size) {
  Node* star = MakeImage(name, parent, "star_off", pos, {size, size}, kStarDim)->node();
  // Same size as the dim star and centred on it, so the lit star covers it exactly when shown.
  MakeImage("Lit", star, "star_on", {0, 0}, {size, size});
  return star;
}

ButtonLook Pill(const std::string& colour, const std::string& icon, const std::string& label) {
  return {"btn_pill_" + colour, icon, label, 92, 64};
}

ButtonLook Round(const std::string& colour, const std::string& icon) {
  return {"btn_round_" + colour, icon, "", 92, 60};
}

// A round button with a caption under it; returns the button.
template <class Make>
ButtonX* WithCaption(Node* parent, const std::string& caption, Vec2 pos, Make make) {
  // The button and its caption share this group, so a panel animates both by listing the button's
  // parent. That works only if `make` puts the button directly under the group it is given.
  Node* group = MakeNode(caption + "Group", parent, {0.5f, 0.5f}, pos, {200, 250});
  ButtonX* b = make(group);
  MakeText("Caption", group, caption, 40, {0, -108}, {200, 50}, kInkSoft);
  return b;
}

}  // namespace

PanelMain* BuildMainPanel(Node* parent) {
  Frame f = MakeFrame("PanelMain", parent, {860, 1080}, -40, "HEXFUSE");
  Node* scores = MakeNode("Scores", f.root, {0.5f, 0.5f}, {0, 260}, {760, 340});
  MakeText("BestCaption", scores, "BEST", 48, {0, 120}, {600, 60}, kInkSoft);
  Text* high = MakeText("Highscore", scores, "0", 110, {0, 40}, {640, 120});
  // The badge hangs below the highscore text through this small node, so it follows the score
  // wherever the score moves.
  Node* badgeAnchor = MakeNode("BadgeAnchor", high->node(), {0.5f, 0.5f}, {150, 60}, {10, 10});
  Node* badge = MakeImage("NewRecord", badgeAnchor, "badge_new", {0, 0}, {200, 90})->node();
  MakeText("Label", badge, "NEW!", 44, {0, 4}, {150, 56}, Color::White());
  badge->SetActive(false);  // shown when the last score is the record
  MakeText("ScoreCaption", scores, "LAST SCORE", 40, {0, -60}, {600, 50}, kInkSoft);
  Text* score = MakeText("Score", scores, "0", 72, {0, -120}, {600, 80});

  ButtonX* play =
      MakeButton("Play", f.root, Pill("green", "icon_play", "PLAY"), {0, -60}, {520, 170});
  Node* row = MakeNode("Links", f.root, {0.5f, 0.5f}, {0, -350}, {760, 260});
  // WithCaption returns a ButtonX; the cast back is valid because the lambda creates an
  // AudioButton.
  AudioButton* sound = static_cast<AudioButton*>(WithCaption(row, "Sound", {-250, 0}, [](Node* g) {
    return MakeAudioButton("Sound", g, {0, 20}, {160, 160});
  }));
  ButtonX* rate = WithCaption(row, "Rate", {0, 0}, [](Node* g) {
    return MakeButton("Rate", g, Round("orange", "star_on"), {0, 20}, {160, 160});
  });
  ButtonX* like = WithCaption(row, "Like", {250, 0}, [](Node* g) {
    // The heart is a text glyph and not a sprite, so Round gets an empty icon and BuildButton adds
    // no image child.
    ButtonX* b = MakeButton("Like", g, Round("red", ""), {0, 20}, {160, 160});
    MakeText("Heart", b->node(), "\xE2\x99\xA5", 96, {0, 2}, {110, 110}, Color::White());
    return b;
  });

  PanelMain* panel = f.root->AddComponent<PanelMain>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->txtScore = score;
  panel->txtHighscore = high;
  panel->newRecord = badge;
  panel->btPlay = play;
  // The round buttons are listed by their caption groups here, but as the buttons themselves in
  // `buttons` below.
  panel->animatedControls = {scores, play->node(), sound->node()->Parent(), rate->node()->Parent(),
                             like->node()->Parent()};
  panel->buttons = {play, sound, rate, like};
  // Activation comes after the last field is set, because the component wakes with its node and
  // would otherwise find its background, controls and buttons still empty. The other builders keep
  // the same order.
  f.root->SetActive(true);
  return panel;
}

PanelOptions* BuildOptionsPanel(Node* parent) {
  Frame f = MakeFrame("PanelOptions", parent, {860, 900}, 0, "PAUSED");
  ButtonX* resume =
      MakeButton("Resume", f.root, Pill("green", "icon_play", "RESUME"), {0, 210}, {560, 160});
  // The button labelled RESTART is the one handed to the panel as btExit.
  ButtonX* exit =
      MakeButton("Restart", f.root, Pill("orange", "icon_replay", "RESTART"), {0, 20}, {560, 160});
  Node* row = MakeNode("Links", f.root, {0.5f, 0.5f}, {0, -240}, {760, 260});
  ButtonX* sound = WithCaption(row, "Sound", {-250, 0}, [](Node* g) {
    return MakeAudioButton("Sound", g, {0, 20}, {160, 160});
  });
  ButtonX* rate = WithCaption(row, "Rate", {0, 0}, [](Node* g) {
    return MakeButton("Rate", g, Round("orange", "star_on"), {0, 20}, {160, 160});
  });
  ButtonX* map = WithCaption(row, "Map", {250, 0}, [](Node* g) {
    return MakeButton("Map", g, Round("blue", "icon_map"), {0, 20}, {160, 160});
  });

  PanelOptions* panel = f.root->AddComponent<PanelOptions>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->btResume = resume;
  panel->btExit = exit;
  panel->animatedControls = {resume->node(), exit->node(), sound->node()->Parent(),
                             rate->node()->Parent(), map->node()->Parent()};
  panel->buttons = {resume, sound, rate, map, exit};
  f.root->SetActive(true);
  return panel;
}

PanelReward* BuildRewardPanel(Node* parent) {
  Frame f = MakeFrame("PanelReward", parent, {860, 860}, 0, "FREE SWAPS");
  // Token and highlight hang on the card and move with it, so they are not listed in
  // animatedControls.
  MakeImage("Token", f.card, "icon_swap", {0, 190}, {150, 150}, Color::Hex(0xf0961c));
  // The highlight behind the text, shown with the congratulation.
  Node* glow =
      MakeImage("Highlight", f.card, "bar_fill", {0, -10}, {720, 230}, Color(1, 1, 1, 0.45f))
          ->node();
  // Every message at one size: a line too long for the box wraps instead of shrinking.
  Text* info = MakeText("Info", f.root, "", 60, {0, -10}, {760, 230});
  info->wrap = true;
  ButtonX* watch =
      MakeButton("Watch", f.root, Pill("green", "icon_video", "WATCH"), {0, -250}, {520, 160});
  // Centred near the card's top-right corner at (430, 430): at 130 units wide it spans 305 to 435
  // across and 335 to 465 up, overlapping the edge slightly.
  ButtonX* close = MakeButton("Close", f.root, Round("red", "icon_close"), {370, 400}, {130, 130});

  PanelReward* panel = f.root->AddComponent<PanelReward>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->btWatch = watch;
  panel->btExit = close;
  panel->txtInfo = info;
  panel->congratsHL = glow;
  panel->animatedControls = {info->node(), watch->node(), close->node()};
  panel->buttons = {watch, close};
  f.root->SetActive(true);
  return panel;
}

PanelPreplay* BuildPreplayPanel(Node* parent) {
  // The title changes with the level, so the frame gets none. The ribbon is added by hand at 430,
  // half the card's height, where MakeFrame would put it, and the level text at 442 keeps the same
  // 12-unit lift as a fixed title.
  Frame f = MakeFrame("PanelPreplay", parent, {860, 860}, 0, "");
  MakeImage("Ribbon", f.backdrop, "panel_header", {0, 430}, {760, 170});
  Text* level = MakeText("Level", f.root, "Level 1", 76, {0, 442}, {520, 90}, Color::White());
  Node* s1 = MakeStar("Star1", f.root, {-220, 180}, 190);
  Node* s2 = MakeStar("Star2", f.root, {0, 220}, 220);
  Node* s3 = MakeStar("Star3", f.root, {220, 180}, 190);
  Text* score = MakeText("Score", f.root, "Score: 0", 64, {0, -5}, {700, 90});
  Text* targets = MakeText("Targets", f.root, "", 40, {0, -90}, {760, 56}, kInkSoft);
  ButtonX* play =
      MakeButton("Play", f.root, Pill("green", "icon_play", "PLAY"), {0, -240}, {520, 170});
  ButtonX* close = MakeButton("Close", f.root, Round("red", "icon_close"), {370, 400}, {130, 130});

  PanelPreplay* panel = f.root->AddComponent<PanelPreplay>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->txtLevel = level;
  panel->txtScore = score;
  panel->txtTargets = targets;
  // Listed from left to right, so an index into `stars` matches the star's place on the card.
  panel->stars = {s1, s2, s3};
  // The star scores come and go with the card's other controls (left out, they stayed on
  // screen over the game once the card had closed).
  panel->animatedControls = {level->node(), s1,           s2,           s3,
                             score->node(), targets->node(), play->node(), close->node()};
  panel->buttons = {close, play};
  f.root->SetActive(true);
  return panel;
}

LoadingPanel* BuildLoadingPanel(Node* parent) {
  // This panel has no card or ribbon, so it skips MakeFrame and repeats the inactive-until-filled
  // order itself.
  Node* root = MakeFill("PanelLoading", parent);
  root->SetActive(false);
  // The full-screen cover stands in as the panel's background, and since it blocks clicks, nothing
  // behind it can be pressed while loading.
  Node* cover = MakeDim(root, Color::Hex(0x1d2433));
  Image* logo = MakeImage("Logo", root, "splash", {0, 120}, {520, 520});
  Text* text = MakeText("Loading", root, "Loading...", 64, {0, -260}, {600, 90}, Color::White());

  LoadingPanel* panel = root->AddComponent<LoadingPanel>();
  panel->background = cover;
  panel->animatedControls = {logo->node(), text->node()};
  root->SetActive(true);
  return panel;
}

PanelGameOver* BuildGameOverPanel(Node* parent) {
  Frame f = MakeFrame("PanelGameOver", parent, {860, 940}, 0, "GAME OVER");
  Node* s1 = MakeStar("Star1", f.root, {-220, 220}, 190);
  Node* s2 = MakeStar("Star2", f.root, {0, 260}, 220);
  Node* s3 = MakeStar("Star3", f.root, {220, 220}, 190);
  Text* score = MakeText("Score", f.root, "Score: 0", 72, {0, 70}, {700, 100});
  // What the score earned: the stars and the level opened, or what the first star needs.
  Text* earned = MakeText("Earned", f.card, "", 42, {0, -8}, {760, 60}, kInkSoft);
  // Shown only when the level was newly passed; it lives on the card, not as a control.
  Text* passTurns =
      MakeText("PassTurns", f.card, "+1 swap", 56, {30, -168}, {300, 80}, Color::Hex(0xd9771a));
  // As a child of the text, the token is shown and hidden together with it by one SetActive. Its
  // offset of -190 from the text's x of 30 puts it at -160 on the card.
  MakeImage("Token", passTurns->node(), "icon_swap", {-190, 0}, {80, 80}, Color::Hex(0xf0961c));
  passTurns->node()->SetActive(false);
  // Shown when the play beat the level's best score.
  Node* best = MakeImage("NewBest", f.card, "badge_new", {0, -86}, {340, 96})->node();
  MakeText("Label", best, "New best!", 50, {0, 4}, {290, 64}, Color::White());
  best->SetActive(false);
  ButtonLook mapLook = Pill("blue", "icon_map", "MAP");
  ButtonLook replayLook = Pill("green", "icon_replay", "REPLAY");
  // Two buttons share the row, so both looks shrink: at width 380 the label keeps 380 - (40 + 80)
  // - 40 = 220 units.
  mapLook.fontSize = replayLook.fontSize = 50;
  mapLook.iconSize = replayLook.iconSize = 80;
  ButtonX* map = MakeButton("Map", f.root, mapLook, {-200, -300}, {380, 150});
  ButtonX* replay = MakeButton("Replay", f.root, replayLook, {200, -300}, {380, 150});

  PanelGameOver* panel = f.root->AddComponent<PanelGameOver>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->txtScore = score;
  panel->txtPassTurns = passTurns;
  panel->txtEarned = earned;
  panel->newBest = best;
  panel->stars = {s1, s2, s3};
  // The earned line, the swap text and the best badge are left out because they sit on the card
  // and move with it.
  panel->animatedControls = {s1, s2, s3, score->node(), map->node(), replay->node()};
  panel->buttons = {map, replay};
  f.root->SetActive(true);
  return panel;
}

void BuildSharedPanels() {
  Node* root = MakeCanvas("GUIMain", 10);
  GUIMain* gui = root->AddComponent<GUIMain>();
  // Leaving here keeps the copy empty, so the live GUIMain keeps its own panels and no second set
  // is built for a node about to go.
  if (GUIMain::Instance() != gui) return;  // a copy: it removes itself
  gui->mainPanel = BuildMainPanel(root);
  gui->optionsPanel = BuildOptionsPanel(root);
  gui->rewardPanel = BuildRewardPanel(root);
  gui->preplayPanel = BuildPreplayPanel(root);
  gui->gameOverPanel = BuildGameOverPanel(root);
  // The loading cover is drawn over every other panel.
  gui->loadingPanel = BuildLoadingPanel(root);
}

PanelQuit* BuildQuitPanel() {
  // Sorting order 20 against 10 for the shared canvas keeps the question above every shared panel.
  Node* canvas = MakeCanvas("QuitCanvas", 20);
  Frame f = MakeFrame("PanelQuit", canvas, {860, 640}, 0, "QUIT?");
  Text* question = MakeText("Question", f.root, "Leave the game now?", 64, {0, 110}, {720, 100});
  ButtonLook stayLook = Pill("green", "", "STAY");
  ButtonLook quitLook = Pill("red", "", "QUIT");
  ButtonX* stay = MakeButton("Stay", f.root, stayLook, {-190, -130}, {340, 150});
  ButtonX* quit = MakeButton("Quit", f.root, quitLook, {190, -130}, {340, 150});

  PanelQuit* panel = f.root->AddComponent<PanelQuit>();
  panel->background = f.backdrop;
  panel->dim = f.dim;
  panel->animatedControls = {question->node(), stay->node(), quit->node()};
  panel->buttons = {stay, quit};
  f.root->SetActive(true);
  return panel;
}
