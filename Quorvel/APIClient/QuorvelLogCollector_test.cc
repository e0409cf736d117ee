/*
 * Exercises the log collector against real files in a temporary folder. Tests write files with a
 * chosen size, first byte and modification time, call collect to get descriptors, and pass a
 * descriptor to readUploadFile or let collectUploadFiles do both steps. Expected names, order and
 * errors are compared as whole values, so extra or reordered entries fail too. Ages are set
 * explicitly because the listing is sorted by modification time, and the time zone is pinned
 * because a display date can come from the local day. The last fixture feeds the collector files
 * written by the real appender, whose clock is replaced by a fixed one.
 */
#include "Quorvel/APIClient/QuorvelLogCollector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/appender.h"
#include "core/log/log_test_keys.h"
#include "core/log/qlogger.h"
#include "gtest/gtest.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::system_clock;
using CollectionKind = QuorvelLogCollectionError::Kind;

// 2026-12-13 10:00:00 UTC, and whole days and hours around it.
constexpr time_t kBase = 1797156000;
// Steps of an hour keep modification times distinct. Counted back from kBase, up to ten of them
// stay on the same UTC day.
constexpr time_t kHour = 3600;

// Whole seconds convert without rounding, so a modification time set by Put can be compared for
// equality.
Clock::time_point At(time_t seconds) { return Clock::from_time_t(seconds); }

// A file of |size| bytes starting with |first|, modified at |mtime|.
void Put(const std::string& path, size_t size, unsigned char first, time_t mtime) {
  // Parent folders are made on the way, so a test can name a nested path in one call.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string bytes(size, 'x');
  // An empty file has no first byte to set, so |first| is ignored when |size| is 0.
  if (size > 0) bytes[0] = static_cast<char>(first);
  ASSERT_TRUE(qtest::WriteFileText(path, bytes)) << path;
  // The time is set after the write, since writing would move it to the present. Both the access
  // and the modification time get zero nanoseconds, which keeps equal |mtime| values truly equal.
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Sets the time on a file whose contents were written by other means. A failed ASSERT returns from
// this helper, not from the test that called it.
void Touch(const std::string& path, time_t mtime) {
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Display names in listing order, so one comparison checks selection, naming and sorting together.
std::vector<std::string> Names(const std::vector<QuorvelLogFileDescriptor>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.displayName);
  return names;
}

// The real file names on disk, taken from the url. They show which file stands behind a numbered
// or date-only display name.
std::vector<std::string> Leaves(const std::vector<QuorvelLogFileDescriptor>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(std::filesystem::path(f.url).filename().string());
  return names;
}

// The device's time zone is eight hours east of UTC for the test's life.
class ScopedTimeZone {
 private:
  // Calls tzset at both ends of its life, because changing TZ in the environment does not by
  // itself refresh the C library's zone data.
  struct Reload {
    Reload() { tzset(); }
    ~Reload() { tzset(); }
  };
  // Torn down in reverse: the zone is read again once the old TZ is back.
  Reload restore_;
  // POSIX counts the offset westward, so -8 means eight hours east of UTC. The member order
  // matters: env_ must be set before apply_ is constructed and reads it.
  qtest::ScopedEnv env_{"TZ", "XST-8"};
  Reload apply_;
};

// Gives each test an empty folder and the fixed time zone. dir_ is initialised from temp_, so
// temp_ has to be declared first.
class QuorvelLogCollectorTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }

  // The arguments are the largest single file, the largest total and the largest count, the same
  // order as in the limits struct.
  QuorvelLogCollector Collector(int64_t file, int64_t total, int64_t count) const {
    return QuorvelLogCollector{{file, total, count}};
  }

  qtest::TempDir temp_{"log_collector_test"};
  std::string dir_ = temp_.path();
  ScopedTimeZone zone_;
};

