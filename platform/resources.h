// The resource store: read-only text resources by name ("Levels/3").
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class ResourceStore {
 public:
  virtual ~ResourceStore() = default;
  // The text of a resource, or nothing when there is no such resource.
  virtual std::optional<std::string> LoadText(std::string_view name) = 0;
  // Whether there is such a resource (without reading it).
  virtual bool Has(std::string_view name) { return LoadText(name).has_value(); }

  // The store the game reads from; set by the backend (or a test).
  static ResourceStore* Current();
  static void SetCurrent(ResourceStore* store);

  // A resource name stays inside the store: relative, no "..", no empty parts.
  static bool IsSafeName(std::string_view name);
};

// Resources are files under a folder: "Levels/3" is <root>/Levels/3.
class FolderResources : public ResourceStore {
 public:
  explicit FolderResources(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::string> LoadText(std::string_view name) override;
  bool Has(std::string_view name) override;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Resources held in memory, for tests and tools.
class MemoryResources : public ResourceStore {
 public:
  std::optional<std::string> LoadText(std::string_view name) override;
  void Set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};
