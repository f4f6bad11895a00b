// The level editor: a grid of flat-topped hex cells that the author paints with the block
// type picked from a row of toggles, the star scores, random range and size typed into
// inputs, navigation through the level files by number, and saving the level text
// (logged, checked with the level reader, then written to "Levels/N" of the resource
// store). The play button test-plays the saved level in the game scene. Painting,
// clearing and resizing can be undone and redone. A level file that the reader refuses
// opens with what can be read of it and the reader's reason, to be repaired. Escape leaves
// the editor, asking first when there are unsaved changes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "board/level.h"
#include "editor/hex_block_editor.h"
#include "geometry/hex.h"
#include "platform/engine.h"
#include "platform/ui.h"

class LevelEditor : public Component, public SingleInstance<LevelEditor> {
 public:
  // One grid cell: its cube coordinate and the block painted on it (none: no cell).
  struct HexBlockData {
    Hex hex{0, 0, 0};
    Handle<HexBlockEditor> block;
  };

  // ---- Scene data ----
  BlockType blockType = NONE;
  // Looks of the cell codes: 0 empty, 1 to 12 the numbered blocks, 13 lock, 14 random.
  std::vector<SpriteId> blockSprites;
  // Label colours of the numbered blocks, indexed by number (entries 1 to 12).
  std::vector<Color> blockTextColors;
  // Builds one editor block under the given parent.
  std::function<HexBlockEditor*(Node* parent)> blockTemplate;
  Node* toggleGroup = nullptr;
  Node* blocksParent = nullptr;
  // board[row][col], ROW rows of COL cells.
  std::vector<std::vector<HexBlockData>> board;
  int COL = 0, ROW = 0;
  int Q = 5, R = 5;
  Layout layoutFlat{Layout::flat, Point(0.5, 0.5), Point(0, 0)};
  int levelNumber = 1;
  bool ready = false;
  bool needSave = false;
  std::string fileName = "1.txt";
  Text* txtLevel = nullptr;
  InputField* inStar1 = nullptr;
  InputField* inStar2 = nullptr;
  InputField* inStar3 = nullptr;
  InputField* inMinRandom = nullptr;
  InputField* inMaxRandom = nullptr;
  InputField* inQ = nullptr;
  InputField* inR = nullptr;
  int minRandom = 2, maxRandom = 8;
  Level level = Level::FromText(0, std::string(), false);
  // What the last operation reported (saved, or why not), and the unsaved-changes mark.
  Text* txtStatus = nullptr;
  Node* unsavedMark = nullptr;
  Selectable* btUndo = nullptr;
  Selectable* btRedo = nullptr;
  // The panels above and below the grid: the camera fits the grid into the screen between
  // them (the whole screen where there is none).
  Node* topPanel = nullptr;
  Node* bottomPanel = nullptr;
  // Where Escape leaves the editor for, and the card that asks first when there are unsaved
  // changes (its info line names the level).
  std::string exitScene;
  Node* leaveCard = nullptr;
  Text* txtLeaveInfo = nullptr;
  Color statusOk = Color::Hex(0x8fe3a0);
  Color statusError = Color::Hex(0xff8a80);

  // ---- Operations of the scene's controls ----
  // Composes the level text when the grid changed, logs it, checks it with the level reader
  // and writes it to "Levels/N". True when the level is stored (or there was nothing to
  // store); false with the reason on screen.
  bool SaveLevel();
  // The text that SaveLevel would store now, composed the same way but without storing it
  // or writing defaults and corrections back into the inputs. False with `reason` when the
  // text would not read back as a playable level.
  bool ComposeLevelText(std::string& text, std::string& reason);
  void AddLevel();
  void NextLevel();
  void PreviousLevel();
  void FirstLevel();
  void LastLevel();
  // Empties the grid (undoable).
  void Clear();
  void InQ_Changed();
  void InR_Changed();
  // A star or random input was edited: the level has something to save.
  void InLevelData_Changed();
  void ButtonPlay_Clicked();
  // Escape: leaves for exitScene, or asks first when there are unsaved changes.
  void Leave();
  // The answers of the leave card.
  void StayInEditor();
  void DiscardAndLeave();
  void SaveAndLeave();
  bool LeaveCardShown() const;
  void SelectBlock(Toggle* sender);
  bool Undo();
  bool Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  SpriteId GetBlockSprite(int value) const;
  Color GetTextColor(int value) const;
  // The highest level number from levelNumber on whose successor is missing (see .cpp).
  int GetLastLevel() const;

