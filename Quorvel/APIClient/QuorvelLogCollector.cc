/*
 * Lists encrypted log files and loads them for upload in three stages. scanCandidates walks one
 * folder and keeps the files whose name, type and first bytes fit; collect merges the folders,
 * sorts, applies the limits and gives out unique names; readUploadFile opens one listed file again
 * and repeats the checks, since it may have changed in between. collectUploadFiles runs the last
 * two in sequence and keeps the running total. The stages share no state beyond the limits, and
 * failures travel back in the result object.
 */
#include "Quorvel/APIClient/QuorvelLogCollector.h"

// pcre2.h needs this before it is included; 8 makes its unsuffixed names work on byte strings.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <dirent.h>
#include <fcntl.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// One walk of a folder tree ends with an attribute read that failed.
struct WalkFailure {
  std::string path;
  int error = 0;
};

TimePoint ModificationTime(const struct stat& st) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The extension of a last path component: what follows its last dot, unless
// that dot starts the name.
std::string ExtensionOf(const std::string& name) {
  // "a.b.qlog" gives "qlog", while ".qlog" and "a." both give an empty extension.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // The same rule as in ExtensionOf, so that both split a name at the same dot.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Opens a file for reading only if it is still what the checks saw: no
// symbolic link is followed and a FIFO put in its place cannot block.
int OpenRegular(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  // Checks the opened descriptor rather than the path, so the answer holds for the very file that
  // will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close(), which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads up to |limit| bytes; false on a read error.
bool ReadUpTo(int fd, size_t limit, std::string& out) {
  char chunk[65536];
  while (out.size() < limit) {
    // The limit counts what |out| already holds. A file that ends early still returns true with
    // fewer bytes, so callers must look at the length.
    size_t want = std::min(sizeof(chunk), limit - out.size());
    ssize_t n = read(fd, chunk, want);
    // A signal interrupted the read before it delivered anything; trying again loses no data.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// The folder itself with symbolic links resolved; as given (made tidy) when
// it cannot be resolved.
std::string Normalised(const std::string& directory) {
  if (char* resolved = realpath(directory.c_str(), nullptr)) {
    std::string path = resolved;
    // realpath() allocated this buffer with malloc, so it is released here once copied.
    free(resolved);
    return path;
  }
  return std::filesystem::path(directory).lexically_normal().string();
}

// Walks |directory| depth first, entries of a folder in name order, hidden
// entries and their contents left out. A folder that cannot be opened is
// passed over. |visit| gets each entry that is not a folder with its
// attributes (as the entry itself, not what a link points at).
template <typename Visit>
std::optional<WalkFailure> Walk(const std::string& directory, const Visit& visit) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    names.emplace_back(entry->d_name);
  }
  // Closed before going deeper, so the recursion holds no more than one folder open at a time.
  closedir(dir);
  // readdir() promises no order. Sorting makes the walk repeatable, which collect relies on for
  // files of equal time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = directory + "/" + name;
    struct stat st;
    // lstat() reports a link as a link, so a link to a folder is not entered and cannot lead the
    // walk in a circle.
    if (lstat(path.c_str(), &st) != 0) {
      // Gone since the folder was read: the walk would not have seen it a
      // moment later.
      if (errno == ENOENT) continue;
      return WalkFailure{path, errno};
    }
    if (S_ISDIR(st.st_mode)) {
      // A failure deep in the tree ends the whole walk, not just this branch.
      if (std::optional<WalkFailure> failure = Walk(path, visit)) return failure;
      continue;
    }
    visit(path, name, st);
  }
  return std::nullopt;
}

// "(?<!\d)(20\d{2})[-_]?(\d{2})[-_]?(\d{2})(?!\d)", digits in the Unicode
// sense; compiled once.
const pcre2_code* DatePattern() {
  // Built on the first call and kept for the life of the process. It is null if the pattern does
  // not compile, which DateInName takes as no date.
  static const pcre2_code* const code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    static constexpr char kPattern[] = R"((?<!\d)(20\d{2})[-_]?(\d{2})[-_]?(\d{2})(?!\d))";
    // PCRE2_UCP gives \d its Unicode meaning, and PCRE2_MATCH_INVALID_UTF lets names that are not
    // valid UTF-8 be searched as well.
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                         PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  }();
  return code;
}

