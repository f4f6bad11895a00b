/*
 * Keeps the scene tree and turns changes in it into lifecycle calls. Attaching or enabling a
 * component, switching a node and moving it to another parent all end in RefreshLive, which
 * compares what each component should be with what it was last told and delivers the difference
 * before returning. A parent owns its children and keeps their active flags in a parallel array,
 * so each edit of one must be matched in the other. Routines and destruction are passed on to the
 * engine.
 */
#include "platform/node.h"

#include <algorithm>
#include <cstring>

#include "platform/engine.h"

// ---- Component -------------------------------------------------------------------------

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without a node there is nothing to tell yet; Attach does the refresh later.
  if (node_) node_->RefreshLive();
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && node_ && node_->ActiveInHierarchy() && !IsDestroying();
}

void Component::StartRoutine(Routine routine) {
  auto h = routine.Release();
  if (!h) return;
  Engine::Get().AddRoutine(this, h);
}

void Component::StartRoutine(Routine routine, const Scope& scope) {
  auto h = routine.Release();
  if (!h) return;
  Engine::Get().AddRoutine(this, h, &scope);
}

void Component::StopAllRoutines() { Engine::Get().StopRoutines(this); }

namespace {
// fn is taken by value so that it lives in the coroutine's frame across the wait; a reference
// could dangle by then.
Routine InvokeLater(float delay, std::function<void()> fn) {
  co_await Seconds(delay);
  if (fn) fn();
}
}  // namespace

// The call is dropped if the component stops being live before the delay is over, since
// RefreshLive then stops its routines.
void Component::Invoke(float delay, std::function<void()> fn) {
  StartRoutine(InvokeLater(delay, std::move(fn)));
}

// ---- Node ------------------------------------------------------------------------------

Node* Node::Create(std::string name, Node* parent) {
  if (!parent) parent = Engine::Get().Root();
  auto n = std::make_unique<Node>();
  n->name = std::move(name);
  Node* raw = n.get();
  raw->parent_ = parent;
  parent->children_.push_back(std::move(n));
  // A new node starts active, hence 1, at the same index as its entry in children_.
  parent->childActive_.push_back(1);
  raw->indexHint_ = parent->children_.size() - 1;
  return raw;
}

Node::~Node() = default;

// Takes one name per step: "Panel/Title" finds "Panel" among the children, then "Title" below it.
// Among siblings of equal name the first is taken, with no return to try the others if the rest of
// the path fails there.
Node* Node::FindChild(const std::string& nameOrPath) const {
  const Node* cur = this;
  size_t start = 0;
  while (cur && start <= nameOrPath.size()) {
    size_t end = nameOrPath.find('/', start);
    if (end == std::string::npos) end = nameOrPath.size();
    std::string part = nameOrPath.substr(start, end - start);
    const Node* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part) {
        next = c.get();
        break;
      }
    cur = next;
    if (end == nameOrPath.size()) break;
    start = end + 1;
  }
  return const_cast<Node*>(cur);
}

// Hands ownership to the caller: letting the result go destroys the node and its subtree. Later
// siblings move down one index, so their indexHint_ goes stale until SetActive corrects it.
std::unique_ptr<Node> Node::DetachFromParent() {
  if (!parent_) return nullptr;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i) {
    if (sib[i].get() == this) {
      std::unique_ptr<Node> self = std::move(sib[i]);
      sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(i));
      auto& flags = parent_->childActive_;
      if (i < flags.size()) flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(i));
      parent_ = nullptr;
      return self;
    }
  }
  return nullptr;
}

void Node::SetParent(Node* parent, bool keepWorldPosition) {
  if (!parent) parent = Engine::Get().Root();
  if (parent == parent_) return;
  for (Node* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // Read before detaching, because it is computed through the old parent.
  Vec3 world = WorldPosition();
  auto self = DetachFromParent();
  if (!self) return;
  parent_ = parent;
  parent->children_.push_back(std::move(self));
  parent->childActive_.push_back(activeSelf_ ? 1 : 0);
  indexHint_ = parent->children_.size() - 1;
  if (keepWorldPosition) SetWorldPosition(world);
  // The new ancestors may differ in activity from the old ones.
  RefreshLive();
}

size_t Node::NextActiveChild(size_t from) const {
  size_t n = childActive_.size();
  if (from >= n) return n;
  // Searches for the byte 1, so flags must be stored as exactly 0 or 1. With flags 0, 0, 1, 0,
  // from = 0 gives 2 and from = 3 gives 4, the child count.
  const void* hit = std::memchr(childActive_.data() + from, 1, n - from);
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - childActive_.data()) : n;
}