// Invalid limits must fail both entry points even though the folder holds a good file. Valid
// limits must succeed on that same folder, so the limits alone decide the outcome.
TEST_F(QuorvelLogCollectorTest, LimitsAreCheckedBeforeAnyFile) {
  Put(Path("Quorvel_20261213.qlog"), 74, 0x06, kBase);
  constexpr int64_t MiB = 1024 * 1024;
  EXPECT_EQ(QuorvelLogCollectionLimits::defaultLimits(),
            (QuorvelLogCollectionLimits{8 * MiB, 20 * MiB, 20}));
  // Each limit must be at least 1, and the file limit may equal the total but not exceed it: 8 MiB
  // with 8 MiB passes, 8 MiB with 4 MiB does not.
  struct Case {
    QuorvelLogCollectionLimits limits;
    bool valid;
  } cases[] = {
      {QuorvelLogCollectionLimits::defaultLimits(), true},
      {{8 * MiB, 4 * MiB, 20}, false},
      {{8 * MiB, 8 * MiB, 20}, true},
      {{1, 1, 1}, true},
      {{0, 20 * MiB, 20}, false},
      {{8 * MiB, 0, 20}, false},
      {{8 * MiB, 20 * MiB, 0}, false},
      {{-1, 20 * MiB, 20}, false},
      {{8 * MiB, 20 * MiB, -5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.limits.maximumFileSize << "/" << c.limits.maximumTotalSize << "/"
                 << c.limits.maximumFileCount);
    QuorvelLogCollector collector{c.limits};
    EXPECT_EQ(c.limits.isValid(), c.valid);
    auto listing = collector.collect({dir_});
    auto batch = collector.collectUploadFiles({dir_});
    EXPECT_EQ(listing.ok(), c.valid);
    EXPECT_EQ(batch.ok(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(listing.error, QuorvelLogCollectionError::invalidLimits());
      EXPECT_EQ(batch.error, QuorvelLogCollectionError::invalidLimits());
      EXPECT_EQ(listing.errorDescription(), "日志采集限制配置无效");
    }
  }
}

// One folder holds a mix of entries, most breaking a single rule, and three that must be listed.
// The qualifying entries cover both accepted first bytes, an upper-case extension and a nested
// folder.
TEST_F(QuorvelLogCollectorTest, OnlyRegularVisibleEncryptedQlogFilesAreListed) {
  // Each Put steps t back one hour, so files are written from newest to oldest and the expected
  // lists can follow the order of the code. The first file lands at kBase - kHour, which is
  // checked below.
  time_t t = kBase;
  Put(Path("Quorvel_20261201.qlog"), 74, 0x06, t -= kHour);             // listed
  Put(Path("Quorvel_20261202.qlog"), 73, 0x06, t -= kHour);             // one byte short
  Put(Path("Quorvel_20261203.QLOG"), 200, 0x07, t -= kHour);            // listed
  Put(Path("Quorvel_20261204.qlog"), 200, 0x08, t -= kHour);            // not encrypted
  Put(Path("Quorvel_20261205.qlog"), 200, 0x09, t -= kHour);            // not encrypted
  Put(Path("Quorvel.mmap2"), 200, 0x07, t -= kHour);                    // the log buffer
  Put(Path("Quorvel_20261206.log"), 200, 0x06, t -= kHour);             // other extension
  Put(Path(".Quorvel_20261207.qlog"), 200, 0x06, t -= kHour);           // hidden
  Put(Path(".old/Quorvel_20261208.qlog"), 200, 0x06, t -= kHour);       // in a hidden folder
  Put(Path("sub/deeper/Quorvel_20261209.qlog"), 80, 0x06, t -= kHour);  // listed
  t -= kHour;
  // The text is longer than 74 bytes and has the right extension, so its first character is what
  // keeps it out.
  ASSERT_TRUE(qtest::WriteFileText(Path("notes_20261210.qlog"),
                                   "plain text that is not an encrypted log at all, but long "
                                   "enough to pass the length test easily"));
  // t was already stepped above, so it is passed unchanged here.
  Touch(Path("notes_20261210.qlog"), t);
  Put(Path("empty_20261211.qlog"), 0, 0, t -= kHour);
  std::filesystem::create_directories(Path("folder_20261212.qlog"));
  // Opening a pipe for reading normally waits for a writer, and none exists here, so a scan that
  // opened it that way would hang.
  ASSERT_EQ(mkfifo(Path("pipe_20261213.qlog").c_str(), 0600), 0);  // must not block the scan
  // The target is a valid file kept in a hidden folder, so it is not listed by itself. If its name
  // appeared, the link must have been followed.
  Put(Path(".target/Quorvel_20261214.qlog"), 200, 0x06, kBase);
  std::filesystem::create_symlink(Path(".target/Quorvel_20261214.qlog"),
                                  Path("link_20261214.qlog"));
  // If links to folders were followed, the file under sub/deeper would be listed a second time
  // through this one.
  std::filesystem::create_directory_symlink(Path("sub"), Path("linked_folder"));

  // 1 MiB per file, 2 MiB in total and 20 files are far above what the folder holds, so no entry
  // is missing because of a limit.
  auto listing = Collector(1 << 20, 1 << 21, 20).collect({dir_});
  ASSERT_TRUE(listing.ok()) << listing.errorDescription();
  EXPECT_EQ(Leaves(*listing.value),
            (std::vector<std::string>{"Quorvel_20261201.qlog", "Quorvel_20261203.QLOG",
                                      "Quorvel_20261209.qlog"}));
  // The display name is rebuilt from the date with a lower-case extension, so the .QLOG file is
  // shown as 2026-12-03.qlog.
  EXPECT_EQ(Names(*listing.value),
            (std::vector<std::string>{"2026-12-01.qlog", "2026-12-03.qlog", "2026-12-09.qlog"}));
  const QuorvelLogFileDescriptor& first = listing.value->front();
  EXPECT_EQ(first.fileName, first.displayName);
  EXPECT_EQ(first.mimeType, "application/octet-stream");
  EXPECT_EQ(first.size, 74);
  EXPECT_EQ(first.modifiedAt, At(kBase - kHour));
  // The url lies under the resolved folder, so the expected parent has to be made canonical before
  // comparing.
  EXPECT_EQ(std::filesystem::path(first.url).parent_path(), std::filesystem::canonical(dir_));
}

// A folder argument may itself be a link, unlike a link met during the scan, which is skipped.
TEST_F(QuorvelLogCollectorTest, MissingFoldersListNothingAndLinkedFoldersAreResolved) {
  Put(Path("real/Quorvel_20261213.qlog"), 74, 0x06, kBase);
  std::filesystem::create_directory_symlink(Path("real"), Path("alias"));
  QuorvelLogCollector collector = Collector(1 << 20, 1 << 21, 20);

  // One argument does not exist and the other is a file, not a folder. Both give an empty
  // successful listing instead of an error, so a caller need not check its folders first.
  auto missing = collector.collect({Path("nowhere"), Path("real/Quorvel_20261213.qlog")});
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing.value->empty());

  // The trailing "/./" adds a path that needs normalising on top of the link. The url must still
  // come out as the canonical path under "real".
  auto linked = collector.collect({Path("alias/./")});
  ASSERT_TRUE(linked.ok());
  ASSERT_EQ(linked.value->size(), 1u);
  EXPECT_EQ(linked.value->front().url,
            std::filesystem::canonical(Path("real/Quorvel_20261213.qlog")).string());
}

// The limit is inclusive: with a maximum of 100, the 100-byte file is listed and the 101-byte file
// is left out without failing the call.
TEST_F(QuorvelLogCollectorTest, TheFileSizeLimitHoldsAtItsBoundary) {
  Put(Path("a/Quorvel_20261213.qlog"), 100, 0x06, kBase);
  Put(Path("a/Quorvel_20261212.qlog"), 101, 0x06, kBase - kHour);
  QuorvelLogCollector collector = Collector(100, 100, 20);
  auto listing = collector.collect({Path("a")});
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(Names(*listing.value), std::vector<std::string>{"2026-12-13.qlog"});

  // The descriptor goes back to the collector unchanged. The names and type of the upload file
  // come from it, and the data is the file's exact bytes.
  auto read = collector.readUploadFile(listing.value->front());
  ASSERT_TRUE(read.ok()) << read.errorDescription();
  EXPECT_EQ(read.value->fileName, "2026-12-13.qlog");
  EXPECT_EQ(read.value->displayName, "2026-12-13.qlog");
  EXPECT_EQ(read.value->mimeType, "application/octet-stream");
  EXPECT_EQ(read.value->data, qtest::ReadFileText(Path("a/Quorvel_20261213.qlog")));

  // A recorded size above the limit is refused without the file being
  // looked at.
  QuorvelLogFileDescriptor big = listing.value->front();
  // The path does not exist, so opening it would give unreadableFile, as for the deleted file in
  // the next test. Getting fileTooLarge shows that the recorded size, 101 against a limit of 100,
  // is tested first.
  big.size = 101;
  big.url = Path("does/not/exist.qlog");
  EXPECT_EQ(collector.readUploadFile(big).error,
            QuorvelLogCollectionError::fileTooLarge("2026-12-13.qlog"));
}

// A descriptor is a snapshot, so reading has to check the file again. Each case lists a valid
// file, alters the path, then reads through the old descriptor.
TEST_F(QuorvelLogCollectorTest, AFileThatChangedAfterTheListingIsRefusedOnRead) {
  QuorvelLogCollector collector = Collector(100, 100, 20);
  // The kind depends on what the read finds. A file that grew to 101 bytes is unreadableFile, not
  // fileTooLarge, because its recorded size of 80 was within the limit. Content that can be read
  // but fails the format test is invalidQlog.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    QuorvelLogCollectionError::Kind kind;
  } cases[] = {
      {"grew past the limit", [](const std::string& p) { Put(p, 101, 0x06, kBase); },
       CollectionKind::unreadableFile},
      {"now starts unencrypted", [](const std::string& p) { Put(p, 90, 0x08, kBase); },
       CollectionKind::invalidQlog},
      {"shrank below a block", [](const std::string& p) { Put(p, 73, 0x06, kBase); },
       CollectionKind::invalidQlog},
      {"deleted", [](const std::string& p) { std::filesystem::remove(p); },
       CollectionKind::unreadableFile},
      {"replaced by a link to a valid file",
       [this](const std::string& p) {
         // The target would pass the size and format tests, so the refusal comes from the path
         // being a link. It lies outside the case's folder.
         Put(Path("target.bin"), 80, 0x06, kBase);
         std::filesystem::remove(p);
         std::filesystem::create_symlink(Path("target.bin"), p);
       },
       CollectionKind::unreadableFile},
      {"replaced by a folder",
       [](const std::string& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       CollectionKind::unreadableFile},
      {"replaced by a pipe",
       [](const std::string& p) {
         std::filesystem::remove(p);
         // As in the scan, a read must not wait for a writer that never comes. A failure here
         // returns from the lambda, and the loop goes on.
         ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
       },
       CollectionKind::unreadableFile},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so what an earlier case left behind cannot add to the
    // one-file listing expected below.
    const std::string folder = Path("case" + std::to_string(n++));
    const std::string file = folder + "/Quorvel_20261213.qlog";
    Put(file, 80, 0x07, kBase);
    auto listing = collector.collect({folder});
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing.value->size(), 1u);
    c.change(file);
    auto read = collector.readUploadFile(listing.value->front());
    ASSERT_FALSE(read.ok());
    // The error carries the display name rather than the path or the name on disk, and that name
    // ends up in the message shown to the user.
    EXPECT_EQ(read.error, (QuorvelLogCollectionError{c.kind, "2026-12-13.qlog"}));
  }
  // The message is a fixed text for the kind followed by the file name.
  EXPECT_EQ(QuorvelLogCollectionError::unreadableFile("2026-12-13.qlog").description(),
            "无法读取日志文件：2026-12-13.qlog");
  EXPECT_EQ(QuorvelLogCollectionError::fileTooLarge("x.qlog").description(),
            "日志文件过大：x.qlog");
  EXPECT_EQ(QuorvelLogCollectionError::invalidQlog("x.qlog").description(),
            "日志文件不是有效的加密 Qlog：x.qlog");
}

