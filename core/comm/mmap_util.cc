/*
 * Opens and closes a read-write file mapping through boost, turning the library's exceptions into
 * a false result. Opening uses stat to learn whether the file must be created, maps it, and then
 * writes zeros into a new file through stdio while it is already mapped. If a step fails, the
 * mapping is closed and only a file that was absent before is removed.
 */
#include "core/comm/mmap_util.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <vector>

namespace {

// The iostreams library reports failures by throwing from its compiled part;
// they stop here.
bool MapReadWrite(const char* path, size_t size, bool create,
                  boost::iostreams::mapped_file& handle) {
  boost::iostreams::mapped_file_params params;
  params.path = path;
  params.flags = boost::iostreams::mapped_file_base::readwrite;
  // A non-zero new_file_size makes boost create the file at that length; left unset, the existing
  // contents and length stay.
  if (create) params.new_file_size = static_cast<boost::iostreams::stream_offset>(size);
  try {
    handle.open(params);
  } catch (const std::exception&) {
    return false;
  }
  return handle.is_open();
}

bool FillWithZeros(const char* path, size_t size) {
  // Mode "rb+" writes in place, whereas "wb" would truncate the file under the live mapping.
  FILE* file = fopen(path, "rb+");
  if (file == nullptr) return false;
  std::vector<char> zeros(size, 0);
  size_t written = fwrite(zeros.data(), 1, size, file);
  // A full disk can surface here, as a short write or a failing fclose, before anyone touches the
  // mapped pages.
  bool ok = fclose(file) == 0 && written == size;
  return ok;
}

}  // namespace

bool OpenMappedFile(const char* path, size_t size, boost::iostreams::mapped_file& handle) {
  if (path == nullptr || path[0] == '\0' || size == 0) return false;
  if (handle.is_open()) {
    if (!handle) return false;
    CloseMappedFile(handle);
  }
  struct stat st;
  bool create = stat(path, &st) != 0;
  if (!MapReadWrite(path, size, create, handle)) {
    if (create) unlink(path);
    return false;
  }
  if (create && !FillWithZeros(path, size)) {
    CloseMappedFile(handle);
    unlink(path);
    return false;
  }
  return handle.is_open();
}

void CloseMappedFile(boost::iostreams::mapped_file& handle) {
  if (!handle.is_open()) return;
  try {
    handle.close();
  } catch (const std::exception&) {
    // Unmapping failed; the handle is closed either way.
  }
}
