// The sprite table: a lazily added sprite's triangles can be given back and are built again, the
// same, when next asked for; what every frame reads never builds them again; a sprite's version
// tells a replaced sprite from one whose shape was only built again; a family is built together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/graphics.h"

namespace {

// A fan of `sides` triangles in changing colours, 120 x 80 logical pixels: the same every call.
SpriteDef Fan(int sides) {
  SpriteDef d;
  d.name = "built name";  // the registered name and family win over the builder's
  d.family = "built family";
  d.width = 120;
  d.height = 80;
  d.pixelsPerUnit = 40;
  d.border = 6;
  d.vertices.push_back({60, 40, Color::White()});
  for (int i = 0; i < sides; ++i) {
    float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(sides);
    d.vertices.push_back({60 + 50 * std::cos(a), 40 + 35 * std::sin(a),
                          Color{static_cast<float>(i) / static_cast<float>(sides), 0.5f, 0.2f, 1}});
    d.indices.insert(d.indices.end(), {0, 1 + i, 1 + (i + 1) % sides});
  }
  return d;
}

struct Counted {
  int calls = 0;
  std::function<SpriteDef()> Builder(int sides) {
    return [this, sides] {
      ++calls;
      return Fan(sides);
    };
  }
};

bool SameVertices(const std::vector<ShapeVertex>& a, const std::vector<ShapeVertex>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].color.r != b[i].color.r ||
        a[i].color.g != b[i].color.g || a[i].color.b != b[i].color.b ||
        a[i].color.a != b[i].color.a)
      return false;
  return true;
}

class SpritesTest : public ::testing::Test {
 protected:
  void SetUp() override { Sprites::Clear(); }
  void TearDown() override { Sprites::Clear(); }
};

TEST_F(SpritesTest, AShapeGivenBackIsBuiltAgainTheSameOnTheNextRequest) {
  Counted fan;
  SpriteId id = Sprites::AddLazy("fan", "", fan.Builder(40));
  const SpriteDef* def = Sprites::Get(id);
  ASSERT_NE(def, nullptr);
  const std::vector<ShapeVertex> vertices = def->vertices;
  const std::vector<int> indices = def->indices;
  ASSERT_EQ(vertices.size(), 41u);
  const uint64_t version = Sprites::Version(id);

  size_t bytes = Sprites::ReleaseShape(id);
  EXPECT_GE(bytes, vertices.size() * sizeof(ShapeVertex) + indices.size() * sizeof(int));
  EXPECT_FALSE(Sprites::HasShape(id));
  EXPECT_EQ(Sprites::ShapeBytes(id), 0u);
  EXPECT_TRUE(def->vertices.empty() && def->indices.empty());
  EXPECT_EQ(def->vertices.capacity(), 0u) << "the memory is kept";
  EXPECT_TRUE(Sprites::Built(id));

  const SpriteDef* again = Sprites::Shape(id);
  EXPECT_EQ(again, def) << "the same definition, its shape filled in again";
  EXPECT_EQ(fan.calls, 2);
  EXPECT_TRUE(Sprites::HasShape(id));
  EXPECT_TRUE(SameVertices(again->vertices, vertices));
  EXPECT_EQ(again->indices, indices);
  EXPECT_EQ(again->name, "fan");
  EXPECT_EQ(again->family, "");
  EXPECT_EQ(Sprites::Version(id), version) << "built again is not replaced";

  // With its shape there, asking again builds nothing; given back again, it comes back again.
  Sprites::Shape(id);
  EXPECT_EQ(fan.calls, 2);
  EXPECT_GT(Sprites::ReleaseShape(id), 0u);
  EXPECT_TRUE(SameVertices(Sprites::Shape(id)->vertices, vertices));
  EXPECT_EQ(fan.calls, 3);
}

// Get, and what each frame's draw list reads through it, has what a frame needs without the
// triangles: a shape given back is not built again for it.
TEST_F(SpritesTest, SizeFieldsAreReadWithoutBuildingTheShapeAgain) {
  Headless h(540, 960);
  Counted fan;
  SpriteId id = Sprites::AddLazy("fan", "", fan.Builder(24));
  Node* n = Node::Create("fan");
  n->AddComponent<SpriteRenderer>()->sprite = id;
  h.Frame();
  ASSERT_FALSE(h.Draw().empty());
  ASSERT_EQ(fan.calls, 1) << "built when first drawn";
  const DrawCmd first = h.Draw()[0];
  ASSERT_GT(Sprites::ReleaseShape(id), 0u);

  for (int i = 0; i < 5; ++i) {
    h.Frame();
    const auto& list = h.Draw();
    ASSERT_FALSE(list.empty());
    EXPECT_FLOAT_EQ(list[0].dst.w, first.dst.w);
    EXPECT_FLOAT_EQ(list[0].dst.h, first.dst.h);
  }
  const SpriteDef* def = Sprites::Get(id);
  EXPECT_EQ(def->width, 120);
  EXPECT_EQ(def->height, 80);
  EXPECT_EQ(def->pixelsPerUnit, 40);
  EXPECT_EQ(def->border, 6);
  EXPECT_EQ(Sprites::Family(id), "");
  EXPECT_TRUE(Sprites::Built(id));
  EXPECT_EQ(fan.calls, 1) << "a frame built the shape again";
  EXPECT_FALSE(Sprites::HasShape(id));
}