// Writes 21 files against a limit of 20. The oldest must go, so sorting has to come before the
// cut: taking the first 20 in walk order would lose the newest instead.
TEST_F(QuorvelLogCollectorTest, TheNewestFilesUpToTheCountAreListedNewestFirst) {
  std::vector<std::string> expected;
  for (int i = 0; i < 21; ++i) {
    char name[64];
    snprintf(name, sizeof(name), "Quorvel_202611%02d.qlog", i + 1);
    // Walk order (by name) is the opposite of age order.
    Put(Path(name), 74, 0x06, kBase + i * kHour);
    // File 0 is the oldest and is the one dropped. The others are inserted at the front, which
    // leaves 2026-11-21 first and 2026-11-02 last.
    if (i > 0) {
      char shown[32];
      snprintf(shown, sizeof(shown), "2026-11-%02d.qlog", i + 1);
      expected.insert(expected.begin(), shown);
    }
  }
  auto listing = Collector(1 << 20, 1 << 20, 20).collect({dir_});
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(Names(*listing.value), expected);
}

TEST_F(QuorvelLogCollectorTest, FilesOfOneDayGetNumberedNamesAndEqualTimesKeepScanOrder) {
  // Three names of one day, the newest getting the plain name.
  Put(Path("one/report-2026-12-13.qlog"), 74, 0x06, kBase);
  // An hour older than the file above, so it takes " (2)"; the next, two hours older, takes "
  // (3)". The "_1" in this name plays no part in the numbering.
  Put(Path("one/Quorvel_20261213_1.qlog"), 74, 0x06, kBase - kHour);
  Put(Path("one/Quorvel_20261213.qlog"), 74, 0x06, kBase - 2 * kHour);
  // Equal times: the folders in the order given, then name order.
  Put(Path("two/b_20261001.qlog"), 74, 0x06, kBase - 5 * kHour);
  // Written after b but expected before it, so creation order does not settle the tie.
  Put(Path("two/a_20261001.qlog"), 74, 0x06, kBase - 5 * kHour);
  Put(Path("one/z_20261001.qlog"), 74, 0x06, kBase - 5 * kHour);
  // "two" is given first, so its files come before z from "one" when times are equal. The December
  // files are all in "one" and still lead, because time outranks folder order.
  auto listing = Collector(1 << 20, 1 << 20, 20).collect({Path("two"), Path("one")});
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(
      Names(*listing.value),
      (std::vector<std::string>{"2026-12-13.qlog", "2026-12-13 (2).qlog", "2026-12-13 (3).qlog",
                                "2026-10-01.qlog", "2026-10-01 (2).qlog", "2026-10-01 (3).qlog"}));
  // Display names alone cannot tell which file got which number, so the names on disk are checked
  // in the same order.
  EXPECT_EQ(Leaves(*listing.value),
            (std::vector<std::string>{"report-2026-12-13.qlog", "Quorvel_20261213_1.qlog",
                                      "Quorvel_20261213.qlog", "a_20261001.qlog", "b_20261001.qlog",
                                      "z_20261001.qlog"}));
  // The number is part of the upload name as well, so files of one day do not share a name in the
  // request.
  for (const auto& d : *listing.value) EXPECT_EQ(d.fileName, d.displayName);
}

