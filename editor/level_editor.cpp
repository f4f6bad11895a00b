/*
 * Runs a level editor on a grid of hexagonal cells: taps paint or empty cells, and the result is
 * composed as text, read back as a check and stored under the level's number. The blocks live in
 * `board`; CodeAt turns them into the cell codes from which the level text, the undo snapshots and
 * the unsaved check are built. Repainting a filled cell leaves an entry in `pending_` until the
 * next frame, so painting, undoing, saving and leaving call FlushPending first. `needSave` decides
 * whether SaveLevel writes, while the unsaved mark compares grid and input texts with a stored
 * snapshot. While `ready` is false, the input handlers ignore changes.
 */
#include "editor/level_editor.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "editor/draw_utils.h"
#include "editor/level_measure_panel.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "progress/test_play.h"

namespace {

const Color kOutline{0.5f, 0.5f, 0.5f, 1};

const char* TypeName(int code) {
  // The names must stand in the order of the codes from RANDOM upwards, because a code's distance
  // from RANDOM is its index here.
  static const char* const kNames[] = {"RANDOM", "LOCK", "NONE",   "EMPTY", "ONE",   "TWO",
                                       "THREE",  "FOUR", "FIVE",   "SIX",   "SEVEN", "EIGHT",
                                       "NINE",   "TEN",  "ELEVEN", "TWELVE"};
  if (code < RANDOM || code > TWELVE) return nullptr;
  return kNames[code - RANDOM];
}

std::string LevelName(int n) { return "Levels/" + std::to_string(n); }

// Tells whether a text is stored, without parsing it, so a damaged level still counts as existing.
bool LevelExists(int n) {
  ResourceStore* store = ResourceStore::Current();
  return store && store->LoadText(LevelName(n)).has_value();
}

// A cell the player can drop a block on: empty, or any code the board reads as empty.
bool IsFreeCell(int code) { return code == EMPTY || code < RANDOM; }

}  // namespace

void LevelEditor::Awake() { ClaimScene(this); }

// ---- Start ------------------------------------------------------------------------------

void LevelEditor::Start() {
  layoutFlat = Layout(Layout::flat, Point(0.5, 0.5), Point(0, 0));
  DrawUtils::InitValues();
  if (toggleGroup) {
    for (size_t i = 0; i < toggleGroup->ChildCount(); ++i) {
      Toggle* toggle = toggleGroup->Child(i)->GetComponent<Toggle>();
      if (!toggle) continue;
      // The toggle calls the editor with itself while both live.
      toggle->onValueChanged.Add(
          Bind(this, Bind(toggle, [this, toggle](bool) { SelectBlock(toggle); })));
    }
  }
  // Back from a test play: the level that was played; otherwise the last level.
  int back = TestPlay::TakeReturnLevel();
  // GetLastLevel starts its search at the number `levelNumber` holds on entry, so the member must
  // still have its starting value here.
  levelNumber = back > 0 ? back : GetLastLevel();
  if (!LoadLevelNumber(levelNumber, false)) {
    // Nothing could be loaded: the level starts as an empty grid of Q columns and R rows, and
    // counts as unsaved from the start.
    needSave = true;
    BuildEmptyGrid();
    // The size inputs work on a new level too, not only once a file has been loaded.
    if (inQ) inQ->SetText(std::to_string(Q));
    if (inR) inR->SetText(std::to_string(R));
    // Switched on after the size texts are in; until then ApplySize and InLevelData_Changed return
    // at once.
    ready = true;
    RefreshLabels();
    MarkNotStored();
    ResetHistory();
  }
  // Back from a test play of this level: the history and the picked type as they were.
  if (!carried_.empty() && back > 0 && carried_.back().level == levelNumber && level.OK) {
    // Must come after the load above, because LoadLevelNumber empties both history stacks through
    // ResetHistory.
    Carried c = std::move(carried_.back());
    undo_ = std::move(c.undo);
    redo_ = std::move(c.redo);
    SelectToggleOf(c.blockType);
    RefreshHistoryButtons();
  }
  // Dropped whether or not it was used, so that a later start can't pick up the history of an
  // earlier test play.
  carried_.clear();
  // One editor at a time saves into an assets folder: a second one is told at once.
  if (ResourceStore* store = ResourceStore::Current()) {
    std::string error;
    if (!store->ClaimForWriting(error)) {
      if (!error.empty())
        error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
      SetStatus(error + "; this editor can't save", true);
    }
  }
}

// Looks up the toggle by the same names that SelectBlock reads: code 3 belongs to the child named
// "3". With a toggle, `blockType` follows through its change callback, which Start has to have
// added before; without one it is set directly.
void LevelEditor::SelectToggleOf(BlockType type) {
  std::string name = type == NONE     ? "None"
                     : type == EMPTY  ? "Empty"
                     : type == LOCK   ? "Lock"
                     : type == RANDOM ? "Random"
                                      : std::to_string(static_cast<int>(type));
  Node* n = toggleGroup ? toggleGroup->FindChild(name) : nullptr;
  Toggle* toggle = n ? n->GetComponent<Toggle>() : nullptr;
  if (toggle)
    toggle->SetIsOn(true);
  else
    blockType = type;
}

