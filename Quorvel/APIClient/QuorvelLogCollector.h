// Finds the encrypted log files in the given folders, decides which of them
// may be offered for upload, and reads a chosen one for the upload request.
//
// Only regular files with the extension "qlog" (any case), at least one block
// header and end byte long, whose first byte marks an encrypted block are
// accepted; hidden entries and symbolic links never are. Listings are newest
// first, within the per-file size limit and the file count; the total size
// limit applies to batches only. Files are never changed or deleted. Every
// call is synchronous on the caller's thread and keeps nothing.
#ifndef QUORVEL_APICLIENT_QUORVELLOGCOLLECTOR_H_
#define QUORVEL_APICLIENT_QUORVELLOGCOLLECTOR_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelLogCollectionError.h"

struct QuorvelLogCollectionLimits {
  int64_t maximumFileSize = 0;
  int64_t maximumTotalSize = 0;
  int64_t maximumFileCount = 0;

  // 8 MiB per file, 20 MiB in total, 20 files.
  static QuorvelLogCollectionLimits defaultLimits();
  // All at least 1, and the total no smaller than one file.
  bool isValid() const;
  bool operator==(const QuorvelLogCollectionLimits&) const = default;
};

struct QuorvelLogFileDescriptor {
  // Both the unique display name: the on-disk name is reachable only
  // through |url|.
  std::string fileName;
  std::string displayName;
  std::string mimeType;
  int64_t size = 0;
  std::chrono::system_clock::time_point modifiedAt;
  std::string url;

  bool operator==(const QuorvelLogFileDescriptor&) const = default;
};

// A failure of the file system while listing, with the platform's own text.
struct QuorvelFileSystemError {
  std::string path;
  std::error_code code;

  bool operator==(const QuorvelFileSystemError&) const = default;
  std::string description() const;
};

// A value, or the collector's error, or (from a listing) the file system's.
template <typename T>
struct QuorvelLogCollectionResult {
  std::optional<T> value;
  std::optional<QuorvelLogCollectionError> error;
  std::optional<QuorvelFileSystemError> fileSystemError;

  bool ok() const { return value.has_value(); }
  std::string errorDescription() const {
    if (error) return error->description();
    if (fileSystemError) return fileSystemError->description();
    return "";
  }
};

struct QuorvelLogCollector {
  QuorvelLogCollectionLimits limits;

  static constexpr size_t kMinimumQlogLength = 74;  // a block header and its end byte
  static constexpr char kMimeType[] = "application/octet-stream";
  // Compared with the lower-cased extension.
  static const std::set<std::string>& supportedExtensions();
  // The first bytes of blocks written with encryption on.
  static const std::set<unsigned char>& encryptedQlogMarkers();

  // The valid log files below |directories| (in subfolders too), newest
  // first, none above maximumFileSize, at most maximumFileCount, with unique
  // display names ("2026-12-13.qlog", "2026-12-13 (2).qlog", ...). A folder
  // that does not exist lists nothing.
  QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> collect(
      const std::vector<std::string>& directories) const;
  // Reads the file of |descriptor| anew; it must still be a valid log file
  // within maximumFileSize.
  QuorvelLogCollectionResult<QuorvelLogUploadFile> readUploadFile(
      const QuorvelLogFileDescriptor& descriptor) const;
  // The listing read whole, newest first, within all three limits: a file
  // that would pass the total is skipped and an older, smaller one may fit.
  QuorvelLogCollectionResult<std::vector<QuorvelLogUploadFile>> collectUploadFiles(
      const std::vector<std::string>& directories) const;

  // The day a log file covers: the first date "20YY[-_]MM[-_]DD" in its name
  // (without extension) standing apart from other digits, else the
  // modification date in the device's time zone; "yyyy-MM-dd".
  static std::string displayDate(const std::string& fileName,
                                 std::chrono::system_clock::time_point modifiedAt);
  static bool isEncryptedQlog(std::string_view bytes);
  // The |occurrence|-th file of a display name: "name (n).ext".
  static std::string uniqueName(const std::string& displayName, int64_t occurrence);

 private:
  struct Candidate {
    std::string url;
    std::string fileExtension;
    std::string displayName;
    int64_t size = 0;
    std::chrono::system_clock::time_point modifiedAt;
  };

  static QuorvelLogCollectionResult<std::vector<Candidate>> scanCandidates(
      const std::string& directory);
};

#endif  // QUORVEL_APICLIENT_QUORVELLOGCOLLECTOR_H_
