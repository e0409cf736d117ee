/*
 * Drives the store's media sends against a bridge that records its calls, then checks what the
 * store shows: the conversation's upload progress, the error text, isWorking, the completion's
 * results and the number of posts. A typical test starts a send, answers the recorded call with
 * succeed or fail, or reports through the progress callback the bridge saved, and calls run() so
 * that queued work takes effect. Time moves by advance(), which matters because progress reports
 * are spaced out. What is checked before run() and what after it is part of the behaviour under
 * test.
 */
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/sending_store_test.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

class AttachmentSendTest : public SendingStoreTest {
 protected:
  // An empty optional means the conversation has no entry at all, which differs from 0.0, an
  // upload that has an entry but no progress yet.
  std::optional<double> progress() { return store().mediaUploadProgress(chat_); }
  // A file that exists, for the sends that look for one.
  std::string file(const std::string& name) {
    const std::string path = dir_.path() + "/" + name;
    EXPECT_TRUE(qtest::WriteFileText(path, "bytes"));
    return path;
  }

  const QuorvelConversationItem chat_ = Chat(0, "peer");
  qtest::TempDir dir_{"store_attachments"};
};

TEST_F(AttachmentSendTest, NotConnectedAnswersAtOnceAndLeavesNoProgress) {
  store().connectionState.set("未连接");
  store().sendImageData("jpeg", chat_, record());
  // Checked before run(): without a connection the completion is called inside the send itself,
  // not from a queued step.
  EXPECT_EQ(results(), (std::vector<Result>{{-1, true}}));
  EXPECT_EQ(store().errorMessage.get(), "IM 服务尚未连接");
  EXPECT_TRUE(store().mediaUploadProgressByConversationId.get().empty());
  EXPECT_FALSE(store().isWorking.get());
  run();
  EXPECT_EQ(posts_, 0);
}

TEST_F(AttachmentSendTest, RefusedBeforeTheUploadWithTheSendsOwnText) {
  struct Case {
    const char* what;
    std::function<void()> send;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty file data", [&] { store().sendFileMessage("", "/tmp/a.txt", chat_, record()); },
       "文件发送失败（-1）"},
      {"video file gone",
       [&] { store().sendVideoMessage(dir_.path() + "/gone.mp4", chat_, record()); },
       "视频发送失败（-1）"},
      {"recording gone",
       [&] { store().sendVoiceMessage(dir_.path() + "/gone.m4a", 3, chat_, record()); },
       "语音发送失败（-1）"},
      {"empty sticker, no IM service",
       [&] {
         // The service stays null for the rest of the test, so a case added after this one would
         // run without it too.
         bridge().im = nullptr;
         store().sendStickerMessage("", chat_, record());
       },
       "贴纸发送失败（-1）"},
  };
  for (const Case& c : cases) {
    c.send();
    // The entry appears at 0.0 as soon as the send is called; the refusal, which removes it and
    // sets the text, arrives only with run().
    EXPECT_EQ(progress(), 0.0) << c.what;
    run();
    EXPECT_EQ(progress(), std::nullopt) << c.what;
    EXPECT_EQ(store().errorMessage.get(), c.text) << c.what;
    ASSERT_FALSE(results().empty());
    EXPECT_EQ(results().back(), (Result{-1, true})) << c.what;
    EXPECT_FALSE(store().isWorking.get()) << c.what;
  }
  EXPECT_EQ(bridge().log.count("sendFile") + bridge().log.count("sendVideo") +
                bridge().log.count("sendVoice") + bridge().log.count("sendEmojiSticker"),
            0u);
}

TEST_F(AttachmentSendTest, BridgeGetsTheFileNameAndAtLeastOneSecond) {
  // The bridge gets the last component of the path as the name, "/docs/report.pdf" becoming
  // "report.pdf", while a recording keeps its full path and a length of 0 is raised to 1.
  store().sendFileMessage("data", "/docs/report.pdf", chat_, record());
  const std::string recording = file("voice.m4a");
  store().sendVoiceMessage(recording, 0, chat_, record());
  RecordedCall* sent = bridge().log.last("sendFile");
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->arg<std::string>(0), "report.pdf");
  EXPECT_EQ(sent->arg<std::string>(1), "data");
  RecordedCall* voice = bridge().log.last("sendVoice");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->arg<std::string>(0), recording);
  EXPECT_EQ(voice->arg<int64_t>(1), 1);
}

TEST_F(AttachmentSendTest, SuccessRemovesTheEntryAndListsTheMessage) {
  store().sendImageData("jpeg", chat_, record());
  run();
  // Filled before the success is processed, because the store then takes the conversation's
  // messages from the bridge; set later, the list would lack this one.
  bridge().messagesByConversation["0:peer"] = {Message("message:9", 9, 100)};
  bridge().log.last("sendImageData")->succeed({});
  run();
  EXPECT_EQ(progress(), std::nullopt);
  EXPECT_EQ(store().messagesByConversation.get().at("0:peer").size(), 1u);
  EXPECT_EQ(results(), (std::vector<Result>{{0, false}}));
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  EXPECT_FALSE(store().isWorking.get());
}

