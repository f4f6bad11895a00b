// A table of definitions addressed by index and found by name, for the sprite and clip
// registries: adding a name that is already there replaces its definition in place.
#pragma once
#include <string>
#include <vector>

template <class Def>
class NamedTable {
 public:
  int Add(Def def) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].name == def.name) {
        items_[i] = std::move(def);
        return static_cast<int>(i);
      }
    items_.push_back(std::move(def));
    return static_cast<int>(items_.size() - 1);
  }
  const Def* Get(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= items_.size()) return nullptr;
    return &items_[id];
  }
  Def* Get(int id) {
    if (id < 0 || static_cast<size_t>(id) >= items_.size()) return nullptr;
    return &items_[id];
  }
  int Find(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].name == name) return static_cast<int>(i);
    return -1;
  }
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<Def> items_;
};