// ---- Grid -------------------------------------------------------------------------------

void LevelEditor::BuildEmptyGrid() {
  // Q and R are the wanted size, COL and ROW the size of the grid that stands. They are copied
  // here together with the rebuilding of `board`, so that loops and bounds checks match its rows
  // and columns. Blocks of an earlier grid aren't destroyed here; ClearGrid does that first.
  COL = Q;
  ROW = R;
  board.assign(static_cast<size_t>(std::max(ROW, 0)), {});
  for (int row = 0; row < ROW; ++row) {
    std::vector<HexBlockData>& line = board[static_cast<size_t>(row)];
    line.reserve(static_cast<size_t>(COL));
    for (int col = 0; col < COL; ++col) {
      // Converts row and column to hex coordinates whose sum is 0. Each two columns shift r by
      // one, which keeps the grid rectangular: row 2, column 3 gives q = 3, r = 2 - 1 = 1 and s =
      // -4. HandleTap reverses this with r + q / 2, here 1 + 1 = 2.
      int q = col, r = row - col / 2;
      line.push_back({Hex(q, r, -q - r), {}});
    }
  }
  FitCamera();
}

// The whole grid between the panels, on any screen and at any size the reader takes. A grid
// that fits at ease keeps the cell size it has on the reference screen: half-height
// (m - 5) * 0.5 + 5.5 for the larger side m, scaled with the canvas.
void LevelEditor::FitCamera() {
  Camera& cam = Camera::Main();
  // Remembered so that Update fits again only when the screen size differs from this one.
  fittedScreen_ = {cam.pixelWidth, cam.pixelHeight};
  int m = std::max(ROW, COL);
  // The larger side sets the view: 5 cells give a half-height of 5.5, 9 cells give 4 * 0.5 + 5.5 =
  // 7.5.
  float half = static_cast<float>(m - 5) * 0.5f + 5.5f;
  cam.orthographicSize = half;
  // Without a grid or a screen there is no extent to fit, and the divisions below would have
  // nothing sensible to work on. The plain half-height stays.
  if (ROW <= 0 || COL <= 0 || cam.pixelWidth <= 0 || cam.pixelHeight <= 0) {
    cam.position = {0, 0, cam.position.z};
    return;
  }
  // The grid's outline: flat-topped cells, odd columns half a cell higher.
  float rx = static_cast<float>(layoutFlat.size.x);
  // A flat-topped hexagon reaches sqrt(3) / 2 of its corner distance upwards and downwards: 0.5 *
  // 0.866 = 0.433 for the layout set in Start.
  float ry = static_cast<float>(layoutFlat.size.y) * 0.8660254f;
  float left = CellCenter(0, 0).x - rx, right = CellCenter(0, COL - 1).x + rx;
  float bottom = CellCenter(0, 0).y - ry;
  // Column 1 stands half a cell higher than column 0, so it marks the top as soon as there are two
  // columns. The bottom comes from column 0 for the same reason.
  float top = CellCenter(ROW - 1, COL > 1 ? 1 : 0).y + ry;
  Rect area = GridArea();
  float margin = 20 * Canvas::ScaleFactor();
  // The floor of one pixel keeps the scale below positive when the panels leave no room between
  // them.
  float w = std::max(area.w - 2 * margin, 1.0f), h = std::max(area.h - 2 * margin, 1.0f);
  // Pixels per world unit at the preferred cell size. The smallest of this and the two scales that
  // fit width and height wins, so a small grid isn't blown up and a large one shrinks until it
  // fits.
  float preferred = Canvas::ScaleFactor() * Canvas::kReferenceHeight / (2 * half);
  float ppu = std::min({preferred, w / (right - left), h / (top - bottom)});
  // The orthographic size is half the visible height in world units: 1000 pixels at 100 pixels per
  // unit give 5.
  cam.orthographicSize = cam.pixelHeight / (2 * ppu);
  // The grid's centre goes to the centre of the area.
  float cx = (left + right) / 2, cy = (bottom + top) / 2;
  // The camera moves against the offset of the area. If the area's centre lies 50 pixels above the
  // screen's centre at 100 pixels per unit, the camera sits 0.5 below the grid's centre, which
  // makes the grid appear higher.
  cam.position = {cx - (area.cx - cam.pixelWidth / 2) / ppu,
                  cy - (area.cy - cam.pixelHeight / 2) / ppu, cam.position.z};
}

// The strip between the upper edge of the bottom panel and the lower edge of the top panel, given
// by its centre and size; a hidden panel takes no room. On a screen 1000 high with edges at 200
// and 900, the centre is at 550 and the height is 700. The clamps keep the height from going
// negative when panels overlap.
Rect LevelEditor::GridArea() const {
  const Camera& cam = Camera::Main();
  float lo = 0, hi = cam.pixelHeight;
  if (bottomPanel && bottomPanel->ActiveInHierarchy()) {
    Rect r = UiScreenRect(bottomPanel);
    lo = std::clamp(r.cy + r.h / 2, 0.0f, hi);
  }
  if (topPanel && topPanel->ActiveInHierarchy()) {
    Rect r = UiScreenRect(topPanel);
    hi = std::clamp(r.cy - r.h / 2, lo, hi);
  }
  return {cam.pixelWidth / 2, (lo + hi) / 2, cam.pixelWidth, hi - lo};
}