int Node::SiblingIndex() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (parent_) {
    auto& sib = parent_->children_;
    // The hint is only a guess, checked against the actual slot before use.
    size_t i = indexHint_;
    if (i >= sib.size() || sib[i].get() != this) {
      // From the end: a node just made is switched most often right after it was added.
      for (i = sib.size(); i-- > 0;)
        if (sib[i].get() == this) break;
      indexHint_ = i;
    }
    // If the search found nothing, i has wrapped round to the largest size_t and this test fails.
    if (i < sib.size()) parent_->childActive_[i] = active ? 1 : 0;
  }
  RefreshLive();
}

bool Node::ActiveInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->activeSelf_) return false;
  return true;
}

// The parent's scale stretches the local offset: parent at x = 10 with scale 2 and local x = 3
// gives 16. There is no rotation.
Vec3 Node::WorldPosition() const {
  if (!parent_) return localPosition;
  Vec3 pp = parent_->WorldPosition();
  Vec3 ps = parent_->WorldScale();
  return {pp.x + localPosition.x * ps.x, pp.y + localPosition.y * ps.y,
          pp.z + localPosition.z * ps.z};
}

void Node::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    localPosition = p;
    return;
  }
  Vec3 pp = parent_->WorldPosition();
  Vec3 ps = parent_->WorldScale();
  // On an axis with zero scale no offset can reach the target, so the local value becomes 0.
  auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
  localPosition = {div(p.x - pp.x, ps.x), div(p.y - pp.y, ps.y), div(p.z - pp.z, ps.z)};
}

Vec3 Node::WorldScale() const {
  Vec3 s = localScale;
  for (const Node* n = parent_; n; n = n->parent_) {
    s.x *= n->localScale.x;
    s.y *= n->localScale.y;
    s.z *= n->localScale.z;
  }
  return s;
}

void Node::Attach(std::unique_ptr<Component> c) {
  c->node_ = this;
  components_.push_back(std::move(c));
  // Runs Awake and OnEnable before AddComponent returns, if the node is active in the hierarchy.
  RefreshLive();
}

// The callbacks can change the tree or re-enter this method. Hence the handles tested again after
// them, the loop by index (components_ may grow) and wants() evaluated afresh after Awake, which
// may disable its own component.
void Node::RefreshLive() {
  Handle<Node> self(this);
  for (size_t i = 0; self && i < components_.size(); ++i) {
    Handle<Component> c(components_[i].get());
    auto wants = [&] { return c && !c->IsDestroying() && c->enabled_ && ActiveInHierarchy(); };
    if (wants() && !c->awoken_) {
      // Set before the call, as live_ is below, so that a nested refresh does not deliver it
      // twice.
      c->awoken_ = true;
      c->Awake();
    }
    if (!c) continue;
    bool live = wants();
    if (live != c->live_) {
      c->live_ = live;
      if (live) {
        c->OnEnable();
      } else {
        Engine::Get().StopRoutines(c.get());
        c->OnDisable();
      }
    }
  }
  if (!self) return;
  // A snapshot, since callbacks may add, move or remove children. One that has moved away is
  // skipped, and so is an inactive one: its subtree is off whatever happens above it.
  std::vector<Handle<Node>> kids;
  kids.reserve(children_.size());
  for (auto& ch : children_) kids.emplace_back(ch.get());
  for (auto& k : kids)
    if (k && k->parent_ == this && k->activeSelf_) k->RefreshLive();
}

void Destroy(Node* node) {
  if (node) Engine::Get().Destroy(node);
}
void Destroy(Component* component) {
  if (component) Engine::Get().Destroy(component);
}

void DontDestroyOnLoad(Node* node) {
  if (!node) return;
  Node* root = Engine::Get().Root();
  Node* n = node;
  while (n->parent_ && n->parent_ != root) n = n->parent_;
  // Marks the ancestor directly below the engine's root: for B under A under the root, A is
  // marked.
  n->persistent_ = true;
}
