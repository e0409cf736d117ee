/*
 * Replaces a file's contents by building the new file under a temporary name and renaming it into
 * place. WriteFileAtomically creates, sets the mode, writes, syncs, closes and renames in that
 * order, because the rename must come only once the bytes are on disk. A step that fails before
 * the rename has taken effect removes the temporary file and goes through Fail, which words the
 * reason from errno.
 */
#include "platform/foundation/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform::foundation {
namespace {

bool Fail(std::string* error, const std::string& step, int err) {
  if (error != nullptr) *error = step + ": " + strerror(err);
  return false;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// write may take fewer bytes than offered, so the view moves past what was taken: 10 bytes with 4
// accepted leaves 6 for the next round. A call interrupted by a signal wrote nothing and is
// repeated.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         std::string* error) {
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string pattern = path + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, "create " + pattern, errno);
  const std::string temporary = name.data();

  auto abandon = [&](const std::string& step) {
    // Saved first, since close and unlink may overwrite errno.
    int err = errno;
    close(fd);
    unlink(temporary.c_str());
    return Fail(error, step + " " + temporary, err);
  };
  if (fchmod(fd, mode) != 0) return abandon("chmod");
  if (!WriteAll(fd, data)) return abandon("write");
  if (fsync(fd) != 0) return abandon("sync");
  // The descriptor is given up here even on failure, so this path does not use abandon, which
  // would close it again.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temporary.c_str());
    return Fail(error, "close " + temporary, err);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temporary.c_str());
    return Fail(error, "rename to " + path, err);
  }
  // The rename itself reaches the disk with the folder's entry.
  int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace platform::foundation