TEST_F(AttachmentSendTest, ProgressIsLimitedToZeroThroughOne) {
  // Values outside the range are clamped, not refused: 1.7 is stored as 1.0 and -0.2 as 0.0. Only
  // clearing removes the entry.
  store().setMediaUploadProgress(chat_, 1.7);
  EXPECT_EQ(progress(), 1.0);
  store().setMediaUploadProgress(chat_, -0.2);
  EXPECT_EQ(progress(), 0.0);
  store().clearMediaUploadProgress(chat_);
  EXPECT_EQ(progress(), std::nullopt);
}

TEST_F(AttachmentSendTest, TwoUploadsToOneConversationShareOneEntryUntilTheLastEnds) {
  store().sendImageData("one", chat_, record());
  run();
  RecordedCall* first = bridge().log.last("sendImageData");
  // Copied now, because the second send overwrites lastProgress. The pointer in first is also used
  // after that send, so the log has to keep earlier calls in place.
  QuorvelIMUploadProgress firstProgress = bridge().lastProgress;
  store().sendImageData("two", chat_, record());
  run();
  RecordedCall* second = bridge().log.last("sendImageData");
  QuorvelIMUploadProgress secondProgress = bridge().lastProgress;

  firstProgress(0.5);
  run();
  EXPECT_EQ(progress(), 0.5);
  first->succeed({});
  run();
  EXPECT_TRUE(store().isWorking.get()) << "the second upload still runs";
  EXPECT_TRUE(progress().has_value());
  // Steps past the 100 ms spacing that began with the 0.5 report; without it 0.25 could still be
  // held back when it is checked.
  advance(milliseconds(100));
  secondProgress(0.25);
  run();
  EXPECT_EQ(progress(), 0.25);
  second->fail(12);
  run();
  EXPECT_EQ(progress(), std::nullopt);
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().errorMessage.get(), "图片发送失败（12）");
}

// The bridge reports progress from the thread that uploads; the store takes
// it only on the main queue, for new uploads and for retries alike.
TEST_F(AttachmentSendTest, ProgressFromTheUploadingThreadIsTakenOnTheMainQueue) {
  struct Case {
    const char* what;
    const char* call;  // the bridge's send
    std::function<void()> start;
  } cases[] = {
      {"send", "sendImageData", [this] { store().sendImageData("jpeg", chat_, record()); }},
      {"retry", "sendImageFile",
       [this] {
         // An image message whose file exists is retried through sendImageFile, not sendImageData,
         // so this case covers a separate place where the progress callback is handed over.
         QuorvelDisplayMessage failed = Message("message:7", 7, 100, true, 2);
         failed.contentKind = QuorvelMessageContentKind::Case::image;
         failed.mediaFilePath = file("photo.jpg");
         store().retryFailedMessage(failed, chat_, record());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    run();
    QuorvelIMUploadProgress report = bridge().lastProgress;
    ASSERT_TRUE(report);
    // Taken after the start has settled, so that the only post counted below is the one for the
    // report.
    const int before = posts_;
    std::thread uploader([report] { report(0.5); });
    // Joining first means the report has fully returned before the checks, so an unchanged value
    // shows that it was queued and not merely late.
    uploader.join();
    EXPECT_EQ(progress(), 0.0) << "nothing changed off the main queue";
    EXPECT_EQ(posts_, before);
    run();
    EXPECT_EQ(progress(), 0.5);
    EXPECT_EQ(posts_, before + 1);
    bridge().log.last(c.call)->succeed({});
    run();
    advance(milliseconds(200));
  }
}

TEST_F(AttachmentSendTest, ProgressReachesTheScreensAtMostTenTimesASecond) {
  store().sendImageData("jpeg", chat_, record());
  run();
  QuorvelIMUploadProgress report = bridge().lastProgress;
  const int before = posts_;
  // A report every 10 ms for a second.
  for (int i = 1; i <= 100; ++i) {
    report(i / 100.0);
    run();
    advance(milliseconds(10));
  }
  advance(milliseconds(100));
  // One post per 100 ms over 1000 ms gives about ten; the bounds leave room for one at either
  // edge. The extra 100 ms above lets the last held report, 1.0, through.
  EXPECT_LE(posts_ - before, 11);
  EXPECT_GE(posts_ - before, 9);
  EXPECT_EQ(progress(), 1.0) << "the last report is not lost";

  // A report held back when the upload ends is dropped with it.
  report(0.3);
  run();
  report(0.4);
  run();
  bridge().log.last("sendImageData")->succeed({});
  run();
  // No time passed between 0.3 and 0.4, so 0.4 was still held when the upload ended. 200 ms is
  // long enough for it to bring the entry back if it had not been dropped.
  advance(milliseconds(200));
  EXPECT_EQ(progress(), std::nullopt);
}

TEST_F(AttachmentSendTest, StoreGoneDuringTheUploadDropsReportsAndResult) {
  store().sendVideoMessage(file("clip.mp4"), chat_, record());
  run();
  RecordedCall* call = bridge().log.last("sendVideo");
  ASSERT_NE(call, nullptr);
  QuorvelIMUploadProgress report = bridge().lastProgress;
  const int before = posts_;
  // The recorded call and the report callback outlive the store here. Both must hold it weakly, or
  // this reset would not end it and the late answers would still reach the completion.
  store_.reset();
  report(0.5);
  call->succeed({});
  run();
  EXPECT_TRUE(results().empty());
  EXPECT_EQ(posts_, before);
}

}  // namespace
