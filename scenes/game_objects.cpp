#include "scenes/game_objects.h"

#include <cmath>
#include <string>
#include <vector>

#include "board/board_manager.h"
#include "board/game_utils.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "effects/fx_manager.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/pool.h"

namespace {
constexpr int kMaxCells = 81;  // a 9 by 9 board
constexpr int kTileOrder = 0;
constexpr int kMarkOrder = 1;
constexpr int kFxOrder = 10;
constexpr float kHexRadius = 0.5f;  // the board layout's hex size

SpriteRenderer* AddSprite(Node* n, const char* sprite, int order) {
  auto* sr = n->AddComponent<SpriteRenderer>();
  sr->sprite = Sprites::Find(sprite);
  Sprites::Get(sr->sprite);  // its art made with the object, not when it first shows in play
  sr->sortingOrder = order;
  return sr;
}
}  // namespace

Node* BuildCellTile(Node* parent) {
  Node* n = Node::Create("cell", parent);
  AddSprite(n, "cell", kTileOrder);
  n->AddComponent<HexBackBlock>();
  return n;
}

Node* BuildHexBlock(Node* parent) {
  Node* n = Node::Create("block", parent);
  // The whole block sorts as one unit at this order. The orders inside it, 0 for the art and 1 for
  // the number, only rank the two against each other and do not compete with tiles or marks.
  n->AddComponent<SortingGroup>()->sortingOrder = HexBlock::kPlacedOrder;
  // The flat-topped hexagon of a cell, corners counter-clockwise from the right.
  auto* collider = n->AddComponent<PolygonCollider2D>();
  // Steps of 60 degrees. Corner 0 is (0.5, 0) and corner 1 is about (0.25, 0.433), so the block is
  // 1 unit wide and about 0.866 high. A new hex size has to go into kHexRadius, or touches stop
  // matching the cells.
  for (int corner = 0; corner < 6; ++corner) {
    float angle = 6.2831853f * static_cast<float>(corner) / 6;
    collider->points.push_back({kHexRadius * std::cos(angle), kHexRadius * std::sin(angle)});
  }
  // The art sits on a child of its own, so the block's node keeps the collider and the sorting
  // group while the picture can be moved or scaled apart from them.
  Node* art = Node::Create("sprite", n);
  SpriteRenderer* sr = AddSprite(art, "block_1", 0);
  Node* label = Node::Create("number", n);
  auto* text = label->AddComponent<WorldText>();
  text->fontSize = 0.42f;
  text->boxWidth = 0.8f;
  text->sortingOrder = 1;
  auto* block = n->AddComponent<HexBlock>();
  block->renderer = sr;
  block->text = text;
  return n;
}

Node* BuildLockMark(Node* parent) {
  Node* n = Node::Create("lock", parent);
  AddSprite(n, "lock", kMarkOrder);
  return n;
}

namespace {
// A floating text with a dark copy just below it as its shadow (child 0).
Node* BuildShadowedText(const char* name, Node* parent, float fontSize, Color color) {
  Node* n = Node::Create(name, parent);
  auto* text = n->AddComponent<WorldText>();
  text->fontSize = fontSize;
  text->color = color;
  text->sortingOrder = kFxOrder + 1;
  Node* shade = Node::Create("shadow", n);
  // Drawn one order below the text, so the offset copy shows only where it sticks out to the right
  // and below.
  shade->localPosition = {0.03f, -0.04f, 0};
  auto* shadow = shade->AddComponent<WorldText>();
  shadow->fontSize = fontSize;
  shadow->color = Color(0.05f, 0.07f, 0.12f, 0.75f);
  shadow->sortingOrder = kFxOrder;
  return n;
}
}  // namespace

Node* BuildScorePopup(Node* parent) {
  return BuildShadowedText("score", parent, 0.5f, Color(1, 1, 1, 1));
}

Node* BuildChainCallout(Node* parent) {
  return BuildShadowedText("chain", parent, 0.5f, Color::Hex(0xffd95a));
}

Node* BuildPassTurnToken(Node* parent) {
  Node* n = Node::Create("token", parent);
  AddSprite(n, "token", kFxOrder);
  return n;
}

namespace {
Node* BuildBlastPiece(const char* name, Node* parent, const char* sprite, int order) {
  Node* n = Node::Create(name, parent);
  AddSprite(n, sprite, order)->fixedSprite = true;
  return n;
}
}  // namespace

// The blast's pieces draw over the blocks and under the floating points.
Node* BuildBlastRing(Node* parent) {
  return BuildBlastPiece("blast_ring", parent, "blast_ring", kFxOrder - 2);
}

Node* BuildBlastFlash(Node* parent) {
  return BuildBlastPiece("blast_flash", parent, "blast_flash", kFxOrder - 2);
}

Node* BuildBlastSpark(Node* parent) {
  return BuildBlastPiece("blast_spark", parent, "spark", kFxOrder - 1);
}