Vec2 LevelEditor::CellCenter(int row, int col) const {
  int q = col, r = row - col / 2;
  Point p = layoutFlat.HexToPixel(Hex(q, r, -q - r));
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Reads NONE outside the grid, in a cell without a block and for a block that is being destroyed.
// A cell whose replacement still waits in `pending_` therefore reads NONE too, which is why
// callers flush before they take a snapshot.
int LevelEditor::CodeAt(int row, int col) const {
  if (row < 0 || row >= ROW || col < 0 || col >= COL) return NONE;
  const HexBlockEditor* b = board[static_cast<size_t>(row)][static_cast<size_t>(col)].block.get();
  return b && !b->IsDestroying() ? b->Value() : NONE;
}

size_t LevelEditor::BlockCount() const {
  size_t n = 0;
  for (int row = 0; row < ROW; ++row)
    for (int col = 0; col < COL; ++col) n += CodeAt(row, col) != NONE ? 1 : 0;
  return n;
}

HexBlockEditor* LevelEditor::PlaceBlock(Vec2 at, int value) {
  // Without a template or a parent node there is no block; the caller then stores a null handle
  // and the cell keeps reading as NONE.
  if (!blockTemplate || !blocksParent) return nullptr;
  HexBlockEditor* block = blockTemplate(blocksParent);
  if (!block) return nullptr;
  block->node()->SetWorldPosition({at.x, at.y, 0});
  block->Value(value);
  return block;
}

// Resets the handle along with destroying the node, so the cell counts as empty at once and can
// take a new block.
void LevelEditor::RemoveBlock(HexBlockData& cell) {
  if (HexBlockEditor* b = cell.block.get()) ::Destroy(b->node());
  cell.block.reset();
}

void LevelEditor::ClearGrid() {
  // Waiting blocks belong to the old grid. Once their entries are gone, their routines find no id
  // on waking and end without painting into the new grid.
  pending_.clear();
  if (blocksParent)
    for (size_t i = 0; i < blocksParent->ChildCount(); ++i) ::Destroy(blocksParent->Child(i));
  BuildEmptyGrid();
  needSave = true;
  RefreshMark();
}

void LevelEditor::Clear() {
  // Settles waiting blocks before the snapshot, so that undoing the clear brings them back as
  // well.
  FlushPending();
  GridState before = CurrentGrid();
  ClearGrid();
  RecordUndo(before);
}

// The segments last one frame, so Update calls this again on each frame.
void LevelEditor::DrawOutlines() const {
  float size = static_cast<float>(layoutFlat.size.x);
  for (int row = 0; row < ROW; ++row)
    for (int col = 0; col < COL; ++col)
      DrawUtils::DrawFlatHexa(CellCenter(row, col), size, kOutline);
}

// ---- Frame ------------------------------------------------------------------------------

void LevelEditor::Update() {
  // A window that changed its shape gets the grid fitted again.
  const Camera& cam = Camera::Main();
  // Comes before HandleTap, which converts the pointer position with this camera.
  if (cam.pixelWidth != fittedScreen_.x || cam.pixelHeight != fittedScreen_.y) FitCamera();
  DrawOutlines();
  HandleKeys();
  HandleTap();
}

void LevelEditor::HandleKeys() {
  if (Input::GetKeyDown(Key::Escape)) {
    // Escape takes one step back: out of an input, off a card, then out of the editor. The
    // measure card closes itself (its panel comes after the editor on this node).
    auto* measure = GetComponent<LevelMeasurePanel>();
    if (InputField* current = InputField::Current())
      current->EndEdit();
    else if (LeaveCardShown())
      StayInEditor();
    else if (!measure || !measure->CardShown())
      Leave();
    return;
  }
  // While the leave card asks, the keys wait for its answer.
  if (LeaveCardShown()) return;
  // Tab moves from one input to the next, in the order they stand on screen.
  if (Input::GetKeyDown(Key::Tab))
    if (InputField* current = InputField::Current()) {
      // The search starts behind the current input and wraps around: from inR, index 6, the first
      // candidate is (6 + 1) % 7 = 0, inStar1. Missing and disabled inputs are skipped, and if no
      // other one qualifies the focus stays where it is.
      InputField* order[] = {inStar1, inStar2, inStar3, inMinRandom, inMaxRandom, inQ, inR};
      const size_t n = std::size(order);
      for (size_t i = 0; i < n; ++i)
        if (order[i] == current) {
          for (size_t k = 1; k < n; ++k)
            if (InputField* next = order[(i + k) % n]; next && next->interactable) {
              next->Focus();
              break;
            }
          break;
        }
    }
  if (Input::GetControlKeyDown(Key::Z)) Undo();
  if (Input::GetControlKeyDown(Key::Y)) Redo();
  if (Input::GetControlKeyDown(Key::S)) SaveLevel();
}

void LevelEditor::HandleTap() {
  if (!Input::GetPointerDown() || Input::IsPointerOverUI()) return;
  Vec2 screen = Input::PointerPosition();
  Vec3 world = Camera::Main().ScreenToWorldPoint({screen.x, screen.y, 0});
  // The point becomes a fractional hex and is rounded to the nearest cell, so a tap near a slanted
  // edge still lands in the right hexagon.
  Hex hex = layoutFlat.PixelToHex(Point(world.x, world.y)).HexRound();
  Point centre = layoutFlat.HexToPixel(hex);
  int col = hex.q, row = hex.r + hex.q / 2;
  // Taps beside the grid end here, before the history or `needSave` is touched.
  if (hex.q < 0 || row < 0 || row >= ROW || hex.q >= COL) return;
  // An earlier replacement must be in the grid before the snapshot below, or that cell would be
  // recorded as NONE and undo would lose its block.
  FlushPending();
  needSave = true;
  GridState before = CurrentGrid();
  HexBlockData& cell = board[static_cast<size_t>(row)][static_cast<size_t>(col)];
  Vec2 at{static_cast<float>(centre.x), static_cast<float>(centre.y)};
  if (blockType == NONE) {
    RemoveBlock(cell);
  } else if (!cell.block) {
    cell.block = Handle<HexBlockEditor>(PlaceBlock(at, blockType));
  } else {
    // A painted cell is replaced: the old block goes now, the new one comes next frame.
    RemoveBlock(cell);
    // The routine gets an id instead of a cell, so it can tell its own entry from a later one for
    // the same cell.
    pending_.push_back({nextPendingId_, row, col});
    StartRoutine(_DelayCreHexBlock(nextPendingId_++));
  }
  // The change as it will stand once the new block is there.
  GridState after = before;
  // `board` doesn't hold a waiting block yet, so the result is worked out by hand. Codes lie row
  // by row: with 5 columns, row 2 and column 3 are at 2 * 5 + 3 = 13. Painting a cell with the
  // type it already has leaves both states equal and records no undo step.
  after.codes[static_cast<size_t>(row * COL + col)] = blockType == NONE ? NONE : blockType;
  if (after != before) RecordUndo(before);
  RefreshMark();
}

Routine LevelEditor::_DelayCreHexBlock(int id) {
  co_await NextFrame();
  auto it =
      std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
  if (it == pending_.end()) co_return;  // already made, or the grid was rebuilt
  // Copied before the erase, which invalidates the iterator.
  Pending p = *it;
  pending_.erase(it);
  CreatePending(p);
}

void LevelEditor::CreatePending(const Pending& p) {
  if (p.row >= ROW || p.col >= COL) return;
  HexBlockData& cell = board[static_cast<size_t>(p.row)][static_cast<size_t>(p.col)];
  // One block a cell, whatever happened to it in between.
  RemoveBlock(cell);
  // The type selected now, which may differ from the one of the tap.
  if (blockType != NONE)
    cell.block = Handle<HexBlockEditor>(PlaceBlock(CellCenter(p.row, p.col), blockType));
  RefreshMark();
}

void LevelEditor::FlushPending() {
  std::vector<Pending> waiting;
  // Emptying `pending_` first means the mark refreshed by CreatePending is judged by the grid once
  // more, and the routines still asleep find no entry when they wake.
  waiting.swap(pending_);
  for (const Pending& p : waiting) CreatePending(p);
}

// ---- Toggles and sizes ------------------------------------------------------------------

void LevelEditor::SelectBlock(Toggle* sender) {
  // The callback also comes from a toggle that was switched off; the one that is on decides the
  // type.
  if (!sender || !sender->isOn) return;
  // The node's name is the data: four words stand for the special codes, and other names must be
  // whole numbers. A name that is neither leaves the selection unchanged.
  const std::string& name = sender->node()->name;
  int code = 0;
  if (name == "None")
    code = NONE;
  else if (name == "Empty")
    code = EMPTY;
  else if (name == "Lock")
    code = LOCK;
  else if (name == "Random")
    code = RANDOM;
  else if (!TryParseInt32(name, code))
    return;
  blockType = static_cast<BlockType>(code);
  const char* typeName = TypeName(code);
  Log::Info(typeName ? typeName : std::to_string(code));
}

bool LevelEditor::ApplySize(InputField* input, int& size) {
  if (!ready || !input) return false;
  int value = 0;
  if (!TryParseInt32(input->text, value)) return false;
  // The size as it stands, even one beyond what may be typed (a level file may be up to
  // the reader's limit): an edit that changed nothing keeps the grid.
  if (value == size) return false;
  if (value < 1 || value > kMaxSize) value = 5;
  // Checked again after the correction: a typed 0 becomes 5, which changes nothing on a side that
  // is already 5 and must not clear the grid.
  if (value == size) return false;
  FlushPending();
  GridState before = CurrentGrid();
  // `size` refers to Q or R, so it has to be set before ClearGrid, which builds the new grid from
  // them. The snapshot above still has the old size, and undo brings back the blocks that the
  // resize drops.
  size = value;
  ClearGrid();
  RecordUndo(before);
  return true;
}

void LevelEditor::InQ_Changed() { ApplySize(inQ, Q); }
void LevelEditor::InR_Changed() { ApplySize(inR, R); }

// For the star and random range inputs. Their edits mark the level as changed but make no undo
// step, since the history holds grids alone.
void LevelEditor::InLevelData_Changed() {
  if (!ready) return;
  needSave = true;
  RefreshMark();
}

// ---- Saving -----------------------------------------------------------------------------

std::string LevelEditor::RejectionReason(const Composition& c) const {
  for (int i = 0; i < 3; ++i) {
    int64_t v = 0;
    if (!TryParseInt64(c.stars[i], v))
      return "star score " + std::to_string(i + 1) + " must be a whole number, not \"" +
             c.stars[i] + "\"";
  }
  // Parses the composed text back and compares size and random range, so a text that reads as a
  // different level is refused as well as one that doesn't parse.
  Level check = Level::FromText(levelNumber, c.text, false);
  if (!check.OK || check.Row() != ROW || check.Col() != COL || check.MinRandom() != c.lo ||
      check.MaxRandom() != c.hi)
    return "the level reader rejects the text";
  // One free cell is enough. A grid made up of NONE and LOCK cells is refused, because neither
  // code passes IsFreeCell.
  bool free = false;
  for (const auto& line : check.Grid)
    for (int code : line) free = free || IsFreeCell(code);
  if (!free) return "the level needs at least one empty cell to play on";
  return {};
}

bool LevelEditor::Compose(Composition& c, std::string& reason) const {
  // Builds the text from grid and inputs without changing either. Defaults and corrections go into
  // the Composition, and SaveLevel writes them back to the inputs.
  InputField* stars[3] = {inStar1, inStar2, inStar3};
  const char* defaults[3] = {"1000", "2000", "3000"};
  for (int i = 0; i < 3; ++i)
    c.stars[i] = stars[i] && !stars[i]->text.empty() ? stars[i]->text : std::string(defaults[i]);
  int lo = 0, hi = 0;
  if (!inMinRandom || !inMaxRandom || !TryParseInt32(inMinRandom->text, lo) ||
      !TryParseInt32(inMaxRandom->text, hi)) {
    reason = "the random range needs two whole numbers";
    return false;
  }
  // The typed values are kept beside the corrected ones so that the status line can tell what a
  // save changed.
  c.typedLo = lo;
  c.typedHi = hi;
  c.loCorrected = lo < 1 || lo > 10;
  if (c.loCorrected) lo = 2;
  // Judged against the minimum after its own correction: typed 0 and 2 first give a minimum of 2,
  // then 2 <= 2 fails the maximum and the range becomes 2 to 8.
  c.hiCorrected = hi > 11 || hi <= lo;
  if (c.hiCorrected) hi = 8;
  c.lo = lo;
  c.hi = hi;
  // Layout of the text: rows and columns, the three star scores, the random range, then the cell
  // codes row by row on a single line, each followed by a space.
  std::string text = std::to_string(ROW) + " " + std::to_string(COL) + "\n";
  text += c.stars[0] + " " + c.stars[1] + " " + c.stars[2];
  text += "\n" + std::to_string(lo) + " " + std::to_string(hi) + "\n";
  for (int row = 0; row < ROW; ++row)
    for (int col = 0; col < COL; ++col) text += std::to_string(CodeAt(row, col)) + " ";
  c.text = std::move(text);
  return true;
}

// Gives the checked text without storing it or touching the inputs. On failure `reason` says why
// and `text` keeps its old content.
bool LevelEditor::ComposeLevelText(std::string& text, std::string& reason) {
  FlushPending();
  Composition c;
  if (!Compose(c, reason)) return false;
  reason = RejectionReason(c);
  if (!reason.empty()) return false;
  text = std::move(c.text);
  return true;
}

bool LevelEditor::SaveLevel() {
  FlushPending();
  // Nothing to write counts as success, so callers that go on after a save aren't held up.
  if (!needSave) return true;
  if (fileName.find(".txt") == std::string::npos) fileName += ".txt";
  // Empty star inputs take the defaults that go into the text.
  InputField* stars[3] = {inStar1, inStar2, inStar3};
  const char* defaults[3] = {"1000", "2000", "3000"};
  for (int i = 0; i < 3; ++i)
    if (stars[i] && stars[i]->text.empty()) stars[i]->SetText(defaults[i]);
  Composition c;
  std::string reason;
  if (!Compose(c, reason)) {
    SetStatus("Not saved: " + reason, true);
    return false;
  }
  // The corrected random range goes back into its inputs.
  if (c.loCorrected) inMinRandom->SetText(std::to_string(c.lo));
  if (c.hiCorrected) inMaxRandom->SetText(std::to_string(c.hi));
  // RefreshLabels fills the range inputs from these members, so a level started after this save
  // begins with the corrected range.
  minRandom = c.lo;
  maxRandom = c.hi;
  composed_ = c.text;
  Log::Info(c.text);

  // Only a text that the game reads back as this level goes into the level file.
  std::string name = LevelName(levelNumber);
  // A refusal leaves `needSave` set, so the next attempt runs through the checks again.
  if (reason = RejectionReason(c); !reason.empty()) {
    SetStatus("Not saved: " + reason, true);
    return false;
  }
  ResourceStore* store = ResourceStore::Current();
  std::string error = "there is no resource store";
  if (!store || !store->SaveText(name, c.text, error)) {
    Log::Error("Couldn't save " + name + ": " + error);
    SetStatus("Not saved: " + error, true);
    return false;
  }
  needSave = false;
  // Comes after the defaults and corrections went into the inputs, because the snapshot takes
  // their texts as the stored ones.
  MarkStored();
  // What the save changed of what was typed is said with it.
  auto num = [](int v) { return std::to_string(v); };
  std::string changed;
  if (c.loCorrected && c.hiCorrected)
    changed = "; random range " + num(c.typedLo) + " " + num(c.typedHi) + " became " + num(c.lo) +
              " " + num(c.hi);
  else if (c.loCorrected)
    changed = "; random minimum " + num(c.typedLo) + " became " + num(c.lo);
  else if (c.hiCorrected)
    changed = "; random maximum " + num(c.typedHi) + " became " + num(c.hi);
  SetStatus("Saved level " + std::to_string(levelNumber) + " to " + name + changed, false);
  // Must follow SetStatus, which resets the flag. RefreshMark uses it to wipe the message at the
  // next change.
  statusSaved_ = true;
  return true;
}

// ---- Navigation -------------------------------------------------------------------------

void LevelEditor::LoadLevelIntoEditor() {
  FlushPending();
  // Keeps the texts set below from counting as edits of the level.
  ready = false;
  // The size goes in before ClearGrid, which builds the grid from Q and R.
  Q = level.Col();
  R = level.Row();
  minRandom = level.MinRandom();
  maxRandom = level.MaxRandom();
  ClearGrid();
  // Bounded by the grid and by the data: where a salvaged level has fewer rows or shorter lines
  // than its size says, the remaining cells stay NONE.
  for (int row = 0; row < ROW && row < static_cast<int>(level.Grid.size()); ++row) {
    const std::vector<int>& line = level.Grid[static_cast<size_t>(row)];
    for (int col = 0; col < COL && col < static_cast<int>(line.size()); ++col) {
      int v = line[static_cast<size_t>(col)];
      if (v == NONE) continue;
      board[static_cast<size_t>(row)][static_cast<size_t>(col)].block =
          Handle<HexBlockEditor>(PlaceBlock(CellCenter(row, col), v));
    }
  }
  if (inQ) inQ->SetText(std::to_string(Q));
  if (inR) inR->SetText(std::to_string(R));
  if (inStar1) inStar1->SetText(std::to_string(level.Star1()));
  if (inStar2) inStar2->SetText(std::to_string(level.Star2()));
  if (inStar3) inStar3->SetText(std::to_string(level.Star3()));
  ready = true;
}

void LevelEditor::RefreshLabels() {
  bool wasReady = ready;
  ready = false;  // showing the stored values is no edit
  if (txtLevel) txtLevel->text = std::to_string(levelNumber);
  if (inMinRandom) inMinRandom->SetText(std::to_string(minRandom));
  if (inMaxRandom) inMaxRandom->SetText(std::to_string(maxRandom));
  ready = wasReady;
  RefreshMark();
}

bool LevelEditor::LoadLevelNumber(int n, bool announce) {
  // The new level is read into a local first. If there is no text for it, the function returns
  // false with the open level, its number and its history untouched.
  Level next(n);
  bool damaged = false;
  if (!next.OK) {
    // A file the reader refuses opens with what can be read of it, to be repaired.
    ResourceStore* store = ResourceStore::Current();
    std::optional<std::string> text = store ? store->LoadText(LevelName(n)) : std::nullopt;
    if (!text) return false;
    next = Level::Salvage(n, *text);
    if (next.Row() <= 0 || next.Col() <= 0) {  // no size to be read: a grid of the default
      // The empty Grid makes LoadLevelIntoEditor place no blocks, which leaves a 5 by 5 grid of
      // NONE cells.
      next.row = next.col = 5;
      next.Grid.clear();
    }
    damaged = true;
  }
  level = std::move(next);
  levelNumber = n;
  LoadLevelIntoEditor();
  RefreshLabels();
  ResetHistory();
  if (damaged) {
    // The stored text is the damaged one, so the level counts as unsaved until a repaired version
    // is written.
    needSave = true;
    MarkNotStored();
    Log::Warning("Level " + std::to_string(n) + " is damaged: " + level.reason);
    // The last argument keeps SetStatus from logging, since the warning above already did.
    SetStatus("Damaged: " + level.reason, true, false);
  } else {
    // Comes after the grid and the labels are filled, because the snapshot reads both.
    MarkStored();
    if (announce) SetStatus("Level " + std::to_string(n), false);
  }
  return true;
}

void LevelEditor::NextLevel() {
  if (!LoadLevelNumber(levelNumber + 1))
    SetStatus("There is no level " + std::to_string(levelNumber + 1), true);
}

void LevelEditor::PreviousLevel() {
  // On level 1 this stays at 1 and reads that level again.
  int n = std::max(levelNumber - 1, 1);
  if (!LoadLevelNumber(n)) SetStatus("There is no level " + std::to_string(n), true);
}

void LevelEditor::FirstLevel() {
  // Set before the load, because the new level below keeps this number if there is nothing to
  // load. Its grid is empty but keeps the present size.
  levelNumber = 1;
  if (LoadLevelNumber(1)) return;
  ClearGrid();
  RefreshLabels();
  MarkNotStored();
  ResetHistory();
  SetStatus("There is no level 1 yet: a new one", false);
}

void LevelEditor::LastLevel() {
  int n = GetLastLevel();
  levelNumber = n;
  if (LoadLevelNumber(n)) return;
  ClearGrid();
  RefreshLabels();
  MarkNotStored();
  ResetHistory();
  SetStatus("There is no level " + std::to_string(n) + " yet: a new one", false);
}

void LevelEditor::AddLevel() {
  // A level whose changes can't be stored stays open, so that nothing is lost.
  if (!SaveLevel()) return;
  // Searched after the save, so that a level just stored for the first time counts: with 1 to 4 in
  // the store and 5 just saved, the search from 5 misses 6 and the new level gets number 6.
  levelNumber = GetLastLevel() + 1;
  ClearGrid();
  RefreshLabels();
  MarkNotStored();
  ResetHistory();
  SetStatus("New level " + std::to_string(levelNumber), false);
}

int LevelEditor::GetLastLevel() const {
  if (levelNumber > kLastLevelSearch) return 1;
  // Walks up from the current level to the first missing number and returns the one before it, at
  // least 1. With levels 1 to 4 and 6 stored, a search from 2 gives 4 and one from 6 gives 6.
  for (int i = levelNumber; i <= kLastLevelSearch; ++i)
    if (!LevelExists(i)) return i - 1 >= 1 ? i - 1 : 1;
  return 1;
}

// ---- Test play --------------------------------------------------------------------------

void LevelEditor::ButtonPlay_Clicked() {
  if (!SaveLevel()) return;
  // SaveLevel also succeeds when it had nothing to write, so the stored level is checked on its
  // own before the scene changes.
  if (!Level(levelNumber).OK) {
    SetStatus("Level " + std::to_string(levelNumber) + " has no file to play yet", true);
    return;
  }
  PrefStore* prefs = PrefStore::Current();
  if (!prefs) {
    SetStatus("Can't start a test play: there is no preference store", true);
    return;
  }
  prefs->SetInt(DataUtils::TestLevel, levelNumber);
  prefs->Flush();
  // Copies level number, block type and both stacks before the scene is left; Start takes them
  // back if the test play returns to the same level. Assigning one element replaces an older
  // entry.
  carried_.assign(1, Carried{levelNumber, blockType, undo_, redo_});
  TestPlay::Request();
  SceneManager::LoadScene("Game");
}

// ---- Leaving -----------------------------------------------------------------------------

bool LevelEditor::LeaveCardShown() const { return leaveCard && leaveCard->ActiveSelf(); }

void LevelEditor::Leave() {
  // A waiting block counts as an unsaved change. Settled first, a cell repainted with its old type
  // compares equal and raises no question.
  FlushPending();
  if (!HasUnsavedChanges()) {
    DiscardAndLeave();
    return;
  }
  if (!leaveCard) {  // no way to ask: nothing is thrown away unasked
    SetStatus("Level " + std::to_string(levelNumber) + " has unsaved changes: save it first", true);
    return;
  }
  if (txtLeaveInfo)
    txtLeaveInfo->text = "Level " + std::to_string(levelNumber) + " has unsaved changes.";
  leaveCard->SetActive(true);
}

void LevelEditor::StayInEditor() {
  if (leaveCard) leaveCard->SetActive(false);
}

void LevelEditor::DiscardAndLeave() {
  StayInEditor();
  // Without a scene to go to, leaving the editor ends the program.
  if (exitScene.empty()) {
    Engine::Get().Quit();
    return;
  }
  SceneManager::LoadScene(exitScene);
}

void LevelEditor::SaveAndLeave() {
  // A save that fails keeps the editor open, with the reason on the status line.
  StayInEditor();
  // SaveLevel goes by `needSave`, the question on the card by the comparison with the stored
  // state. Setting the flag here makes the save run whenever that comparison finds a difference.
  if (HasUnsavedChanges()) needSave = true;
  if (SaveLevel()) DiscardAndLeave();
}

// ---- Sprites ----------------------------------------------------------------------------

SpriteId LevelEditor::GetBlockSprite(int value) const {
  // Index 0 serves EMPTY and other codes without a sprite of their own, numbers use their value,
  // and LOCK and RANDOM come behind the numbers 1 to 12. An index beyond the list gives kNoSprite.
  size_t index = 0;
  if (value > 0)
    index = static_cast<size_t>(value);
  else if (value == LOCK)
    index = 13;
  else if (value == RANDOM)
    index = 14;
  return index < blockSprites.size() ? blockSprites[index] : kNoSprite;
}

Color LevelEditor::GetTextColor(int value) const {
  // Codes of 0 and below, and numbers beyond the list, fall back to white.
  if (value > 0 && static_cast<size_t>(value) < blockTextColors.size())
    return blockTextColors[static_cast<size_t>(value)];
  return Color::White();
}

// ---- Undo, redo and the unsaved mark ----------------------------------------------------

LevelEditor::GridState LevelEditor::CurrentGrid() const {
  // Stores the codes row by row; RestoreGrid and HandleTap rely on the same row * COL + col index.
  GridState s;
  s.cols = COL;
  s.rows = ROW;
  s.codes.reserve(static_cast<size_t>(std::max(ROW * COL, 0)));
  for (int row = 0; row < ROW; ++row)
    for (int col = 0; col < COL; ++col) s.codes.push_back(CodeAt(row, col));
  return s;
}

void LevelEditor::RestoreGrid(const GridState& state) {
  bool wasReady = ready;
  ready = false;
  Q = state.cols;
  R = state.rows;
  // Must follow the assignments to Q and R: ClearGrid turns them into COL and ROW, which the loops
  // and the index below use.
  ClearGrid();
  for (int row = 0; row < ROW; ++row)
    for (int col = 0; col < COL; ++col) {
      int v = state.codes[static_cast<size_t>(row * COL + col)];
      if (v != NONE)
        board[static_cast<size_t>(row)][static_cast<size_t>(col)].block =
            Handle<HexBlockEditor>(PlaceBlock(CellCenter(row, col), v));
    }
  if (inQ) inQ->SetText(std::to_string(Q));
  if (inR) inR->SetText(std::to_string(R));
  ready = wasReady;
  RefreshMark();
}

void LevelEditor::RecordUndo(const GridState& before) {
  // A waiting block counts as a change even where the grid reads the same so far.
  if (before == CurrentGrid() && pending_.empty()) return;
  undo_.push_back(before);
  // Beyond the limit the oldest step is given up.
  if (undo_.size() > static_cast<size_t>(kMaxUndo)) undo_.erase(undo_.begin());
  // A fresh change starts a new line of history, so the undone states no longer follow from the
  // grid.
  redo_.clear();
  RefreshHistoryButtons();
}

bool LevelEditor::Undo() {
  FlushPending();
  if (undo_.empty()) return false;
  // The present grid moves to the other stack before it is replaced: after A, B, C, an undo puts C
  // on `redo_` and restores B. A redo then does the reverse.
  redo_.push_back(CurrentGrid());
  GridState state = std::move(undo_.back());
  undo_.pop_back();
  RestoreGrid(state);
  RefreshHistoryButtons();
  return true;
}

bool LevelEditor::Redo() {
  FlushPending();
  if (redo_.empty()) return false;
  // Pushed directly, because RecordUndo would empty `redo_` and with it the remaining steps.
  undo_.push_back(CurrentGrid());
  GridState state = std::move(redo_.back());
  redo_.pop_back();
  RestoreGrid(state);
  RefreshHistoryButtons();
  return true;
}

void LevelEditor::ResetHistory() {
  undo_.clear();
  redo_.clear();
  RefreshHistoryButtons();
}

void LevelEditor::RefreshHistoryButtons() {
  // A button that has nothing to do is dimmed (through a group on its node, if any).
  auto show = [](Selectable* button, bool on) {
    if (!button) return;
    button->interactable = on;
    if (auto* group = button->GetComponent<CanvasGroup>()) group->alpha = on ? 1.0f : 0.4f;
  };
  show(btUndo, !undo_.empty());
  show(btRedo, !redo_.empty());
}

std::vector<std::string> LevelEditor::LevelDataTexts() const {
  std::vector<std::string> out;
  // The texts are compared by position, so a missing input still gets an empty entry. The size
  // inputs are left out because GridState carries columns and rows.
  for (const InputField* in : {inStar1, inStar2, inStar3, inMinRandom, inMaxRandom})
    out.push_back(in ? in->text : std::string());
  return out;
}

void LevelEditor::MarkStored() {
  // Call it once grid and inputs show the level as stored; what they hold now becomes the
  // reference for HasUnsavedChanges.
  stored_ = true;
  storedGrid_ = CurrentGrid();
  storedTexts_ = LevelDataTexts();
  RefreshMark();
}

void LevelEditor::MarkNotStored() {
  // There is no stored state to compare with, so the level counts as unsaved, whatever the grid
  // holds, until MarkStored runs.
  stored_ = false;
  RefreshMark();
}

bool LevelEditor::HasUnsavedChanges() const {
  if (!stored_ || !pending_.empty()) return true;
  // Compares content instead of counting edits, so painting a cell and undoing it takes the
  // unsaved mark away again.
  return CurrentGrid() != storedGrid_ || LevelDataTexts() != storedTexts_;
}

void LevelEditor::RefreshMark() {
  bool unsaved = HasUnsavedChanges();
  if (unsavedMark) unsavedMark->SetActive(unsaved);
  // "Saved" is no longer true once something changed.
  if (unsaved && statusSaved_) SetStatus("", false);
}

void LevelEditor::SetStatus(std::string text, bool error, bool log) {
  status_ = std::move(text);
  statusError_ = error;
  // Reset with each message, so that RefreshMark wipes a save message and leaves other ones
  // standing.
  statusSaved_ = false;
  if (error && log) Log::Warning(status_);
  if (txtStatus) {
    txtStatus->text = status_;
    txtStatus->color = error ? statusError : statusOk;
  }
}