TEST_F(QuorvelLogCollectorTest, TheDisplayDateComesFromTheNameElseFromTheLocalModificationDay) {
  // 2026-12-13 20:00 UTC is 2026-12-14 04:00 in the test's time zone.
  const Clock::time_point evening = At(kBase + 10 * kHour);
  // The first valid date in the name wins: a year from 2000 to 2099, month 01 to 12, day 01 to 31,
  // at most one separator between the parts, and no digit on either side. Names that fail this
  // expect 2026-12-14, which differs both from the 13th written in many of them and from the UTC
  // day of |evening|, so a wrong source would show.
  struct Case {
    std::string name;
    std::string date;
  } cases[] = {
      {"Quorvel_20261213.qlog", "2026-12-13"},
      {"Quorvel_20261213_1.qlog", "2026-12-13"},
      {"report-2026-12-13.qlog", "2026-12-13"},
      {"x_2026_12_13.qlog", "2026-12-13"},
      {"2026-1213.qlog", "2026-12-13"},
      {"20000101.qlog", "2000-01-01"},
      {"20991231", "2099-12-31"},
      {"Quorvel_20260231.qlog", "2026-02-31"},  // not checked against the month
      {"first 20260101 then 20270202.qlog", "2026-01-01"},
      {"Quorvel_20261313.qlog", "2026-12-14"},   // month 13
      {"Quorvel_20261200.qlog", "2026-12-14"},   // day 0
      {"Quorvel_20261232.qlog", "2026-12-14"},   // day 32
      {"Quorvel_120261213.qlog", "2026-12-14"},  // a digit before the year
      {"Quorvel_202612131.qlog", "2026-12-14"},  // a digit after the day
      {"Quorvel_19991213.qlog", "2026-12-14"},   // not this century
      {"Quorvel_2026--12-13.qlog", "2026-12-14"},
      {"Quorvel.qlog", "2026-12-14"},
      {"20261213.20271212", "2026-12-13"},  // the extension goes first
      // Digits in the Unicode sense count as digits but are not numbers.
      {"\xD9\xA3"
       "20261213.qlog",
       "2026-12-14"},
      {"20\xD9\xA2\xD9\xA6"
       "1213.qlog",
       "2026-12-14"},
      {"\xFF\xFE_20261213.qlog", "2026-12-13"},  // not UTF-8 before the date
  };
  // displayDate works on the name and time alone, so no file is created. The fixture is used for
  // its time zone.
  for (const Case& c : cases) {
    EXPECT_EQ(QuorvelLogCollector::displayDate(c.name, evening), c.date) << c.name;
  }
}

