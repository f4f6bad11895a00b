/*
 * Loops over raw POSIX descriptors, with errno carrying the reason for a failure. The two
 * functions that open a descriptor close it on every path, while WriteAllTo leaves its own to the
 * caller.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool WriteAllTo(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write moves on by n: with 4 of 10 bytes taken, the next call offers the last 6.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

ReadResult ReadRegularFile(const std::filesystem::path& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  // close may change errno, so the value from the failed call is put back for the caller's
  // message.
  auto fail = [fd](ReadResult r) {
    int e = errno;
    ::close(fd);
    errno = e;
    return r;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ReadResult::Failed);
  if (!S_ISREG(st.st_mode)) return fail(ReadResult::NotRegular);
  // A regular file never waits; the flag goes all the same, so reads behave as usual.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already gathered go too, so a failed read never passes for a short file.
      out.clear();
      return fail(ReadResult::Failed);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}
