// Named object pools. A pool holds templates (functions that build a node tree);
// Take() reuses a given-back instance of a template or builds a new one, GiveBack()
// deactivates an instance and keeps it, GiveBackAll() returns every instance.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/node.h"

using NodeTemplate = std::function<Node*(Node* parent)>;

class ObjectPool : public Component {
 public:
  std::string poolName;
  void AddTemplate(const std::string& templateName, NodeTemplate build, int preload = 0);
  // An active instance of the template, under this pool's node until the caller moves it.
  Node* Take(const std::string& templateName);
  void GiveBack(Node* instance);
  void GiveBackAll();
  size_t TakenCount() const;
  size_t FreeCount(const std::string& templateName) const;

  // The live pool with this name, or none.
  static ObjectPool* Find(const std::string& name);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct Bucket {
    NodeTemplate build;
    std::vector<Handle<Node>> free;
  };
  std::map<std::string, Bucket> buckets_;
  std::vector<Handle<Node>> taken_;
  std::vector<Handle<Node>> giving_;  // GiveBackAll's copy of taken_
};

// Marks a node as an instance of a pool's template.
class PooledObject : public Component {
 public:
  ObjectPool* pool = nullptr;
  std::string templateName;
  bool inPool = false;
};