// What there is to give back, and what keeps its shape.
TEST_F(SpritesTest, OnlyABuiltLazySpriteGivesItsShapeBack) {
  Counted fan;
  SpriteDef outright = Fan(12);
  outright.name = "outright";
  struct Case {
    const char* what;
    SpriteId id;
    bool givesBack;
  } cases[] = {
      {"added outright: no builder to make it again", Sprites::Add(outright), false},
      {"lazy, not built yet", Sprites::AddLazy("unbuilt", "", fan.Builder(12)), false},
      {"lazy, built", Sprites::AddLazy("built", "", fan.Builder(12)), true},
      {"lazy without a builder", Sprites::AddLazy("empty", "", nullptr), false},
      {"no sprite", kNoSprite, false},
      {"past the table", 1000, false},
  };
  Sprites::Get(Sprites::Find("built"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool had = Sprites::HasShape(c.id);
    EXPECT_EQ(Sprites::ReleaseShape(c.id) > 0, c.givesBack);
    EXPECT_EQ(Sprites::HasShape(c.id), had && !c.givesBack);
    EXPECT_EQ(Sprites::ReleaseShape(c.id), 0u) << "given back twice";
  }
  EXPECT_EQ(Sprites::Get(Sprites::Find("outright"))->vertices.size(), 13u);
  EXPECT_FALSE(Sprites::Built(Sprites::Find("unbuilt"))) << "giving back built it";
  EXPECT_EQ(fan.calls, 1);
}

// The version changes when a sprite is added again under its name, whichever way, and never when
// its shape is given back and built again; no two definitions share one, even across a Clear
// (which hands the same ids out again).
TEST_F(SpritesTest, AVersionChangesOnReplacementOnly) {
  Counted fan;
  SpriteId id = Sprites::AddLazy("fan", "", fan.Builder(12));
  SpriteId other = Sprites::AddLazy("other", "", fan.Builder(12));
  std::vector<uint64_t> seen{Sprites::Version(id), Sprites::Version(other)};
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(Sprites::Version(kNoSprite), 0u);

  Sprites::Get(id);
  Sprites::ReleaseShape(id);
  Sprites::Shape(id);
  EXPECT_EQ(Sprites::Version(id), seen[0]) << "first build, give-back and rebuild";

  SpriteDef same = Fan(12);
  same.name = "fan";
  EXPECT_EQ(Sprites::Add(same), id);
  EXPECT_NE(Sprites::Version(id), seen[0]) << "replaced by the same triangles still is new";
  seen.push_back(Sprites::Version(id));
  EXPECT_EQ(Sprites::AddLazy("fan", "", fan.Builder(12)), id);
  seen.push_back(Sprites::Version(id));
  EXPECT_FALSE(Sprites::Built(id)) << "a lazy replacement is built when asked for";

  Sprites::Clear();
  SpriteId again = Sprites::AddLazy("fan", "", fan.Builder(12));
  EXPECT_EQ(again, id);
  seen.push_back(Sprites::Version(again));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a version repeated";
}

// One of a family stands in for another in play: the first of them asked for builds them all,
// and the first shape asked for after their shapes went back brings back all that went.
TEST_F(SpritesTest, AFamilyIsBuiltTogetherAndItsShapesComeBackTogether) {
  Counted family, loner;
  SpriteId a = Sprites::AddLazy("block_a", "blocks", family.Builder(12));
  SpriteId b = Sprites::AddLazy("block_b", "blocks", family.Builder(14));
  SpriteId c = Sprites::AddLazy("block_c", "blocks", family.Builder(16));
  SpriteId alone = Sprites::AddLazy("alone", "", loner.Builder(12));

  EXPECT_EQ(Sprites::Family(b), "blocks");
  EXPECT_FALSE(Sprites::Built(b));
  const SpriteDef* first = Sprites::Get(b);
  EXPECT_EQ(first->family, "blocks");
  EXPECT_EQ(family.calls, 3);
  for (SpriteId id : {a, b, c}) EXPECT_TRUE(Sprites::HasShape(id)) << id;
  EXPECT_FALSE(Sprites::Built(alone));
  EXPECT_EQ(loner.calls, 0);

  const std::vector<ShapeVertex> cShape = Sprites::Get(c)->vertices;
  Sprites::ReleaseShape(a);
  Sprites::ReleaseShape(c);
  Sprites::Get(a);
  EXPECT_EQ(family.calls, 3) << "Get built a family's shape again";
  Sprites::Shape(a);
  EXPECT_EQ(family.calls, 5);
  EXPECT_TRUE(Sprites::HasShape(c));
  EXPECT_TRUE(SameVertices(Sprites::Get(c)->vertices, cShape));
  EXPECT_EQ(Sprites::Get(c)->vertices.size(), 17u);
  EXPECT_EQ(loner.calls, 0);
}

// A builder made of other sprites (a locked cell: the cell and the lock) reads their shapes
// through Shape: built again after theirs went back too, it is the same.
TEST_F(SpritesTest, ABuilderMadeOfOtherSpritesIsTheSameWhenTheyWereGivenBack) {
  Counted parts;
  SpriteId part = Sprites::AddLazy("part", "", parts.Builder(20));
  SpriteId whole = Sprites::AddLazy("whole", "", [] {
    SpriteDef d;
    d.width = d.height = 100;
    if (const SpriteDef* p = Sprites::Shape(Sprites::Find("part"))) {
      d.vertices = p->vertices;
      d.indices = p->indices;
    }
    d.vertices.push_back({0, 0, Color::White()});
    return d;
  });
  const std::vector<ShapeVertex> built = Sprites::Get(whole)->vertices;
  ASSERT_EQ(built.size(), 22u);
  Sprites::ReleaseShape(whole);
  Sprites::ReleaseShape(part);
  EXPECT_TRUE(SameVertices(Sprites::Shape(whole)->vertices, built));
  EXPECT_EQ(parts.calls, 2);
  (void)part;
}

}  // namespace