// A group of ASCII digits as a number; none for any other character.
std::optional<int> DecimalGroup(const std::string& text, PCRE2_SIZE start, PCRE2_SIZE end) {
  // Offsets count bytes, and four digits are the longest group wanted, so the value cannot
  // overflow. Digits outside ASCII take several bytes each and fail here or in the loop.
  if (start == PCRE2_UNSET || end <= start || end - start > 4) return std::nullopt;
  int value = 0;
  for (PCRE2_SIZE i = start; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Finds the first date in the name and rewrites it with dashes: "app_20261213" gives "2026-12-13".
std::optional<std::string> DateInName(const std::string& name) {
  const pcre2_code* pattern = DatePattern();
  if (pattern == nullptr) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(pattern, nullptr), &pcre2_match_data_free);
  if (!match) return std::nullopt;
  int found = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0,
                          match.get(), nullptr);
  // The count includes the whole match, so 4 means that all three groups were set. Group n has its
  // start at index 2n and its end at 2n + 1.
  if (found < 4) return std::nullopt;
  const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(match.get());
  std::optional<int> year = DecimalGroup(name, groups[2], groups[3]);
  std::optional<int> month = DecimalGroup(name, groups[4], groups[5]);
  std::optional<int> day = DecimalGroup(name, groups[6], groups[7]);
  // The pattern fixes only the number of digits, so "20261345" matches and is refused here for its
  // month 13. A later date in the same name is not tried.
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  char text[32];  // room for any int year, so the day is never cut short
  snprintf(text, sizeof(text), "%04d-%02d-%02d", *year, *month, *day);
  return std::string(text);
}

std::string LocalDay(TimePoint when) {
  time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return "";
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12. The fixed format
  // keeps the text free of locale rules.
  snprintf(text, sizeof(text), "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday);
  return text;
}

}  // namespace

QuorvelLogCollectionLimits QuorvelLogCollectionLimits::defaultLimits() {
  return {8 * 1024 * 1024, 20 * 1024 * 1024, 20};
}

bool QuorvelLogCollectionLimits::isValid() const {
  // With the total at least as large as one file, any file within the per-file limit fits into an
  // empty batch.
  return maximumFileSize >= 1 && maximumTotalSize >= 1 && maximumFileCount >= 1 &&
         maximumTotalSize >= maximumFileSize;
}

std::string QuorvelFileSystemError::description() const { return code.message() + ": " + path; }

const std::set<std::string>& QuorvelLogCollector::supportedExtensions() {
  static const std::set<std::string> extensions = {"qlog"};
  return extensions;
}

const std::set<unsigned char>& QuorvelLogCollector::encryptedQlogMarkers() {
  static const std::set<unsigned char> markers = {0x06, 0x07};
  return markers;
}

bool QuorvelLogCollector::isEncryptedQlog(std::string_view bytes) {
  // The length test comes first and so also guards bytes[0] against empty input. Nothing past the
  // first byte is examined.
  return bytes.size() >= kMinimumQlogLength &&
         encryptedQlogMarkers().count(static_cast<unsigned char>(bytes[0])) > 0;
}

std::string QuorvelLogCollector::displayDate(const std::string& fileName, TimePoint modifiedAt) {
  // The name wins over the modification time, which changes when a file is written again. The
  // extension is cut off first so that its digits play no part.
  if (std::optional<std::string> day = DateInName(WithoutExtension(fileName))) return *day;
  return LocalDay(modifiedAt);
}

std::string QuorvelLogCollector::uniqueName(const std::string& displayName, int64_t occurrence) {
  const std::string suffix = " (" + std::to_string(occurrence) + ")";
  size_t dot = displayName.rfind('.');
  // The number goes before the last dot to keep the extension at the end: "2026-12-13.qlog" with 2
  // gives "2026-12-13 (2).qlog".
  if (dot == std::string::npos) return displayName + suffix;
  return displayName.substr(0, dot) + suffix + displayName.substr(dot);
}

