/*
 * Pins the order in which component hooks run, and what becomes of nodes, scenes and pooled
 * instances as they come and go. Recorder components append tagged hook names to a list in the
 * fixture, and the order tests compare that whole list, so an extra, missing or swapped call
 * fails. The scene and pool tests look at engine state instead. Frames are run by hand, so an
 * expectation depends on how many came before it: Destroy and LoadScene take effect at the end of
 * a frame, while SetActive and LoadSceneNow act at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "platform/pool.h"

namespace {

// Null outside a LifecycleTest, and Note then records nothing.
std::vector<std::string>* g_events = nullptr;

class Recorder : public Component {
 public:
  std::string tag;
  explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
  // Runs inside Update, after the event is noted, so whatever it causes is listed behind this
  // component's own Update.
  std::function<void()> onUpdate;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate();
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* what) {
    if (g_events) g_events->push_back(tag + "." + what);
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events = &events; }
  // Runs before the members are destroyed, so a hook called while h is torn down finds null and
  // not a list that is going away.
  ~LifecycleTest() override { g_events = nullptr; }
  std::vector<std::string> events;
  Headless h;
};

// Switching off and on again repeats OnDisable and OnEnable but not Awake or Start. A node marked
// by Destroy still gets its Update in that frame.
TEST_F(LifecycleTest, OrderFromCreationToDestroy) {
  Node* n = Node::Create("n");
  n->AddComponent<Recorder>("a");
  EXPECT_EQ(events, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  h.Frame();
  h.Frame();
  n->SetActive(false);
  n->SetActive(true);
  Destroy(n);
  EXPECT_TRUE(n->IsDestroying());
  h.Frame();  // destroyed at the end of this frame, after its update
  EXPECT_EQ(events, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update",
                                              "a.Update", "a.OnDisable", "a.OnEnable", "a.Update",
                                              "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveNodeDefersAwakeUntilFirstActivation) {
  Node* parent = Node::Create("p");
  parent->SetActive(false);
  Node* child = Node::Create("c", parent);
  child->AddComponent<Recorder>("c");
  h.Frame();
  EXPECT_TRUE(events.empty());
  // Activating the parent is enough: the child was never switched off itself, only held back by
  // its parent.
  parent->SetActive(true);
  h.Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start", "c.Update"}));
}

TEST_F(LifecycleTest, TreeChangesDuringUpdateNeverSkipOrRepeat) {
  Node* a = Node::Create("a");
  Node* b = Node::Create("b");
  Node* c = Node::Create("c");
  auto* ra = a->AddComponent<Recorder>("a");
  b->AddComponent<Recorder>("b");
  c->AddComponent<Recorder>("c");
  h.Frame();
  // Drops the start-up events, so that only the frame with the changes is compared.
  events.clear();
  // a: destroys b (still updated this frame), moves c under a, adds a new node.
  ra->onUpdate = [&] {
    Destroy(b);
    c->SetParent(a);
    Node::Create("d")->AddComponent<Recorder>("d");
    // The changes must happen once: b is gone by the next frame and must not be touched again.
    ra->onUpdate = nullptr;
  };
  h.Frame();
  // d wakes inside a's Update but gets no Start or Update yet. c is updated once although it moved
  // under a.
  EXPECT_EQ(events, (std::vector<std::string>{"a.Update", "d.Awake", "d.OnEnable", "b.Update",
                                              "c.Update", "b.OnDisable", "b.OnDestroy"}));
  events.clear();
  h.Frame();
  // Start of the new d comes before every Update; then tree order holds, with c now following its
  // parent a.
  EXPECT_EQ(events, (std::vector<std::string>{"d.Start", "a.Update", "c.Update", "d.Update"}));
}

TEST_F(LifecycleTest, DeactivatingDuringUpdateSkipsLaterUpdatesThatFrame) {
  Node* a = Node::Create("a");
  Node* b = Node::Create("b");
  auto* ra = a->AddComponent<Recorder>("a");
  b->AddComponent<Recorder>("b");
  h.Frame();
  events.clear();
  ra->onUpdate = [&] { b->SetActive(false); };
  h.Frame();
  // Unlike Destroy, deactivating takes effect at once: b is disabled inside a's Update and loses
  // its own.
  EXPECT_EQ(events, (std::vector<std::string>{"a.Update", "b.OnDisable"}));
}

TEST_F(LifecycleTest, FindsComponentsAndChildren) {
  Node* root = Node::Create("root");
  Node* child = Node::Create("child", root);
  Node* grand = Node::Create("grand", child);
  auto* r = grand->AddComponent<Recorder>("g");
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
  EXPECT_EQ(root->FindChild("child/grand"), grand);
  // A path starts at the direct children, so a grandchild is not found by its bare name.
  EXPECT_EQ(root->FindChild("grand"), nullptr);
  child->SetActive(false);
  // Only the middle node is inactive, yet that hides everything below it unless inactive nodes are
  // asked for.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
}

TEST_F(LifecycleTest, HandleReadsEmptyOnceObjectIsGone) {
  Node* n = Node::Create("n");
  Handle<Recorder> hr(n->AddComponent<Recorder>("x"));
  Handle<Node> hn(n);
  Destroy(n);
  EXPECT_TRUE(hn);  // still there until the end of the frame
  h.Frame();
  EXPECT_FALSE(hn);
  EXPECT_FALSE(hr);
}

TEST_F(LifecycleTest, WorldPositionFollowsParents) {
  Node* p = Node::Create("p");
  p->localPosition = {1, 2, 0};
  p->localScale = {2, 2, 1};
  Node* c = Node::Create("c", p);
  c->localPosition = {1, 1, 0};
  // Local position is scaled by the parent, then shifted: 1 + 2 * 1 = 3 and 2 + 2 * 1 = 4.
  EXPECT_EQ(c->WorldPosition(), Vec3(3, 4, 0));
  c->SetWorldPosition({0, 0, 0});
  // The inverse: (0 - 1) / 2 = -0.5 and (0 - 2) / 2 = -1.
  EXPECT_EQ(c->localPosition, Vec3(-0.5f, -1, 0));
}

// ---- Scenes and single instances ---------------------------------------------------------

class Keeper : public Component, public SingleInstance<Keeper> {
 protected:
  void Awake() override { ClaimPersistent(this); }
};

TEST(SceneTest, LoadKeepsPersistentObjectsAndRemovesLaterCopies) {
  Headless h;
  int builds = 0;
  h.engine().RegisterScene("Menu", [&] {
    ++builds;
    Node::Create("scenery");
    Node::Create("keeper")->AddComponent<Keeper>();
  });
  h.engine().RegisterScene("Other", [] { Node::Create("other"); });
  h.engine().LoadSceneNow("Menu");
  Keeper* first = Keeper::Instance();
  ASSERT_NE(first, nullptr);
  h.Frame();
  SceneManager::LoadScene("Other");
  EXPECT_EQ(h.engine().ActiveScene(), "Menu");  // takes effect at the end of the frame
  h.Frame();
  EXPECT_EQ(h.engine().ActiveScene(), "Other");
  EXPECT_EQ(h.engine().Root()->FindChild("scenery"), nullptr);
  EXPECT_NE(h.engine().Root()->FindChild("other"), nullptr);
  EXPECT_EQ(Keeper::Instance(), first);
  SceneManager::LoadScene("Menu");
  h.Frame();
  // The first frame ends with the load, which builds a second keeper; by the end of the next one
  // that copy must be gone.
  h.Frame();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(Keeper::Instance(), first);
  int keepers = 0;
  // Counts nodes by name, because Instance() would still return the first keeper if a copy had
  // stayed in the tree.
  for (size_t i = 0; i < h.engine().Root()->ChildCount(); ++i)
    if (h.engine().Root()->Child(i)->name == "keeper") ++keepers;
  EXPECT_EQ(keepers, 1);
}

TEST(SceneTest, UnknownSceneLogsAndChangesNothing) {
  Headless h;
  h.engine().RegisterScene("A", [] { Node::Create("a"); });
  h.engine().LoadSceneNow("A");
  SceneManager::LoadScene("Levels");
  h.Frame();
  EXPECT_EQ(h.engine().ActiveScene(), "A");
  EXPECT_NE(h.engine().Root()->FindChild("a"), nullptr);
  // Must be an ASSERT: back() on an empty list is undefined.
  ASSERT_FALSE(h.log.entries.empty());
  EXPECT_EQ(h.log.entries.back().level, LogLevel::Error);
}

TEST(SceneTest, EachSceneStartsOnTheDefaultBackdrop) {
  Headless h;
  // Taken before any scene has run, so it holds the default that a load has to restore.
  const Color initial = h.engine().camera.background;
  h.engine().RegisterScene("Grass", [&] { h.engine().camera.background = Color::Hex(0x5fb65a); });
  h.engine().RegisterScene("Plain", [] { Node::Create("board"); });
  h.engine().LoadSceneNow("Grass");
  EXPECT_EQ(h.engine().camera.background.g, Color::Hex(0x5fb65a).g);
  // Plain sets no backdrop, so the green of Grass would remain if loading did not reset it.
  h.engine().LoadSceneNow("Plain");
  EXPECT_EQ(h.engine().camera.background.r, initial.r);
  EXPECT_EQ(h.engine().camera.background.g, initial.g);
  EXPECT_EQ(h.engine().camera.background.b, initial.b);
}

TEST(SceneTest, InstanceEmptyAfterItsObjectIsDestroyed) {
  Headless h;
  Node* n = Node::Create("k");
  n->AddComponent<Keeper>();
  EXPECT_NE(Keeper::Instance(), nullptr);
  // Persistence covers scene loads only; an explicit Destroy still removes the object and empties
  // Instance().
  Destroy(n);
  h.Frame();
  EXPECT_EQ(Keeper::Instance(), nullptr);
}

// ---- Pools --------------------------------------------------------------------------------

TEST(PoolTest, ReusesGivenBackInstancesAndGivesBackAll) {
  Headless h;
  int built = 0;
  auto* pool = Node::Create("pool")->AddComponent<ObjectPool>();
  pool->poolName = "gamepool";
  pool->AddTemplate(
      "tile",
      [&](Node* parent) {
        ++built;
        return Node::Create("tile", parent);
      },
      2);
  // The last argument asks for two instances up front, built before anything is taken.
  EXPECT_EQ(built, 2);
  EXPECT_EQ(ObjectPool::Find("gamepool"), pool);
  Node* a = pool->Take("tile");
  Node* b = pool->Take("tile");
  Node* c = pool->Take("tile");
  // The third Take found no free instance and had to build one.
  EXPECT_EQ(built, 3);
  EXPECT_TRUE(a->ActiveSelf());
  pool->GiveBack(b);
  EXPECT_FALSE(b->ActiveSelf());
  // b is the only free instance here, so getting it back proves reuse.
  EXPECT_EQ(pool->Take("tile"), b);
  pool->GiveBackAll();
  EXPECT_EQ(pool->TakenCount(), 0u);
  // All three are free again, including the one built on demand.
  EXPECT_EQ(pool->FreeCount("tile"), 3u);
  EXPECT_FALSE(a->ActiveSelf());
  EXPECT_FALSE(c->ActiveSelf());
  EXPECT_EQ(pool->Take("nothing"), nullptr);
}

}  // namespace
