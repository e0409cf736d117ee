/*
 * Measures folders on disk and deletes old log files. Every query goes through one recursive
 * walker that hands each readable file and its size to a callback; the callbacks add up sizes,
 * filter for logs or collect paths to delete. A caller takes a cutoff from logCutoff and passes it
 * to logUsage and deleteOldLogs, which apply the same age test, so equal cutoffs select the same
 * files as long as the folder does not change. No state is kept between calls, and file errors
 * lead to skipped entries instead of exceptions.
 */
#include "Quorvel/Profile/QuorvelStorageUsage.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/foundation/app_folders.h"

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Calls |visit| for each regular, non-hidden file under |folder| whose size
// can be read, with its size; hidden folders are not entered.
void WalkFiles(const std::string& folder,
               const std::function<void(const fs::path&, int64_t size)>& visit) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::path& path = it->path();
    if (path.filename().string().starts_with(".")) {
      // Must run before the loop's increment, which would otherwise descend into the hidden
      // folder.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || entryError) continue;
    const uintmax_t size = it->file_size(entryError);
    if (entryError) continue;
    visit(path, int64_t(size));
  }
}

bool IsQlog(const fs::path& path) {
  std::string extension = path.extension().string();
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined
  // behaviour.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".qlog";
}

// None when the date cannot be read.
std::optional<system_clock::time_point> ModifiedAt(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<system_clock::duration>(
      fs::file_time_type::clock::to_sys(written));
}

}  // namespace

namespace QuorvelStorageUsage {

std::string logDirectory() { return platform::foundation::DocumentsDirectory() + "/log"; }

system_clock::time_point logCutoff(system_clock::time_point now) {
  const time_t seconds = system_clock::to_time_t(now);
  struct tm local {};
  // With the earliest time point as cutoff no file counts as old, so a failed conversion deletes
  // nothing.
  if (localtime_r(&seconds, &local) == nullptr) return system_clock::time_point::min();
  const auto fraction = now - system_clock::from_time_t(seconds);
  local.tm_mday -= kKeptLogDays;
  // Day 3 of March minus 7 gives day -4, which mktime turns into 24 February in a common year. The
  // -1 makes it work out daylight saving for the new date, so the local clock time stays the same
  // across a change.
  local.tm_isdst = -1;
  const time_t cutoff = mktime(&local);
  if (cutoff == time_t(-1)) return system_clock::time_point::min();
  return system_clock::from_time_t(cutoff) + fraction;
}

int64_t folderBytes(const std::string& folder) {
  int64_t total = 0;
  WalkFiles(folder, [&total](const fs::path&, int64_t size) { total += size; });
  return total;
}

QuorvelLogUsage logUsage(const std::string& folder, system_clock::time_point cutoff) {
  QuorvelLogUsage usage;
  WalkFiles(folder, [&](const fs::path& path, int64_t size) {
    if (!IsQlog(path)) return;
    usage.totalBytes += size;
    ++usage.count;
    std::optional<system_clock::time_point> modified = ModifiedAt(path);
    // A log without a readable date still counts in the totals but not as old.
    if (modified && *modified < cutoff) usage.oldBytes += size;
  });
  return usage;
}

int64_t deleteOldLogs(const std::string& folder, system_clock::time_point cutoff) {
  // Paths are collected first, because removing files during the walk would change the folders
  // under the iterator.
  std::vector<fs::path> old;
  WalkFiles(folder, [&](const fs::path& path, int64_t) {
    if (!IsQlog(path)) return;
    std::optional<system_clock::time_point> modified = ModifiedAt(path);
    if (modified && *modified < cutoff) old.push_back(path);
  });
  int64_t deleted = 0;
  for (const fs::path& path : old) {
    std::error_code error;
    // remove returns false without an error for a file already gone, so that one is not counted.
    if (fs::remove(path, error) && !error) ++deleted;
  }
  return deleted;
}

}  // namespace QuorvelStorageUsage
