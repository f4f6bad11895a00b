// The resource store: text resources by name ("Levels/3"). The game only reads them; the
// level editor also writes level texts back.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ResourceStore {
 public:
  virtual ~ResourceStore() = default;
  // The text of a resource, or nothing when there is no such resource.
  virtual std::optional<std::string> LoadText(std::string_view name) = 0;
  // Whether there is such a resource (without reading it).
  virtual bool Has(std::string_view name) { return LoadText(name).has_value(); }
  // The names of the texts directly in `folder` ("Levels" gives "1", "2", ...), in no
  // particular order; empty when there are none or when the store can't list them (this
  // default).
  virtual std::vector<std::string> List(std::string_view folder);
  // Stores a text resource, replacing any old one; readers see the old text or the new one,
  // never a part. False with `error` set when it can't be stored (this default: read-only).
  virtual bool SaveText(std::string_view name, std::string_view text, std::string& error);
  // Takes the store for saving before the first save (an editor does so when it opens, so
  // that it can tell at once). True when this store may save; false with `error` when
  // another writer holds it. This default has nothing to take.
  virtual bool ClaimForWriting(std::string& error);

  // The store the game reads from; set by the backend (or a test).
  static ResourceStore* Current();
  static void SetCurrent(ResourceStore* store);

  // A resource name stays inside the store: relative, no "..", no empty parts.
  static bool IsSafeName(std::string_view name);
};

// Resources are files under a folder: "Levels/3" is <root>/Levels/3.
//
// One store at a time saves into a folder: the first save (or ClaimForWriting) takes an
// advisory lock on the folder itself and keeps it while the store lives; another store on
// the same folder (a second editor) still reads, but its saves are refused with the reason.
// Taking the lock removes the temporary files that saves killed midway left in the folder
// and the folders just under it ("Levels/3.tmp-PID-N", and "Levels/3.tmp" of older
// versions): with the lock held they can be no one else's.
class FolderResources : public ResourceStore {
 public:
  explicit FolderResources(std::filesystem::path root) : root_(std::move(root)) {}
  ~FolderResources() override;
  FolderResources(const FolderResources&) = delete;
  FolderResources& operator=(const FolderResources&) = delete;
  std::optional<std::string> LoadText(std::string_view name) override;
  bool Has(std::string_view name) override;
  // The regular files in the folder (a file a level could be read from).
  std::vector<std::string> List(std::string_view folder) override;
  // Writes a temporary file of its own in the same folder (created if needed), syncs it and
  // renames it over the old file.
  bool SaveText(std::string_view name, std::string_view text, std::string& error) override;
  // Takes the lock if the folder exists (a missing folder is taken by the save that makes
  // it).
  bool ClaimForWriting(std::string& error) override;
  const std::filesystem::path& Root() const { return root_; }

 private:
  bool Lock(std::string& error);
  void RemoveStaleTemporaries();

  std::filesystem::path root_;
  int lockFd_ = -1;
};

// Resources held in memory, for tests and tools.
class MemoryResources : public ResourceStore {
 public:
  std::optional<std::string> LoadText(std::string_view name) override;
  std::vector<std::string> List(std::string_view folder) override;
  bool SaveText(std::string_view name, std::string_view text, std::string& error) override;
  void Set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};