QuorvelLogCollectionResult<std::vector<QuorvelLogCollector::Candidate>>
QuorvelLogCollector::scanCandidates(const std::string& directory) {
  QuorvelLogCollectionResult<std::vector<Candidate>> result;
  // The value is set before anything can return, so a folder that is not there yields an empty
  // list and ok() stays true.
  std::vector<Candidate>& candidates = result.value.emplace();
  const std::string root = Normalised(directory);
  struct stat st;
  if (lstat(root.c_str(), &st) != 0) return result;

  std::optional<WalkFailure> failure =
      Walk(root, [&](const std::string& path, const std::string& name, const struct stat& entry) {
        // The tests that need only the name and attributes run first, so other files are never
        // opened.
        if (!S_ISREG(entry.st_mode) || entry.st_size < 0) return;
        std::string extension = Lowercase(ExtensionOf(name));
        if (supportedExtensions().count(extension) == 0) return;
        int fd = OpenRegular(path);
        // A file that cannot be opened or read is left out silently; it does not fail the listing.
        if (fd < 0) return;
        std::string head;
        bool read_ok = ReadUpTo(fd, kMinimumQlogLength, head);
        close(fd);
        if (!read_ok || !isEncryptedQlog(head)) return;
        TimePoint modified = ModificationTime(entry);
        // The shown name is built from the day and a lower-case ".qlog", so several files of one
        // day share it until collect numbers them. The size is the one seen during the walk.
        candidates.push_back({path, extension, displayDate(name, modified) + ".qlog",
                              static_cast<int64_t>(entry.st_size), modified});
      });
  if (failure) {
    // Drops the partial list, because ok() looks at the value alone and would report success.
    result.value.reset();
    result.fileSystemError = QuorvelFileSystemError{
        failure->path, std::error_code(failure->error, std::system_category())};
  }
  return result;
}

QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> QuorvelLogCollector::collect(
    const std::vector<std::string>& directories) const {
  QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> result;
  if (!limits.isValid()) {
    result.error = QuorvelLogCollectionError::invalidLimits();
    return result;
  }
  std::vector<Candidate> candidates;
  for (const std::string& directory : directories) {
    QuorvelLogCollectionResult<std::vector<Candidate>> scan = scanCandidates(directory);
    // One folder that fails to list fails the whole call; results of earlier folders are
    // discarded.
    if (!scan.ok()) {
      result.fileSystemError = scan.fileSystemError;
      return result;
    }
    // Nothing is merged here, so a folder given twice, or together with its own subfolder, lists
    // the same files more than once.
    candidates.insert(candidates.end(), scan.value->begin(), scan.value->end());
  }
  // A stable sort keeps files of equal time in folder and walk order, so which of them gets which
  // number does not vary between calls.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return a.modifiedAt > b.modifiedAt; });
  // Must come before the cut by count, or oversized files would use up places. With a limit of 20,
  // 21 files of which one is too large still list 20.
  std::erase_if(candidates, [&](const Candidate& c) { return c.size > limits.maximumFileSize; });
  if (static_cast<int64_t>(candidates.size()) > limits.maximumFileCount) {
    candidates.resize(static_cast<size_t>(limits.maximumFileCount));
  }

  std::vector<QuorvelLogFileDescriptor>& descriptors = result.value.emplace();
  // Counts uses of each shown name. Numbering runs after sorting and cutting, so the newest file
  // of a day keeps the plain name, the next gets "(2)", and no number is lost to a dropped file.
  std::map<std::string, int64_t> seen;
  for (const Candidate& candidate : candidates) {
    int64_t occurrence = ++seen[candidate.displayName];
    std::string name =
        occurrence == 1 ? candidate.displayName : uniqueName(candidate.displayName, occurrence);
    descriptors.push_back(
        {name, name, kMimeType, candidate.size, candidate.modifiedAt, candidate.url});
  }
  return result;
}

