// The lessons of the first plays, each shown once at the moment it matters, in a short bubble
// beside what it is about:
//  twin    level 1, a block waits that has its twin on the board: put it beside the twin;
//  chain   level 2, a drop would merge and merge again: a chain;
//  twelve  level 3, a drop would make a 12: it blasts its neighbours;
//  pass    any level, the waiting block merges nowhere and a pass turn is left: the swap
//          button (pointed at where it stands);
//  stars   the first result panel: what the stars need.
// A lesson of the board rings the cell it is about and stands in the free space between the
// board and the star bar, or between the board and the waiting block, whichever has room;
// the others stand beside what they point at. A hint waits for the first-play drag hint to be over, goes when its moment passes (the
// block is picked up, the panel closes) or at a tap on it, and is remembered in the saved
// progress under its key (HINT.TWIN, ...) as soon as it has shown, so it never comes back.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

class TutorialHints : public Component {
 public:
  enum class Hint { Twin, Chain, Twelve, Pass, Stars, None };

  // ---- Scene data: the bubble on the HUD's canvas, anchored at the canvas centre ----
  Node* bubble = nullptr;
  Text* text = nullptr;
  // The ring on the cell a lesson of the board is about (a world object; it pulses).
  Node* marker = nullptr;
  float gap = 36;  // canvas units between the bubble and what it points at
  float bottomRoom = 0;  // canvas units kept free at the screen's bottom (the banner's strip)

  static const char* Key(Hint hint);
  static const char* Words(Hint hint);

  Hint Shown() const { return shown_; }
  // The tap on the bubble: the hint goes (it was seen).
  void Skip();

 protected:
  void Start() override;
  void Update() override;
  // Every frame while a hint shows; a look four times a second while one may still come (its
  // moment arrives with the frames a spawn or a panel runs anyway, this only catches the last
  // of them); nothing once every hint it could show has been seen.
  double UpdateDueIn() const override;

 private:
  bool Seen(Hint hint) const;
  // `target` is the screen rectangle pointed at; `cell` (a board's lesson) rings that cell
  // and keeps the bubble off the board.
  void Show(Hint hint, Rect target, const Vec3* cell = nullptr);
  // Canvas position (from the canvas centre) of a bubble beside the screen rectangle `r`:
  // above it when there is room under `ceiling` (screen y), else below it; or, with
  // `below`, below it when there is room over the bottom strip, else above it.
  Vec2 Beside(Rect r, float ceiling, bool below = false) const;
  void Hide();
  // Whether the hint on show still has its moment; false once it has passed.
  bool StillDue() const;
  // The screen rectangle a hint of the board points at, or false when its moment is not
  // there: a free cell where the waiting block shows the lesson.
  bool FindBoardMoment(Hint hint, Rect& target, Vec3* cell = nullptr) const;

  void SetWidth(float width);
  Hint shown_ = Hint::None;
  float fullWidth_ = 0;  // the bubble's width as built
};
