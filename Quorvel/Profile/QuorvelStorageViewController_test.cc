/*
 * Drives the storage page through real files in a temporary home folder, from tapping a button and
 * answering its alert to checking the toast, the labels and the disk. The fixture plants files
 * with a chosen age and offers a shared path for confirmed cleanups. Ages are set against the same
 * clock the page takes its cutoff from, so the tests do not depend on the date they run. A
 * separate test fixes the format of byte counts, which the label checks build on.
 */
#include "Quorvel/Profile/QuorvelStorageViewController.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/Profile/ProfileByteCountText.h"
#include "Quorvel/Profile/ProfileScreenTest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/http/url_cache.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

class StoragePageTest : public ProfileScreenTest {
 protected:
  // Both caches are shared by the whole process, so anything an earlier test left in them would
  // add to the figures here. homeEnv_ is initialized from home_, which therefore has to be
  // declared first.
  StoragePageTest() : home_("quorvel_storage"), homeEnv_("QUORVEL_HOME", home_.path()) {
    platform::http::URLCache::Shared().removeAllCachedResponses();
    QuorvelRemoteMediaLoader::shared()->clearCache();
  }

  // A file of |bytes| bytes last changed |age| ago by the app's clock.
  std::string plant(const std::string& path, size_t bytes, hours age) {
    const fs::path full = fs::path(home_.path()) / path;
    fs::create_directories(full.parent_path());
    // The temporary stream closes at the end of this statement, so the write is finished before
    // the modification time is set below.
    std::ofstream(full, std::ios::binary) << std::string(bytes, 'q');
    const auto when = platform::dispatch::MainQueue().clock().WallNow() - age;
    fs::last_write_time(full,
                        fs::file_time_type::clock::from_sys(
                            std::chrono::time_point_cast<fs::file_time_type::duration>(when)));
    return full.string();
  }
  std::shared_ptr<QuorvelStorageViewController> open() {
    page_ = std::make_shared<QuorvelStorageViewController>(store_);
    push(page_);
    return page_;
  }
  // A failed ASSERT leaves only this helper, and the calling test goes on. Time is advanced just
  // past the transition so that the alert's closing animation can end before the checks.
  void confirm(const std::string& button) {
    ASSERT_TRUE(driver_.tap(button));
    driver_.pump();
    ASSERT_TRUE(driver_.fireAlertAction("清理"));
    driver_.advance(platform::uikit::UIViewController::kTransitionDuration + 0.01);
  }

  qtest::TempDir home_;
  qtest::ScopedEnv homeEnv_;
  std::shared_ptr<QuorvelStorageViewController> page_;
};

TEST_F(StoragePageTest, OldLogsAreCountedAndClearedAndTheCrashReportStays) {
  const std::string recent = plant("Documents/log/recent.qlog", 1000000, hours(24 * 3));
  // Sits in a subfolder and has an upper-case extension, so it is found only if the walk recurses
  // and the match ignores case.
  const std::string old = plant("Documents/log/nested/OLD.QLOG", 1000000, hours(24 * 10));
  // Ten days old like the log above, so only its extension keeps it from being deleted.
  const std::string buffer = plant("Documents/log/Quorvel.mmap3", 1000000, hours(24 * 10));
  const std::string crash =
      plant("Library/Application Support/Quorvel/Diagnostics/QuorvelCrashReport.crash", 10,
            hours(24 * 30));
  const std::string crashInLogs =
      plant("Documents/log/QuorvelCrashReport.crash", 10, hours(24 * 30));

  open();
  EXPECT_EQ(page_->title(), "数据与存储");
  // Only the two ".qlog" files count; the buffer file is just as large and would raise the sum to
  // 3000000.
  EXPECT_EQ(page_->logValueLabel()->text(), ProfileByteCountText(2000000) + " · 2 个");
  EXPECT_EQ(page_->clearableValueLabel()->text(), ProfileByteCountText(1000000));
  EXPECT_EQ(page_->mediaValueLabel()->text(), ProfileByteCountText(0));

  confirm("clearOldLogsButton");
  EXPECT_EQ(lastToast(), "已清理 1 个旧日志");
  EXPECT_FALSE(fs::exists(old));
  for (const std::string& kept : {recent, buffer, crash, crashInLogs}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_EQ(page_->logValueLabel()->text(), ProfileByteCountText(1000000) + " · 1 个");
  EXPECT_EQ(page_->clearableValueLabel()->text(), ProfileByteCountText(0));
  driver_.advance(3);

  // With the old log gone, a second run finds nothing and takes the other toast text.
  confirm("clearOldLogsButton");
  EXPECT_EQ(lastToast(), "没有需要清理的旧日志");
  driver_.advance(3);

  confirm("clearAllStorageButton");
  EXPECT_EQ(lastToast(), "可清理内容已处理，旧日志清理 0 个");
  for (const std::string& kept : {recent, buffer, crash, crashInLogs}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
}

TEST_F(StoragePageTest, TheMediaCleanupEmptiesTheCachesAndCancelKeepsThem) {
  const std::string folder = QuorvelRemoteMediaLoader::shared()->cacheDirectory();
  fs::create_directories(folder);
  std::ofstream(folder + "/clip.mp4", std::ios::binary) << std::string(5000, 'm');
  const std::string log = plant("Documents/log/old.qlog", 100, hours(24 * 10));
  open();
  EXPECT_EQ(page_->mediaValueLabel()->text(), ProfileByteCountText(5000));

  // Taps by hand because the confirm helper would answer with the destructive button.
  ASSERT_TRUE(driver_.tap("clearMediaCacheButton"));
  driver_.pump();
  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  driver_.advance(1);
  EXPECT_TRUE(fs::exists(folder + "/clip.mp4"));

  confirm("clearMediaCacheButton");
  EXPECT_EQ(lastToast(), "图片与媒体缓存已清理");
  EXPECT_FALSE(fs::exists(folder + "/clip.mp4"));
  // Old enough for the log cleanup, so its survival shows that the media cleanup leaves logs
  // alone.
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(page_->mediaValueLabel()->text(), ProfileByteCountText(0));
}

TEST(ProfileByteCountTextTest, WritesDecimalUnits) {
  EXPECT_EQ(ProfileByteCountText(0), "0 字节");
  EXPECT_EQ(ProfileByteCountText(1536), "1.5 KB");
  // Proves the divisor is 1000: with 1024 this would read 1.9 MB, while 1536 gives 1.5 KB either
  // way.
  EXPECT_EQ(ProfileByteCountText(2000000), "2.0 MB");
  EXPECT_EQ(ProfileByteCountText(25000000), "25 MB");
}

}  // namespace