Node* BuildBlastShard(Node* parent) {
  return BuildBlastPiece("blast_shard", parent, "blast_shard", kFxOrder - 1);
}

Node* BuildGamePool(Node* parent) {
  Node* n = Node::Create("gamepool", parent);
  auto* pool = n->AddComponent<ObjectPool>();
  pool->poolName = BoardManager::kPoolName;
  pool->AddTemplate("cell", BuildCellTile, kMaxCells);
  // One block more than there are cells: 82 against 81, so a full board still leaves one in the
  // pool.
  pool->AddTemplate("block", BuildHexBlock, kMaxCells + 1);
  pool->AddTemplate("lock", BuildLockMark, 16);
  // One lock mark visits every cell tile before play, so that each tile's child list has
  // room for a mark: locking a cell in play allocates nothing, whichever tile it gets.
  std::vector<Node*> tiles;
  tiles.reserve(kMaxCells);
  // Taken tiles are held until the loop ends; giving each back at once could hand out the same
  // tile again. A failed take is skipped, so the list may be shorter than 81.
  for (int i = 0; i < kMaxCells; ++i)
    if (Node* tile = pool->Take("cell")) tiles.push_back(tile);
  if (Node* mark = pool->Take("lock")) {
    for (Node* tile : tiles) mark->SetParent(tile, false);
    // The mark leaves the last tile before the tiles go back, so no tile returns to the pool with
    // a mark still under it.
    pool->GiveBack(mark);
  }
  // Back in reverse, so the free list keeps its order.
  for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) pool->GiveBack(*it);
  return n;
}

Node* BuildFxPool(Node* parent) {
  Node* n = Node::Create("fxpool", parent);
  auto* pool = n->AddComponent<ObjectPool>();
  pool->poolName = FXManager::kPoolName;
  pool->AddTemplate("score", BuildScorePopup, 12);
  pool->AddTemplate("token", BuildPassTurnToken, 3);
  pool->AddTemplate("chain", BuildChainCallout, 1);
  // One blast's burst, twice over: a ring, a flash, ten sparks and eight shards.
  pool->AddTemplate("blast_ring", BuildBlastRing, 2);
  pool->AddTemplate("blast_flash", BuildBlastFlash, 2);
  pool->AddTemplate("blast_spark", BuildBlastSpark, 20);
  pool->AddTemplate("blast_shard", BuildBlastShard, 16);
  return n;
}

BoardManager* BuildBoard(Node* parent) {
  Node* n = Node::Create("Board", parent);
  BuildGamePool(n);
  Node* blocks = Node::Create("Blocks", n);
  Node* highlight = Node::Create("highlight", n);
  SpriteRenderer* sr = AddSprite(highlight, "highlight", kMarkOrder);
  sr->color = Color(1, 1, 1, 0.6f);
  // Hidden until something switches it on; its place is not set here.
  highlight->SetActive(false);
  auto* board = n->AddComponent<BoardManager>();
  board->highLight = highlight;
  board->blocksParent = blocks;
  return board;
}

FXManager* BuildFx(Node* parent) {
  Node* n = Node::Create("FXManager", parent);
  BuildFxPool(n);
  return n->AddComponent<FXManager>();
}

GameUtils* BuildGameUtils(Node* parent) {
  Node* n = Node::Create("GameUtils", parent);
  auto* utils = n->AddComponent<GameUtils>();
  // The lists start at index 0 while the numbers start at 1, so number 5 is found at index 4. Both
  // lists are filled in the same step and must stay the same length.
  for (int number = 1; number <= 12; ++number) {
    utils->numberSprites.push_back(Sprites::Find("block_" + std::to_string(number)));
    utils->numberTextColors.push_back(NumberTextColor(number));
  }
  utils->HLSprite = Sprites::Find("highlight");
  return utils;
}

AudioManager* BuildAudioManager() {
  Node* n = Node::Create("AudioManager", nullptr);
  // Built inactive so that the manager wakes with its player and clips in place.
  n->SetActive(false);
  auto* player = n->AddComponent<SoundPlayer>();
  auto* audio = n->AddComponent<AudioManager>();
  audio->soundPlayer = player;
  audio->clipButtonClick = Clips::Find("click");
  audio->clipBlockPick = Clips::Find("pick");
  audio->clipBlockDrop = Clips::Find("drop");
  audio->clipBlockBlop = Clips::Find("pop");
  audio->clipBlockReachMaxPower = Clips::Find("top");
  audio->clipControlShow = Clips::Find("control_show");
  audio->clipStarEarned = Clips::Find("star");
  for (int k = 0; k < 7; ++k)
    audio->clipMerges.push_back(Clips::Find("merge_" + std::to_string(k)));
  n->SetActive(true);
  AudioManager* live = AudioManager::Instance();
  return live ? live : audio;
}
