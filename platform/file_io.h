// Small POSIX file helpers shared by the stores that write files.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Writes all of `data` to `fd`, retrying short writes and interrupted calls. False with
// errno set when a write fails.
bool WriteAllTo(int fd, std::string_view data);

// Flushes a folder's entries (a rename into it) to the disk. Best effort.
void SyncFolder(const std::filesystem::path& folder);

// What reading a file came to.
enum class ReadResult {
  Ok,
  Missing,     // no such file (or a part of its path is not a folder)
  NotRegular,  // a folder, a FIFO, a device or a socket: refused without a read
  Failed,      // it exists but could not be opened or read; errno says why
};

// Reads the whole of a regular file into `out`. Anything else is refused before a single
// byte is read: the file is opened without waiting (a FIFO with no writer would otherwise
// block the open for good) and checked to be a regular file on the descriptor itself, so a
// name swapped for a FIFO between a check and the open is refused as well.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::string& out);