TEST(QuorvelLogCollectorNames, UniqueNamesAndTheValidityTest) {
  // The number goes before the last extension, so "a.b.qlog" keeps its first dot. A name without
  // an extension gets it at the end.
  EXPECT_EQ(QuorvelLogCollector::uniqueName("2026-12-13.qlog", 2), "2026-12-13 (2).qlog");
  EXPECT_EQ(QuorvelLogCollector::uniqueName("2026-12-13.qlog", 11), "2026-12-13 (11).qlog");
  EXPECT_EQ(QuorvelLogCollector::uniqueName("a.b.qlog", 3), "a.b (3).qlog");
  EXPECT_EQ(QuorvelLogCollector::uniqueName("plain", 2), "plain (2)");

  // Both conditions must hold: at least 74 bytes, and a first byte of 0x06 or 0x07. The 73-byte
  // and 0x08 cases each break one of them.
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {std::string(74, '\x06'), true},
      {std::string(74, '\x07'), true},
      {std::string(73, '\x06'), false},
      {std::string(74, '\x08'), false},
      {std::string(74, '\x09'), false},
      {std::string(1000, '\0'), false},
      {"", false},
  };
  for (const Case& c : cases) {
    // An empty string has no first byte, so -1 is printed in its place. The conditional's type is
    // int, so other bytes are printed as numbers too.
    EXPECT_EQ(QuorvelLogCollector::isEncryptedQlog(c.bytes), c.valid)
        << c.bytes.size() << " bytes from " << (c.bytes.empty() ? -1 : c.bytes[0]);
  }
}

