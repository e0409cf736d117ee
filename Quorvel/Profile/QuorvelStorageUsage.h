// What the local data of the app takes on disk, and the two cleanups of the
// storage page. Only the media cache folder and the encrypted ".qlog" files
// under Documents/log are ever deleted: the log writer's buffer file, the
// message database, the account data and the crash report waiting for a log
// upload (kept with the diagnosis reports) are never touched.
#ifndef QUORVEL_PROFILE_QUORVELSTORAGEUSAGE_H_
#define QUORVEL_PROFILE_QUORVELSTORAGEUSAGE_H_

#include <chrono>
#include <cstdint>
#include <string>

struct QuorvelLogUsage {
  int64_t totalBytes = 0;
  int64_t count = 0;
  int64_t oldBytes = 0;  // modified before the cutoff
};

namespace QuorvelStorageUsage {

inline constexpr int kKeptLogDays = 7;

// Documents/log.
std::string logDirectory();
// |now| moved back kKeptLogDays calendar days in the local calendar; the
// most distant past when no such date exists.
std::chrono::system_clock::time_point logCutoff(std::chrono::system_clock::time_point now);

// Regular files at every depth, hidden ones skipped; 0 for a folder that
// cannot be walked.
int64_t folderBytes(const std::string& folder);
// The ".qlog" files (any letter case) under |folder|.
QuorvelLogUsage logUsage(const std::string& folder, std::chrono::system_clock::time_point cutoff);
// Deletes the ".qlog" files modified before |cutoff|; the number deleted.
int64_t deleteOldLogs(const std::string& folder, std::chrono::system_clock::time_point cutoff);

}  // namespace QuorvelStorageUsage

#endif  // QUORVEL_PROFILE_QUORVELSTORAGEUSAGE_H_
