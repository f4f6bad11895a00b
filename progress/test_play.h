// A test play: the level editor hands a level to the game scene, which plays it without
// touching the player's progress and then returns to the editor.
//
// The editor stores the level under "TEST", flushes, and calls Request before it opens the
// game scene. From the request until that scene ends every preference write goes to a
// scratch copy of the store, so best scores, stars, the unlocked level and pass turns stay
// as they were. The game scene calls Begin at its start, which reads "TEST". The scene's
// map buttons lead back to the editor (ExitScene), which takes the level back with
// TakeReturnLevel.
#pragma once
#include <string>

class Node;

class TestPlay {
 public:
  // Asks the next game scene to play the level stored under "TEST"; swaps in the scratch
  // copy of the preference store.
  static void Request();
  static bool Requested() { return requested_; }
  // Called by the game scene at its start when a test play was requested: returns the
  // level to play; the test play (and the scratch store) ends when `scene`, a node of that
  // scene, is destroyed.
  static int Begin(Node* scene);
  // True while a test play's game scene lives.
  static bool Active() { return active_; }
  // The scene that the game's map buttons open: the editor during a test play.
  static std::string ExitScene(const std::string& normal);
  // The level of the test play that ended, once; 0 when there is none.
  static int TakeReturnLevel();

  static constexpr const char* EditorScene = "Editor";

 private:
  friend class TestPlayScope;
  static void End(int level);
  inline static bool requested_ = false;
  inline static bool active_ = false;
  inline static int returnLevel_ = 0;
};