QuorvelLogCollectionResult<QuorvelLogUploadFile> QuorvelLogCollector::readUploadFile(
    const QuorvelLogFileDescriptor& descriptor) const {
  QuorvelLogCollectionResult<QuorvelLogUploadFile> result;
  const std::string& name = descriptor.displayName;
  // Uses the size from the listing, so a file already known to be too large is refused without
  // touching the disk.
  if (descriptor.size > limits.maximumFileSize) {
    result.error = QuorvelLogCollectionError::fileTooLarge(name);
    return result;
  }
  struct stat st;
  // The file may have been removed, replaced or enlarged since the listing. Growth noticed here is
  // reported as unreadable, while growth during the read below is reported as too large.
  if (lstat(descriptor.url.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      st.st_size > limits.maximumFileSize) {
    result.error = QuorvelLogCollectionError::unreadableFile(name);
    return result;
  }
  int fd = OpenRegular(descriptor.url);
  if (fd < 0) {
    result.error = QuorvelLogCollectionError::unreadableFile(name);
    return result;
  }
  // One byte past the limit tells a file that grew since from one that did
  // not, without holding more than that.
  std::string bytes;
  // The check above has bounded this size, so the reservation stays within the per-file limit.
  bytes.reserve(static_cast<size_t>(st.st_size));
  // Guards the + 1 against wrapping to 0 where size_t is too narrow for the limit. With 8 MiB the
  // cap is 8388609 bytes.
  const size_t cap = static_cast<uint64_t>(limits.maximumFileSize) >= SIZE_MAX
                         ? SIZE_MAX
                         : static_cast<size_t>(limits.maximumFileSize) + 1;
  bool read_ok = ReadUpTo(fd, cap, bytes);
  close(fd);
  if (!read_ok) {
    result.error = QuorvelLogCollectionError::unreadableFile(name);
  } else if (static_cast<int64_t>(bytes.size()) > limits.maximumFileSize) {
    result.error = QuorvelLogCollectionError::fileTooLarge(name);
  } else if (!isEncryptedQlog(bytes)) {
    // Reached when the content was replaced or cut short after the listing had accepted it.
    result.error = QuorvelLogCollectionError::invalidQlog(name);
  } else {
    result.value = QuorvelLogUploadFile(descriptor.fileName, descriptor.displayName,
                                        descriptor.mimeType, std::move(bytes));
  }
  return result;
}

QuorvelLogCollectionResult<std::vector<QuorvelLogUploadFile>>
QuorvelLogCollector::collectUploadFiles(const std::vector<std::string>& directories) const {
  QuorvelLogCollectionResult<std::vector<QuorvelLogUploadFile>> result;
  QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> listing = collect(directories);
  if (!listing.ok()) {
    result.error = listing.error;
    result.fileSystemError = listing.fileSystemError;
    return result;
  }
  std::vector<QuorvelLogUploadFile> files;
  int64_t total = 0;
  for (const QuorvelLogFileDescriptor& descriptor : *listing.value) {
    if (static_cast<int64_t>(files.size()) >= limits.maximumFileCount) break;
    // Compares with the room left instead of adding, which cannot overflow because |total| never
    // passes the limit. With 20 MiB and files of 8, 8, 6 and 3 MiB, the 6 is skipped for the 4
    // left and the 3 still fits, making 19.
    if (descriptor.size > limits.maximumTotalSize - total) continue;
    QuorvelLogCollectionResult<QuorvelLogUploadFile> read = readUploadFile(descriptor);
    // One file that fails to read fails the batch, and the files already read are dropped with it.
    if (!read.ok()) {
      result.error = read.error;
      return result;
    }
    const int64_t size = static_cast<int64_t>(read.value->data.size());
    // Tested again with the bytes really read, since the file may have grown after the listing;
    // the total counts these and not the listed size.
    if (size > limits.maximumTotalSize - total) continue;
    total += size;
    files.push_back(std::move(*read.value));
  }
  result.value = std::move(files);
  return result;
}
