#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/graphics.h"

namespace {

// The frame's walks skip inactive children by their parent's flags; the flags must follow
// every way a child comes, goes, moves and switches.
TEST(ChildFlags, WalksSeeExactlyTheActiveChildrenThroughEveryChange) {
  Headless h(100, 100);
  SpriteDef def;
  def.name = "flag_test_dot";
  SpriteId dot = Sprites::Add(def);
  Node* parent = Node::Create("Parent");
  Node* other = Node::Create("Other");
  std::vector<Node*> kids;
  for (int i = 0; i < 8; ++i) {
    Node* n = Node::Create("K" + std::to_string(i), parent);
    auto* sr = n->AddComponent<SpriteRenderer>();
    sr->sprite = dot;
    sr->sortingOrder = i;
    kids.push_back(n);
  }
  auto drawn = [&] {
    h.Frame();
    size_t sprites = 0;
    for (const DrawCmd& d : h.Draw()) sprites += d.kind == DrawCmd::Sprite ? 1 : 0;
    return sprites;
  };
  EXPECT_EQ(drawn(), 8u);
  kids[1]->SetActive(false);
  kids[6]->SetActive(false);
  EXPECT_EQ(drawn(), 6u);
  Destroy(kids[0]);  // the flags behind it move up by one
  h.Frame();
  for (size_t i = 0; i < parent->ChildCount(); ++i)
    EXPECT_EQ(parent->ChildActiveSelf(i), parent->Child(i)->ActiveSelf()) << i;
  EXPECT_EQ(drawn(), 5u);
  kids[6]->SetParent(other);  // inactive where it goes too
  kids[3]->SetParent(other);
  for (Node* p : {parent, other})
    for (size_t i = 0; i < p->ChildCount(); ++i)
      EXPECT_EQ(p->ChildActiveSelf(i), p->Child(i)->ActiveSelf()) << p->name << " " << i;
  EXPECT_EQ(drawn(), 5u);
  kids[6]->SetActive(true);
  kids[1]->SetActive(true);
  EXPECT_EQ(drawn(), 7u);
  EXPECT_EQ(parent->NextActiveChild(0), 0u);
  other->Child(0)->SetActive(false);
  EXPECT_EQ(other->NextActiveChild(0), 1u);
  EXPECT_EQ(other->NextActiveChild(2), other->ChildCount());
}

}  // namespace
