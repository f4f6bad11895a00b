// Scene objects: a Node is a named transform in a tree with an active flag; Components
// attach behaviour to it and receive the lifecycle calls (Awake, OnEnable, Start,
// Update, OnDisable, OnDestroy) from the frame loop.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

class Node;
class Scope;
struct RoutinePromise;
class Routine;

class Component : public Object {
 public:
  // The kinds of component the frame loop draws or dispatches to, told apart without asking
  // for the type of every component every frame.
  enum class Role : uint8_t {
    Other,
    SpriteRenderer,
    WorldText,
    Image,
    Text,
    Canvas,
    CanvasGroup,
    SortingGroup,
    Selectable
  };
  Role role() const { return role_; }
  Node* node() const { return node_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its node active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Starts a routine owned by this component; it runs at once up to its first wait and
  // stops when this component is destroyed or its node is deactivated.
  void StartRoutine(Routine routine);
  // The same, and the routine also stops when `scope` ends (a play's routines, say).
  void StartRoutine(Routine routine, const Scope& scope);
  void StopAllRoutines();
  // Calls fn once, `delay` seconds of game time from now (a routine of this component).
  void Invoke(float delay, std::function<void()> fn);

  template <class T>
  T* GetComponent() const;

  // "Nothing is due" for UpdateDueIn and Engine::DueIn.
  static constexpr double kNotDue = std::numeric_limits<double>::infinity();

 protected:
  // For a window that sleeps while nothing moves: the seconds of the frame clock, from the end
  // of this frame, during which Update may be left out because a frame without input would
  // change nothing through it. Its own state and what it reads of others' (the camera, say)
  // must be taken into account. 0 (the default) runs it every frame; kNotDue: only input
  // gives it work. Asked only of components with an Update of their own.
  virtual double UpdateDueIn() const { return 0; }
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // Does nothing, and tells the frame loop that this kind of component has no Update of its
  // own, so that it is not called again. An override therefore never calls it.
  virtual void Update() { plainUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  Role role_ = Role::Other;  // set by the constructors of those kinds

 private:
  friend class Node;
  friend class Engine;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;         // OnEnable delivered, OnDisable not yet
  bool plainUpdate_ = false;  // Update is Component's own, which does nothing
};

struct UiLayout {
  // Where the element's centre sits inside its parent's rectangle (0..1 each way), and
  // its size in canvas units. Only read for nodes under a Canvas.
  Vec2 anchor{0.5f, 0.5f};
  Vec2 size{100, 100};
  // Stretched across the parent's whole width or height (the size is then not read on that
  // axis; the local position still moves it). A width stretch stops at `maxWidth` canvas
  // units when that is set, centred on the parent.
  bool fillWidth = false, fillHeight = false;
  float maxWidth = 0;
  // A backdrop: each edge of it that reaches the canvas's edge runs on to the screen's edge,
  // over the safe-area inset there.
  bool bleed = false;
};

class Node : public Object {
 public:
  // Creates a node under `parent`, or as a root of the current scene.
  static Node* Create(std::string name, Node* parent = nullptr);
  ~Node() override;

  std::string name;
  Vec3 localPosition{0, 0, 0};
  Vec3 localScale{1, 1, 1};
  UiLayout ui;

  Node* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  Node* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  // Child(i)->ActiveSelf() without touching the child: the frame's tree walks pass over
  // thousands of inactive children (a long level map) at the cost of a byte each.
  bool ChildActiveSelf(size_t i) const { return i < childActive_.size() && childActive_[i]; }
  // The index of the first active child at or after `from`, or ChildCount().
  size_t NextActiveChild(size_t from) const;
  // A direct child by name, or a path of names separated by '/'.
  Node* FindChild(const std::string& nameOrPath) const;
  void SetParent(Node* parent, bool keepWorldPosition = false);
  int SiblingIndex() const;

  void SetActive(bool active);
  bool ActiveSelf() const { return activeSelf_; }
  // Whether a renderer prepares this node (and what is below it) while it is hidden, so that
  // it shows without delay. A shared panel the current scene cannot open says no.
  bool prepareHidden = true;
  bool ActiveInHierarchy() const;

  Vec3 WorldPosition() const;
  void SetWorldPosition(Vec3 p);
  Vec3 WorldScale() const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_) {
      if (!includeInactive && !ch->activeSelf_) continue;
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->GetComponentsInChildren(out, includeInactive);
  }
  size_t ComponentCount() const { return components_.size(); }
  // The first enabled-or-not component of a role, as that type (see Component::Role).
  template <class T>
  T* ComponentOfRole(Component::Role role) const {
    for (auto& c : components_)
      if (c->role() == role) return static_cast<T*>(c.get());
    return nullptr;
  }
  Component* ComponentAt(size_t i) const { return components_[i].get(); }

  bool persistent() const { return persistent_; }
  // Counts every change to the shape of the scene tree (a node made, moved or removed, a
  // component added, removed, enabled or disabled, a node shown or hidden): lists built from
  // the tree stay valid while it stands still.
  static uint64_t TreeVersion() { return treeVersion_; }

 private:
  friend class Engine;
  friend class Component;
  friend void DontDestroyOnLoad(Node*);
  void Attach(std::unique_ptr<Component> c);
  void RefreshLive();
  std::unique_ptr<Node> DetachFromParent();

  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<uint8_t> childActive_;  // the children's active flags, by index
  size_t indexHint_ = 0;              // where this node last was among its siblings
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool persistent_ = false;
  inline static uint64_t treeVersion_ = 0;
};

template <class T>
T* Component::GetComponent() const {
  return node_ ? node_->GetComponent<T>() : nullptr;
}

// Destroys a node (with its subtree) or a component at the end of the frame.
void Destroy(Node* node);
void Destroy(Component* component);
// Keeps a node (its root) alive when another scene is loaded.
void DontDestroyOnLoad(Node* node);