// Files are taken newest first while they fit. One that would overflow the total is passed over,
// and the search goes on to older files.
TEST_F(QuorvelLogCollectorTest, ABatchStaysWithinTheTotalAndLetsASmallerOlderFileIn) {
  // With a total of 2000, 600 + 800 + 600 fills it and the 400 stays out. In the second case 600 +
  // 800 + 700 would be 2100, so the 700 is skipped and the 400 brings the sum to 1800.
  struct Case {
    const char* what;
    std::vector<size_t> sizes;  // newest first
    QuorvelLogCollectionLimits limits;
    std::vector<size_t> read;
  } cases[] = {
      {"fills the total exactly", {600, 800, 600, 400}, {800, 2000, 20}, {600, 800, 600}},
      {"skips one and takes an older smaller one",
       {600, 800, 700, 400},
       {800, 2000, 20},
       {600, 800, 400}},
      {"stops at the count", {100, 100, 100}, {800, 2000, 2}, {100, 100}},
      {"leaves out a file above the file limit", {900, 100}, {800, 2000, 20}, {100}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Path("batch" + std::to_string(n++));
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // Each later entry is one hour older, so the sizes vector reads newest first as the table
      // says.
      Put(folder + "/Quorvel_202612" + std::to_string(10 + i) + ".qlog", c.sizes[i], 0x06,
          kBase - static_cast<time_t>(i) * kHour);
    }
    auto batch = QuorvelLogCollector{c.limits}.collectUploadFiles({folder});
    ASSERT_TRUE(batch.ok()) << batch.errorDescription();
    std::vector<size_t> read;
    // Sizes are compared in batch order, which checks both the choice of files and their sequence.
    for (const QuorvelLogUploadFile& f : *batch.value) read.push_back(f.data.size());
    EXPECT_EQ(read, c.read);
  }
}

