/*
 * Runs the log line and the upload attachment against real files in a temporary folder. The
 * fixture builds a reporter from two lambdas, one handing out path_ and the other collecting into
 * lines_, so a test sets the path or the file's bytes, calls the functions and looks at what was
 * captured. The last test takes its reporter from sharedCrashReporter() instead, with QUORVEL_HOME
 * pointing at a temporary folder.
 */
#include "Quorvel/AppShell/AppDebug.h"

#include <gtest/gtest.h>

#include <fstream>

#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

const char kHeader[] = " Recovered previous crash report:\n";

class CrashReportRecovery : public ::testing::Test {
 protected:
  // The lambdas capture the fixture and read its members when called, so a reporter follows later
  // changes to path_ but must not outlive the test.
  AppDebugCrashReporter Reporter() {
    return {[this] { return path_; }, [this](const std::string& line) { lines_.push_back(line); }};
  }

  // The report's text as the log line carries it, after the line's prefix.
  std::string LoggedReport(const std::string& line) const {
    size_t at = line.find(kHeader);
    // sizeof counts the closing NUL, hence the minus 1. A line without the header gives empty
    // text, which no expected report here equals.
    return at == std::string::npos ? "" : line.substr(at + sizeof(kHeader) - 1);
  }

  // Declared before path_, whose initializer calls folder_.path(): members are initialized in
  // declaration order.
  qtest::TempDir folder_{"crash_report"};
  std::optional<std::string> path_ = folder_.path() + "/QuorvelCrashReport.crash";
  std::vector<std::string> lines_;
};

TEST_F(CrashReportRecovery, NoUsableReportGivesNoLineAndNoAttachment) {
  struct Case {
    const char* what;
    std::optional<std::string> path;
    std::optional<std::string> contents;
  };
  // The order matters: "no file" has to run before "empty file" creates one at the same path. The
  // paths are copied here, before the loop overwrites path_.
  const std::vector<Case> cases = {
      {"no path", std::nullopt, std::nullopt},
      {"no file", *path_, std::nullopt},
      {"empty file", *path_, ""},
      {"a folder at the path", folder_.path(), std::nullopt},
  };
  for (const Case& c : cases) {
    path_ = c.path;
    if (c.contents) {
      ASSERT_TRUE(qtest::WriteFileText(*c.path, *c.contents));
    }
    logRecoveredCrashReport(Reporter());
    EXPECT_TRUE(lines_.empty()) << c.what;
    EXPECT_EQ(pendingCrashReportAttachment(Reporter()), std::nullopt) << c.what;
  }
}

TEST_F(CrashReportRecovery, LogsTheFirst65536BytesAndAttachesTheWholeReport) {
  std::string report;
  // Numbered frames make the text differ along its length, so a copy from a wrong offset would
  // show. The resize trims the last frame's overshoot to exactly 100000 bytes, above the 65536
  // limit.
  for (int i = 0; report.size() < 100000; ++i) report += "frame " + std::to_string(i) + "\n";
  report.resize(100000);
  ASSERT_TRUE(qtest::WriteFileText(*path_, report));

  logRecoveredCrashReport(Reporter());
  ASSERT_EQ(lines_.size(), 1u);
  // A search from position 0 backwards can match only at the start, so this is a prefix test; what
  // follows the colon is left open.
  EXPECT_EQ(lines_[0].rfind("[Quorvel] Quorvel/AppDebug.cc:", 0), 0u) << lines_[0].substr(0, 60);
  EXPECT_EQ(LoggedReport(lines_[0]), report.substr(0, 65536));

  std::optional<QuorvelLogUploadFile> attachment = pendingCrashReportAttachment(Reporter());
  ASSERT_TRUE(attachment.has_value());
  EXPECT_EQ(attachment->fileName, "QuorvelCrashReport.crash");
  EXPECT_EQ(attachment->displayName, "QuorvelCrashReport.crash");
  EXPECT_EQ(attachment->mimeType, "text/plain");
  EXPECT_EQ(attachment->data, report);

  // The file stays: the next launch logs it again.
  logRecoveredCrashReport(Reporter());
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1], lines_[0]);
  EXPECT_EQ(qtest::ReadFileText(*path_), report);
}

TEST_F(CrashReportRecovery, CharacterCutAtTheLimitBecomesAReplacementCharacter) {
  // A three-byte character whose first byte is the 65536th.
  std::string report(65535, 'a');
  // These are bytes 65536 to 65538, so the cut keeps \xE4 alone. Its replacement takes three
  // bytes, which makes the logged text 65538 bytes long, over the limit that counts the bytes
  // read.
  report += "\xE4\xB8\xAD";
  report += "tail";
  ASSERT_TRUE(qtest::WriteFileText(*path_, report));
  logRecoveredCrashReport(Reporter());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(LoggedReport(lines_[0]), std::string(65535, 'a') + "\xEF\xBF\xBD");

  // Bytes that are not UTF-8 anywhere in the part logged are replaced too.
  ASSERT_TRUE(qtest::WriteFileText(*path_, "bad \xFF byte\n"));
  logRecoveredCrashReport(Reporter());
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(LoggedReport(lines_[1]), "bad \xEF\xBF\xBD byte\n");
  // The attachment keeps the raw \xFF: replacing belongs to the log line alone.
  EXPECT_EQ(pendingCrashReportAttachment(Reporter())->data, "bad \xFF byte\n");
}

}  // namespace

namespace {

TEST(SharedCrashReporter, ReadsTheReportTheBridgesCrashReporterKeeps) {
  qtest::TempDir root("shared_crash_reporter");
  qtest::ScopedEnv home("QUORVEL_HOME", root.path());
  AppDebugCrashReporter reporter = sharedCrashReporter();
  std::optional<std::string> path = reporter.pendingCrashReportPath();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(QuorvelNetworkService::pendingCrashReportPath(), *path);
  EXPECT_EQ(0u, path->rfind(root.path(), 0)) << *path;
  // A path is given even while no file exists, so having one does not mean there is a report.
  EXPECT_FALSE(pendingCrashReportAttachment(reporter).has_value());
  {
    // The inner scope closes the stream, which flushes the bytes to disk before the attachment is
    // read.
    std::ofstream out(*path, std::ios::binary);
    out << "signal 11";
  }
  std::optional<QuorvelLogUploadFile> attached = pendingCrashReportAttachment(reporter);
  ASSERT_TRUE(attached.has_value());
}

}  // namespace
