// Small POSIX file helpers shared by the stores that write files.
#pragma once
#include <filesystem>
#include <string_view>

// Writes all of `data` to `fd`, retrying short writes and interrupted calls. False with
// errno set when a write fails.
bool WriteAllTo(int fd, std::string_view data);

// Flushes a folder's entries (a rename into it) to the disk. Best effort.
void SyncFolder(const std::filesystem::path& folder);