// A folder that is missing lists nothing, but a file whose name is seen and whose attributes
// cannot be read must fail the whole listing, not silently vanish from it.
TEST_F(QuorvelLogCollectorTest, AnAttributeReadThatFailsFailsTheListing) {
  Put(Path("locked/Quorvel_20261213.qlog"), 74, 0x06, kBase);
  ASSERT_EQ(chmod(Path("locked").c_str(), 0444), 0);  // names readable, entries not
  // Declared outside the block so that the result outlives |modes|.
  QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> listing;
  {
    // Mode bits do not stop a process with root's rights, so the test insists that they are in
    // force before it relies on the 0444 folder.
    qtest::FileModesBind modes;
    ASSERT_TRUE(modes.active());
    listing = Collector(1 << 20, 1 << 20, 20).collect({dir_});
  }
  // Access is given back before the checks below, since a failed ASSERT leaves the test at once
  // and the locked folder's contents could not be removed.
  chmod(Path("locked").c_str(), 0755);
  ASSERT_FALSE(listing.ok());
  ASSERT_TRUE(listing.fileSystemError.has_value());
  EXPECT_EQ(listing.fileSystemError->code, std::errc::permission_denied);
}

// The appender's writer runs on a thread of its own.
class QuorvelLogCollectorAppenderThreads : public QuorvelLogCollectorTest {
 protected:
  // The appender takes plain function pointers for its clock, so these are static and the time
  // they return lives in a static member. It is atomic because the writer thread may read it while
  // the test thread runs.
  static time_t Wall() { return wall_.load(); }
  // The same value on each call, so this clock never advances during a test.
  static uint64_t Tick() { return 1000000; }

  // The level and the clock are process-wide, so the old level is saved here for TearDown to put
  // back.
  void SetUp() override {
    ASSERT_TRUE(keys_.ok);
    old_level_ = qlogger_GetLevel();
    qlogger_SetLevel(kLevelInfo);
    appender_set_clock(&Wall, &Tick);
  }
  void TearDown() override {
    // The appender is closed first, while the test clock is still installed, and only then are the
    // clock and level reset.
    appender_close();
    appender_set_clock(nullptr, nullptr);
    qlogger_SetLevel(old_level_);
  }

  static inline std::atomic<time_t> wall_{kBase};
  TestLogKeys keys_;
  int old_level_ = kLevelNone;
};

// Ties the collector's idea of a valid file to what the appender really writes: one log with a
// key, one without, and a listing over both folders.
TEST_F(QuorvelLogCollectorAppenderThreads, AFileOfTheRealAppenderIsListedAndReadWhole) {
  const std::string encrypted = Path("log");
  ASSERT_EQ(appender_open(kAppenderAsync, encrypted.c_str(), "Quorvel", keys_.public_hex.c_str()),
            kAppenderOpened);
  for (int i = 0; i < 50; ++i) qinfo("collector")("line %d of the log", i);
  // Closed before the second open, and before the collector looks at the folder, so the day file
  // is no longer being written when it is listed and read.
  appender_close();
  // Without a usable key the appender writes unencrypted blocks.
  const std::string plain = Path("plain");
  ASSERT_EQ(appender_open(kAppenderSync, plain.c_str(), "Quorvel", "not a key"),
            kAppenderOpenedNoCrypt);
  qinfo("collector")("in the clear");
  appender_close();

  QuorvelLogCollector collector{QuorvelLogCollectionLimits::defaultLimits()};
  auto listing = collector.collect({encrypted, plain});
  ASSERT_TRUE(listing.ok()) << listing.errorDescription();
  // Only the encrypted day file: not its buffer, not the unencrypted one.
  ASSERT_EQ(listing.value->size(), 1u);
  const QuorvelLogFileDescriptor& day = listing.value->front();
  EXPECT_EQ(std::filesystem::path(day.url).parent_path(), std::filesystem::canonical(encrypted));
  // The day in the appender's file name, which is local time (UTC+8 here).
  EXPECT_EQ(day.displayName, "2026-12-13.qlog");
  auto read = collector.readUploadFile(day);
  ASSERT_TRUE(read.ok()) << read.errorDescription();
  EXPECT_EQ(read.value->data, qtest::ReadFileText(day.url));
  EXPECT_GE(read.value->data.size(), 74u);
  // The buffer does exist beside the day file, so its absence from the listing means it was
  // rejected, not that it was never there.
  EXPECT_TRUE(std::filesystem::exists(encrypted + "/Quorvel.mmap2"));
}

}  // namespace
