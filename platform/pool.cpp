#include "platform/pool.h"

#include <algorithm>

#include "platform/log.h"

namespace {
std::vector<Handle<ObjectPool>>& Registry() {
  static std::vector<Handle<ObjectPool>> r;
  return r;
}
}  // namespace

void ObjectPool::Awake() { Registry().emplace_back(this); }

void ObjectPool::OnDestroy() {
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(),
                         [this](const Handle<ObjectPool>& h) { return !h || h.get() == this; }),
          r.end());
}

ObjectPool* ObjectPool::Find(const std::string& name) {
  auto& r = Registry();
  for (auto it = r.rbegin(); it != r.rend(); ++it)
    if (ObjectPool* p = it->get(); p && !p->IsDestroying() && p->poolName == name) return p;
  return nullptr;
}

void ObjectPool::AddTemplate(const std::string& templateName, NodeTemplate build, int preload) {
  auto& b = buckets_[templateName];
  b.build = std::move(build);
  for (int i = 0; i < preload; ++i) {
    Node* n = b.build(node());
    auto* po = n->AddComponent<PooledObject>();
    po->pool = this;
    po->templateName = templateName;
    po->inPool = true;
    n->SetActive(false);
    b.free.emplace_back(n);
  }
}

Node* ObjectPool::Take(const std::string& templateName) {
  auto it = buckets_.find(templateName);
  if (it == buckets_.end()) {
    Log::Error("Pool '" + poolName + "' has no template '" + templateName + "'");
    return nullptr;
  }
  auto& b = it->second;
  Node* n = nullptr;
  while (!b.free.empty() && !n) {
    n = b.free.back().get();
    b.free.pop_back();
  }
  if (!n) {
    n = b.build(node());
    auto* po = n->AddComponent<PooledObject>();
    po->pool = this;
    po->templateName = templateName;
  }
  n->GetComponent<PooledObject>()->inPool = false;
  n->SetActive(true);
  taken_.emplace_back(n);
  giving_.reserve(taken_.capacity());  // GiveBackAll never allocates
  return n;
}

void ObjectPool::GiveBack(Node* instance) {
  if (!instance) return;
  auto* po = instance->GetComponent<PooledObject>();
  if (!po || po->pool != this || po->inPool) return;
  po->inPool = true;
  instance->SetActive(false);
  instance->SetParent(node());
  buckets_[po->templateName].free.emplace_back(instance);
  auto pos = std::find(taken_.begin(), taken_.end(), Handle<Node>(instance));
  if (pos != taken_.end()) {
    *pos = taken_.back();
    taken_.pop_back();
  }
}

void ObjectPool::GiveBackAll() {
  // Through a list kept for it (room reused from one call to the next), since GiveBack
  // changes taken_.
  giving_.assign(taken_.begin(), taken_.end());
  for (auto& h : giving_)
    if (h) GiveBack(h.get());
  giving_.clear();
  taken_.clear();
}

size_t ObjectPool::TakenCount() const {
  return static_cast<size_t>(
      std::count_if(taken_.begin(), taken_.end(), [](const Handle<Node>& h) { return bool(h); }));
}

size_t ObjectPool::FreeCount(const std::string& templateName) const {
  auto it = buckets_.find(templateName);
  return it == buckets_.end() ? 0 : it->second.free.size();
}
