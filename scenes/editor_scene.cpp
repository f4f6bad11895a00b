/*
 * Builds the level editor's whole node tree in code and wires it to two components on one
 * controller node, LevelEditor and LevelMeasurePanel. The audio manager comes first, then the bars
 * with their controls, then the components, which receive pointers to those controls, and last the
 * two hidden cards. Top-bar buttons are made before the editor exists, so they look it up when
 * clicked; the inputs, the cards and the measure button capture their component directly. Nodes
 * and list entries are matched by name and position, so renaming or reordering them affects code
 * elsewhere.
 */
#include "scenes/editor_scene.h"

#include <string>
#include <vector>

#include "content/content.h"
#include "editor/hex_block_editor.h"
#include "editor/level_editor.h"
#include "editor/level_measure_panel.h"
#include "effects/audio_manager.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/lifetime.h"
#include "scenes/game_objects.h"
#include "scenes/ui_kit.h"
#include "scenes/ui_menu.h"
#include "ui/button_x.h"

using namespace ui_kit;

namespace {

constexpr Color kBar = Color::Hex(0x151b27);
constexpr Color kBarEdge = Color::Hex(0x2e3850);
constexpr Color kTile = Color::Hex(0x252e3f);
constexpr Color kCaption = Color::Hex(0x9aa3b5);
constexpr Color kSelected = Color::Hex(0xffd76a);
constexpr Color kField = Color::Hex(0xe9edf5);
constexpr Color kUnsaved = Color::Hex(0xf59e3a);
constexpr Color kFocus = Color::Hex(0x4a8fe2);
// Both bar heights are used twice: half of the height centres the bar on its screen edge's side,
// and the full height places the thin edge line at the bar's inner border.
constexpr float kTopBarHeight = 312;
constexpr float kBottomHeight = 450;
constexpr float kToggleSize = 116;
// Tiles of 116 at a step of 128 leave gaps of 12. The selection frame is 124 wide, so it still
// fits inside one step and does not touch the neighbouring frame.
constexpr float kToggleStep = 128;

// The palette, in its order: the four words, then the numbers by their decimal codes.
const char* const kToggleNames[16] = {"None", "Empty", "Lock", "Random", "1", "2",  "3",  "4",
                                      "5",    "6",     "7",    "8",      "9", "10", "11", "12"};

// Handed to the editor as its blockTemplate. The sprite and the number are left unset here; the
// number sits on a child node with sorting order 1, and HexBlockEditor gets pointers to both
// renderers.
HexBlockEditor* BuildEditorBlock(Node* parent) {
  Node* n = Node::Create("block", parent);
  auto* sr = n->AddComponent<SpriteRenderer>();
  Node* label = Node::Create("number", n);
  auto* text = label->AddComponent<WorldText>();
  text->fontSize = 0.42f;
  text->boxWidth = 0.8f;
  text->sortingOrder = 1;
  auto* block = n->AddComponent<HexBlockEditor>();
  block->renderer = sr;
  block->txtNumber = text;
  return block;
}

// The sprite of a palette entry: the look that its cell code paints.
std::string ToggleSprite(const std::string& name) {
  // The four words have sprites of their own or share the board's; a number falls through to the
  // last line, so "7" gives "block_7".
  if (name == "None") return "cell_none";
  if (name == "Empty") return "cell";
  if (name == "Lock") return "cell_locked";
  if (name == "Random") return "block_random";
  return "block_" + name;
}

// A frame of four bars around a control, hidden until its control shows it.
Node* MakeFrame(const std::string& name, Node* parent, Vec2 size, float t, Color color) {
  Node* frame = MakeNode(name, parent, {0.5f, 0.5f}, {0, 0}, size);
  // The bars' centres lie half a thickness inside the border, so that their outer edges match the
  // size. For size 124 and thickness 7 the centre is at 58.5 and the outer edge at 62.
  float hx = size.x / 2 - t / 2, hy = size.y / 2 - t / 2;
  MakeImage("Top", frame, "", {0, hy}, {size.x, t}, color);
  MakeImage("Bottom", frame, "", {0, -hy}, {size.x, t}, color);
  MakeImage("Left", frame, "", {-hx, 0}, {t, size.y}, color);
  MakeImage("Right", frame, "", {hx, 0}, {t, size.y}, color);
  frame->SetActive(false);
  return frame;
}

// The parent must already carry a Toggle: the result of GetComponent is used without a check.
void AddSelectionFrame(Node* parent, float size) {
  parent->GetComponent<Toggle>()->checkmark =
      MakeFrame("Checkmark", parent, {size, size}, 7, kSelected);
}

Node* BuildPalette(Node* panel) {
  // The lowest tiles end at 318 - 64 - 58 = 196, just where the 40-high input captions centred at
  // 176 begin; the highest end at 440, under the panel's top at 450.
  Node* palette = MakeNode("Palette", panel, kBottom, {0, 318}, {8 * kToggleStep, 2 * kToggleStep});
  auto* group = palette->AddComponent<ToggleGroup>();
  for (int i = 0; i < 16; ++i) {
    std::string name = kToggleNames[i];
    // Eight columns centred on the palette: column 0 is at -3.5 * 128 = -448 and column 7 at 448.
    // Entry 9, the number 6, lands in column 1 of the lower row, at (-320, -64).
    float x = (static_cast<float>(i % 8) - 3.5f) * kToggleStep;
    float y = i < 8 ? kToggleStep / 2 : -kToggleStep / 2;
    Image* tile = MakeImage(name, palette, "", {x, y}, {kToggleSize, kToggleSize}, kTile, true);
    Node* n = tile->node();
    auto* toggle = n->AddComponent<Toggle>();
    toggle->toggleName = name;
    toggle->group = group;
    // Relies on the four words standing first in kToggleNames. They get a smaller, raised icon to
    // make room for the label under it.
    bool word = i < 4;
    Vec2 iconAt = word ? Vec2{0, 14} : Vec2{0, 0};
    float iconW = word ? 78 : 96;
    MakeImage("Icon", n, ToggleSprite(name), iconAt, {iconW, iconW * 0.866f});
    if (word) {
      MakeText("Label", n, name, 26, {0, -38}, {kToggleSize - 8, 30}, kCaption);
    } else {
      // Reached only from index 4 on, where each name is a number; std::stoi would throw on a
      // word.
      int number = std::stoi(name);
      MakeText("Number", n, name, 44, {0, 0}, {80, 50}, NumberTextColor(number));
    }
    AddSelectionFrame(n, kToggleSize + 8);
    if (name == "None") {
      // The editor starts painting "no cell": its toggle starts on.
      toggle->isOn = true;
      // MakeFrame returns its frame hidden, so the mark is shown by hand to agree with isOn. This
      // has to follow AddSelectionFrame, which sets checkmark.
      toggle->checkmark->SetActive(true);
    }
  }
  return palette;
}

// The text box is 24 narrower than the field and shifted right by 4, which leaves 16 free on the
// left and 8 on the right. The focus frame reaches 4 beyond the field on each side.
InputField* MakeInput(const std::string& name, Node* parent, Vec2 pos, float width, size_t limit) {
  Image* back = MakeImage(name, parent, "", pos, {width, 80}, kField, true, kBottom);
  Node* n = back->node();
  auto* input = n->AddComponent<InputField>();
  input->characterLimit = limit;
  input->textComponent =
      MakeText("Text", n, "", 44, {4, 0}, {width - 24, 60}, kInk, TextAlign::Left);
  input->focusMark = MakeFrame("Focus", n, {width + 8, 88}, 5, kFocus);
  return input;
}

void Caption(Node* parent, const std::string& text, Vec2 pos, float width) {
  MakeText("Caption", parent, text, 30, pos, {width, 40}, kCaption, TextAlign::Center, kBottom);
}

using Action = void (*)(LevelEditor*);

// Makes a top-bar button whose action is a plain function pointer, so the lambdas passed in cannot
// capture anything. The editor is looked up at each click, and without one the click does nothing.
ButtonX* EditorButton(const std::string& name, Node* parent, const std::string& sprite,
                      const std::string& label, Vec2 pos, float width, Action action,
                      const std::string& icon = "") {
  ButtonLook look{sprite, icon, label, 56, 40};
  ButtonX* b = MakeButton(name, parent, look, pos, {width, 84}, kTop);
  b->SetListener([action](ButtonX*) {
    if (LevelEditor* editor = LevelEditor::Instance()) action(editor);
  });
  // The manager is read once, while the button is being made, so BuildAudioManager has to run
  // before any button is built.
  if (auto* sound = b->GetComponent<ButtonSound>()) sound->listener = AudioManager::Instance();
  return b;
}

// The result card of a measure, over the grid; a tap anywhere or Escape closes it.
void BuildMeasureCard(LevelMeasurePanel* panel) {
  // Creates the card's texts and stores them in the panel, mostly empty for it to fill. The card
  // is a child of the dim, which carries the closing button, and panel->card is the root, so one
  // switch shows or hides everything.
  Node* canvas = MakeCanvas("MeasureCard", 5);
  Node* root = MakeFill("Root", canvas);
  Node* dim = MakeDim(root);
  auto* close = dim->AddComponent<Button>();
  close->onClick.Add(Bind(panel, [panel] { panel->CloseCard(); }));
  Node* card = MakeImage("Card", dim, "panel", {0, 60}, {960, 960})->node();
  panel->card = root;

  // The labels span -420 to -100. The value columns are 170 wide at a step of 180, so the first
  // starts at -95 and the last ends at 435, inside the card's half width of 480.
  constexpr float kLabelX = -260, kLabelW = 320, kColumnW = 170;
  const float columns[3] = {-10, 170, 350};
  // The width also picks the alignment: passing kLabelW marks a row label and aligns it left, any
  // other width is centred as a column head.
  auto caption = [card](const std::string& text, Vec2 at, float width) {
    return MakeText("Caption", card, text, 32, at, {width, 44}, kInkSoft,
                    width == kLabelW ? TextAlign::Left : TextAlign::Center);
  };
  auto value = [card](const std::string& name, Vec2 at, float width) {
    return MakeText(name, card, "", 42, at, {width, 56}, kInk);
  };
  // The box is moved left by 10 and made 20 narrower, so its left edge stays at -420, in line with
  // the row labels.
  auto heading = [card](const std::string& name, const std::string& text, float y) {
    MakeText(name, card, text, 32, {kLabelX - 10, y}, {kLabelW - 20, 44}, Color::Hex(0x3a7bd0),
             TextAlign::Left);
  };
  panel->txtTitle = MakeText("Title", card, "", 64, {0, 395}, {860, 80}, kInk);
  panel->txtInfo = MakeText("Info", card, "", 30, {0, 328}, {860, 40}, kInkSoft);

  heading("Smart", "SMART PLAYER", 258);
  const char* heads[3] = {"p10", "median", "p90"};
  const char* starHeads[3] = {"1 star", "2 stars", "3 stars"};
  caption("Score", {kLabelX, 192}, kLabelW);
  caption("Placements", {kLabelX, 126}, kLabelW);
  caption("Plays reaching", {kLabelX, -6}, kLabelW);
  caption("Pass turns", {kLabelX, -78}, kLabelW);
  // Index i ties a column to its meaning: 0 is p10 and "1 star", 1 is the median and "2 stars", 2
  // is p90 and "3 stars". Code that fills the arrays must keep this order.
  for (int i = 0; i < 3; ++i) {
    std::string n = std::to_string(i + 1);
    caption(heads[i], {columns[i], 258}, kColumnW);
    panel->txtScore[i] = value("Score" + n, {columns[i], 192}, kColumnW);
    panel->txtPlacements[i] = value("Placements" + n, {columns[i], 126}, kColumnW);
    caption(starHeads[i], {columns[i], 54}, kColumnW);
    panel->txtStars[i] = value("Stars" + n, {columns[i], -6}, kColumnW);
  }
  // One line of text instead of three columns: centred at 150 and 500 wide, it starts at -100,
  // where the row labels end.
  panel->txtPasses = MakeText("Passes", card, "", 40, {150, -78}, {500, 56}, kInk, TextAlign::Left);

  MakeImage("Rule", card, "", {0, -122}, {840, 3}, Color::Hex(0xd5d9e2));
  heading("Casual", "CASUAL PLAYER", -165);
  panel->txtCasual =
      MakeText("CasualLine", card, "", 34, {175, -165}, {580, 50}, kInk, TextAlign::Left);
  heading("Greedy", "GREEDY PLAYER", -222);
  panel->txtGreedy =
      MakeText("GreedyLine", card, "", 34, {175, -222}, {580, 50}, kInk, TextAlign::Left);

  panel->txtFlags = MakeText("Flags", card, "", 34, {0, -290}, {860, 50}, kInk);
  panel->txtNote = MakeText("Note", card, "", 30, {0, -340}, {860, 40}, Color::Hex(0xd9771a));
  MakeText("Close", card, "Tap anywhere or press Escape to close", 30, {0, -405}, {860, 40},
           kInkSoft);
  root->SetActive(false);
}

// The card that asks before Escape leaves unsaved changes behind.
void BuildLeaveCard(LevelEditor* editor) {
  // Unlike the measure card's, this dim gets no button, so a tap beside the card answers nothing;
  // one of the three buttons has to be chosen, or Escape pressed.
  Node* canvas = MakeCanvas("LeaveCard", 6);
  Node* root = MakeNode("Root", canvas, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  MakeDim(root);  // takes the taps meant for the grid and the panels
  Node* card = MakeImage("Card", root, "panel", {0, 60}, {960, 520})->node();
  MakeText("Title", card, "Leave the editor?", 64, {0, 170}, {860, 80}, kInk);
  editor->txtLeaveInfo = MakeText("Info", card, "", 40, {0, 80}, {860, 56}, kInkSoft);
  struct Answer {
    const char *name, *sprite, *label;
    float x;
    void (LevelEditor::*action)();
  };
  // One type size for the three labels, the longest of which just fits.
  const Answer answers[] = {
      {"Stay", "btn_pill_grey", "Keep editing", -305, &LevelEditor::StayInEditor},
      {"Discard", "btn_pill_red", "Discard", 0, &LevelEditor::DiscardAndLeave},
      {"SaveAndLeave", "btn_pill_green", "Save & leave", 305, &LevelEditor::SaveAndLeave}};
  for (const Answer& a : answers) {
    ButtonX* b = MakeButton(a.name, card, {a.sprite, "", a.label, 56, 34}, {a.x, -60}, {290, 96});
    // The member pointer is copied because the listener outlives the local answers array that a
    // refers to.
    auto action = a.action;
    b->SetListener(Bind(editor, [editor, action](ButtonX*) { (editor->*action)(); }));
    if (auto* sound = b->GetComponent<ButtonSound>()) sound->listener = AudioManager::Instance();
  }
  MakeText("Hint", card, "Escape keeps editing", 30, {0, -180}, {860, 40}, kInkSoft);
  editor->leaveCard = root;
  root->SetActive(false);
}

}  // namespace

LevelEditor* BuildEditorScene() {
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.orthographicSize = 5.5f;
  // Comes before the controls, which take their sound listener from AudioManager::Instance() as
  // they are made.
  BuildAudioManager();

  Node* world = Node::Create("World");
  Node* blocks = Node::Create("Blocks", world);

  // ---- Top bar: level, status, buttons ----
  Node* top = MakeCanvas("EditorTopBar", 1);
  Image* topPanel =
      MakeImage("Bar", top, "", {0, -kTopBarHeight / 2}, {4000, kTopBarHeight}, kBar, true, kTop);
  Backdrop(topPanel->node(), false);
  Backdrop(MakeImage("Edge", top, "", {0, -kTopBarHeight}, {4000, 6}, kBarEdge, false, kTop)->node(),
           false);
  MakeText("LevelCaption", top, "LEVEL", 40, {110, -48}, {180, 50}, kCaption, TextAlign::Left,
           kTopLeft);
  Text* txtLevel = MakeText("Level", top, "1", 80, {290, -46}, {200, 90}, Color::White(),
                            TextAlign::Left, kTopLeft);
  Node* unsaved = MakeNode("Unsaved", top, kTopRight, {-220, -46}, {360, 60});
  MakeImage("Dot", unsaved, "", {-150, 0}, {22, 22}, kUnsaved);
  MakeText("Label", unsaved, "Unsaved changes", 36, {20, 0}, {300, 50}, kUnsaved, TextAlign::Left);
  Text* status = MakeText("Status", top, "", 34, {0, -102}, {1000, 46}, Color::White(),
                          TextAlign::Center, kTop);

  // Centres of the two button rows. With buttons 84 high they cover -122 to -206 and -214 to -298,
  // which leaves 8 between the rows and 14 above the bar's lower edge.
  float rowB = -164, rowC = -256;
  EditorButton("First", top, "btn_pill_blue", "|<", {-440, rowB}, 130,
               [](LevelEditor* e) { e->FirstLevel(); });
  EditorButton("Previous", top, "btn_pill_blue", "<", {-300, rowB}, 130,
               [](LevelEditor* e) { e->PreviousLevel(); });
  EditorButton("Next", top, "btn_pill_blue", ">", {-160, rowB}, 130,
               [](LevelEditor* e) { e->NextLevel(); });
  EditorButton("Last", top, "btn_pill_blue", ">|", {-20, rowB}, 130,
               [](LevelEditor* e) { e->LastLevel(); });
  EditorButton("Add", top, "btn_pill_orange", "+ New", {155, rowB}, 190,
               [](LevelEditor* e) { e->AddLevel(); });
  EditorButton("Save", top, "btn_pill_green", "Save", {385, rowB}, 240,
               [](LevelEditor* e) { e->SaveLevel(); });

  ButtonX* undo = EditorButton("Undo", top, "btn_pill_grey", "Undo", {-425, rowC}, 160,
                               [](LevelEditor* e) { e->Undo(); });
  ButtonX* redo = EditorButton("Redo", top, "btn_pill_grey", "Redo", {-255, rowC}, 160,
                               [](LevelEditor* e) { e->Redo(); });
  EditorButton("Clear", top, "btn_pill_red", "Clear", {-85, rowC}, 160,
               [](LevelEditor* e) { e->Clear(); });
  // Not made with EditorButton, because its click goes to the LevelMeasurePanel, which does not
  // exist yet. The sound is therefore wired here and the listener set at the end of the function.
  ButtonX* measure = MakeButton("Measure", top, {"btn_pill_blue", "", "Measure", 56, 40},
                                {130, rowC}, {250, 84}, kTop);
  if (auto* sound = measure->GetComponent<ButtonSound>())
    sound->listener = AudioManager::Instance();
  EditorButton(
      "Play", top, "btn_pill_green", "Test", {385, rowC}, 240,
      [](LevelEditor* e) { e->ButtonPlay_Clicked(); }, "icon_play");
  // These two groups are not handed to the editor by pointer, unlike the measure button's; they
  // can be reached only through the buttons' nodes.
  undo->node()->AddComponent<CanvasGroup>();
  redo->node()->AddComponent<CanvasGroup>();

  // ---- Bottom panel: palette and inputs ----
  Node* bottom = MakeCanvas("EditorPanel", 1);
  Image* bottomPanel = MakeImage("Back", bottom, "", {0, kBottomHeight / 2}, {4000, kBottomHeight},
                                 kBar, true, kBottom);
  Backdrop(bottomPanel->node(), false);
  Backdrop(
      MakeImage("Edge", bottom, "", {0, kBottomHeight}, {4000, 6}, kBarEdge, false, kBottom)->node(),
      false);
  Node* palette = BuildPalette(bottom);

  Caption(bottom, "STARS 1 / 2 / 3", {-260, 176}, 480);
  // The limit counts characters and does not bound the value: 19 digits are enough for the largest
  // int64, 9223372036854775807, but also let larger numbers be typed.
  InputField* star1 = MakeInput("Star1", bottom, {-430, 110}, 160, 19);
  InputField* star2 = MakeInput("Star2", bottom, {-260, 110}, 160, 19);
  InputField* star3 = MakeInput("Star3", bottom, {-90, 110}, 160, 19);
  Caption(bottom, "RANDOM", {115, 176}, 220);
  InputField* minRandom = MakeInput("MinRandom", bottom, {60, 110}, 100, 4);
  InputField* maxRandom = MakeInput("MaxRandom", bottom, {170, 110}, 100, 4);
  Caption(bottom, "COLS x ROWS", {385, 176}, 240);
  InputField* inQ = MakeInput("Q", bottom, {330, 110}, 100, 3);
  InputField* inR = MakeInput("R", bottom, {440, 110}, 100, 3);
  MakeText("Hint", bottom, "Tap a cell to paint it   Ctrl+Z undo   Ctrl+Y redo   Ctrl+S save", 28,
           {0, 34}, {1040, 36}, Color(1, 1, 1, 0.45f), TextAlign::Center, kBottom);

  Node* controller = Node::Create("LevelEditor");
  auto* editor = controller->AddComponent<LevelEditor>();
  editor->blocksParent = blocks;
  editor->toggleGroup = palette;
  editor->blockTemplate = BuildEditorBlock;
  // The position in this list carries meaning: 0 is the empty cell, 1 to 12 are the numbers at
  // their own value, 13 is the locked cell and 14 the random block. "None" has no entry.
  editor->blockSprites.push_back(Sprites::Find("cell"));
  for (int n = 1; n <= 12; ++n)
    editor->blockSprites.push_back(Sprites::Find("block_" + std::to_string(n)));
  editor->blockSprites.push_back(Sprites::Find("cell_locked"));
  editor->blockSprites.push_back(Sprites::Find("block_random"));
  // White fills index 0 so that number n finds its colour at index n, as in blockSprites. The list
  // ends at 12, with no colours for the locked and random entries.
  editor->blockTextColors.push_back(Color::White());
  for (int n = 1; n <= 12; ++n) editor->blockTextColors.push_back(NumberTextColor(n));
  editor->topPanel = topPanel->node();
  editor->bottomPanel = bottomPanel->node();
  editor->txtLevel = txtLevel;
  editor->txtStatus = status;
  editor->unsavedMark = unsaved;
  editor->btUndo = undo;
  editor->btRedo = redo;
  editor->inStar1 = star1;
  editor->inStar2 = star2;
  editor->inStar3 = star3;
  editor->inMinRandom = minRandom;
  editor->inMaxRandom = maxRandom;
  editor->inQ = inQ;
  editor->inR = inR;

  // The grid size is reported only when editing ends, so typing "12" does not first report a size
  // of 1. The callbacks drop the text they receive; the editor has the fields themselves.
  inQ->onEndEdit.Add(Bind(editor, [editor](const std::string&) { editor->InQ_Changed(); }));
  inR->onEndEdit.Add(Bind(editor, [editor](const std::string&) { editor->InR_Changed(); }));
  // These five inputs report every change while typing, and all share one handler that is not told
  // which field changed.
  for (InputField* in : {star1, star2, star3, minRandom, maxRandom})
    in->onValueChanged.Add(
        Bind(editor, [editor](const std::string&) { editor->InLevelData_Changed(); }));

  auto* measurer = controller->AddComponent<LevelMeasurePanel>();
  measurer->editor = editor;
  measurer->button = measure;
  // Depends on the button having a child named "Label" with a Text on it; neither lookup is
  // checked, so a renamed child would mean a null dereference here.
  measurer->buttonLabel = measure->node()->FindChild("Label")->GetComponent<Text>();
  measurer->buttonGroup = measure->node()->AddComponent<CanvasGroup>();
  // Both card builders write into the component they are given, so they run only after it has been
  // added.
  BuildMeasureCard(measurer);
  BuildLeaveCard(editor);
  editor->exitScene = kMenuSceneName;
  measure->SetListener(Bind(measurer, [measurer](ButtonX*) { measurer->Measure(); }));
  return editor;
}

// The lambda drops the returned editor pointer. The name must stay equal to TestPlay::EditorScene,
// also "Editor", because TestPlay::ExitScene returns that text as the scene to open after a test
// play.
void RegisterEditorScene() {
  Engine::Get().RegisterScene(kEditorSceneName, [] { BuildEditorScene(); });
}
