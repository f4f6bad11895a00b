// Scene data of the play board and its effects: the cell, block and lock templates, the
// highlight, the pools "gamepool" and "fxpool", the number sprites and the sound manager,
// as builder functions that the game scene calls. Content (LoadContent) must be loaded.
#pragma once

class Node;
class BoardManager;
class FXManager;
class AudioManager;
class GameUtils;

// Template builders: each builds one instance under `parent` (a pool's node).
Node* BuildCellTile(Node* parent);
Node* BuildHexBlock(Node* parent);
Node* BuildLockMark(Node* parent);
Node* BuildScorePopup(Node* parent);
Node* BuildChainCallout(Node* parent);
Node* BuildPassTurnToken(Node* parent);
Node* BuildBlastRing(Node* parent);
Node* BuildBlastFlash(Node* parent);
Node* BuildBlastSpark(Node* parent);
Node* BuildBlastShard(Node* parent);

// The pool "gamepool" with the cell, block and lock templates, preloaded for a 9 by 9 board.
Node* BuildGamePool(Node* parent);
// The pool "fxpool" with the score popup, the chain callout, the pass-turn token and the
// blast's pieces.
Node* BuildFxPool(Node* parent);

// The board node with its highlight, the parent of its tiles and blocks ("Blocks") and the
// pool "gamepool".
BoardManager* BuildBoard(Node* parent);
// The floating-effects manager with the pool "fxpool".
FXManager* BuildFx(Node* parent);
// The number sprites "block_1".."block_12", their text colours and the highlight sprite.
GameUtils* BuildGameUtils(Node* parent);
// The sound manager, a root node that survives scene loads. A scene that brings a second
// copy gets the live one back (the copy removes itself at the end of the frame).
AudioManager* BuildAudioManager();