  // ---- Read by the scene and tests ----
  // The cell code at a grid position: its block's value, or NONE.
  int CodeAt(int row, int col) const;
  // The pixel centre of a grid position.
  Vec2 CellCenter(int row, int col) const;
  // The part of the screen the grid is fitted into (pixels, y up).
  Rect GridArea() const;
  const std::string& LastComposedText() const { return composed_; }
  const std::string& Status() const { return status_; }
  bool StatusIsError() const { return statusError_; }
  // Shows a line on the status bar (in the error colour when `error`, and then also in the
  // log unless `log` is false).
  void SetStatus(std::string text, bool error, bool log = true);
  // The grid, size or level data differ from the level file as last loaded or saved.
  bool HasUnsavedChanges() const;
  size_t BlockCount() const;

  static constexpr int kMaxSize = 9;
  static constexpr int kMaxUndo = 200;
  static constexpr int kLastLevelSearch = 49999;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  struct GridState {
    int cols = 0, rows = 0;
    std::vector<int> codes;  // row by row
    bool operator==(const GridState&) const = default;
  };
  struct Pending {
    int id, row, col;
  };

  void BuildEmptyGrid();
  // Removes every block, builds an empty Q by R grid and sets needSave (not undoable).
  void ClearGrid();
  void LoadLevelIntoEditor();
  void RefreshLabels();
  void FitCamera();
  HexBlockEditor* PlaceBlock(Vec2 at, int value);
  void RemoveBlock(HexBlockData& cell);
  void HandleTap();
  void HandleKeys();
  void DrawOutlines() const;
  Routine _DelayCreHexBlock(int id);
  // Creates the blocks of replaced cells that still wait for their frame.
  void FlushPending();
  void CreatePending(const Pending& p);
  bool ApplySize(InputField* input, int& size);
  // Opens level n: as read, or, when the reader refuses it, with what can be read of it and
  // the reason on the status line. False when there is no level n. `announce` names the
  // level on the status line.
  bool LoadLevelNumber(int n, bool announce = true);

  GridState CurrentGrid() const;
  void RestoreGrid(const GridState& state);
  // Remembers the grid before an undoable change (when `after` differs from it).
  void RecordUndo(const GridState& before);
  void ResetHistory();
  void RefreshHistoryButtons();
  std::vector<std::string> LevelDataTexts() const;
  // The level as it is now counts as stored.
  void MarkStored();
  void MarkNotStored();
  void RefreshMark();
  struct Composition {
    std::string text;
    std::string stars[3];          // as typed, or the default of an empty input
    int lo = 0, hi = 0;            // the random range, corrected
    int typedLo = 0, typedHi = 0;  // as typed
    bool loCorrected = false, hiCorrected = false;
  };
  // The level text from the grid and the inputs as they stand; false with `reason` when the
  // random inputs are not whole numbers.
  bool Compose(Composition& c, std::string& reason) const;
  std::string RejectionReason(const Composition& c) const;

  // What a test play carries over to the editor that opens after it.
  struct Carried {
    int level = 0;
    BlockType blockType = NONE;
    std::vector<GridState> undo, redo;
  };
  inline static std::vector<Carried> carried_;
  void SelectToggleOf(BlockType type);

  std::vector<GridState> undo_, redo_;
  std::vector<Pending> pending_;
  Vec2 fittedScreen_{0, 0};  // the screen size the camera was last fitted to
  int nextPendingId_ = 1;
  bool stored_ = false;
  GridState storedGrid_;
  std::vector<std::string> storedTexts_;
  std::string composed_;
  std::string status_;
  bool statusError_ = false;
  bool statusSaved_ = false;  // the status says the level was saved
};
