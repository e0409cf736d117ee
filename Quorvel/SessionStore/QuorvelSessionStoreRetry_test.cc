/*
 * Checks which failed messages can be retried, what is sent again, and which record remains
 * afterwards. Each RetryTest case builds a failed record, starts the retry, and answers the
 * recorded send of the IM service or the bridge by hand. After run() it reads the conversation's
 * list, the failed records, the upload progress and the error text. The closing tests call the
 * static duration and file name rules directly, without a store.
 */
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/sending_store_test.h"
#include "tests/support/temp_dir.h"

namespace {

using Kind = QuorvelMessageContentKind::Case;

// Works on one private conversation, chat_, whose lists are found under key_; the two have to name
// the same conversation.
class RetryTest : public SendingStoreTest {
 protected:
  // Creates a real file, because media retries are refused when the path does not exist. Its
  // content plays no part, so the voice, file and sticker tests use it too.
  RetryTest() { EXPECT_TRUE(qtest::WriteFileText(photo_, "jpeg")); }

  // An outgoing record with status 2, the one status that can be retried. Tests add the content
  // their kind needs.
  static QuorvelDisplayMessage Failed(Kind kind, int64_t messageId = 7) {
    QuorvelDisplayMessage record =
        Message("message:" + std::to_string(messageId), messageId, 100, true, 2);
    record.contentKind = kind;
    return record;
  }
  // The conversation lists |record| as failed, as the merge left it.
  void listFailed(const QuorvelDisplayMessage& record) {
    // Fills both the visible list and the map of failed records, since an accepted retry has to
    // clear the old record from each.
    store().messagesByConversation.mutate([&](auto& lists) { lists[key_] = {record}; });
    store().failedMessagesByConversation.mutate([&](auto& failed) {
      failed[key_] = {{record.id, record}};
    });
  }
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    // at() throws when the conversation has no list, so a list dropped altogether fails the test
    // instead of reading as empty.
    for (const QuorvelDisplayMessage& m : store().messagesByConversation.get().at(key_)) {
      ids.push_back(m.id);
    }
    return ids;
  }
  std::optional<double> progress() { return store().mediaUploadProgress(chat_); }
  size_t failedCount() { return store().failedMessagesByConversation.get().at(key_).size(); }

  const QuorvelConversationItem chat_ = Chat(0, "peer");
  const std::string key_ = "0:peer";
  qtest::TempDir dir_{"store_retry"};
  // Declared after dir_ because members are initialized in that order and the path is built from
  // the directory.
  const std::string photo_ = dir_.path() + "/photo.jpg";
};

// Each row changes one thing about a record that could otherwise be sent, so a wrong answer points
// to a single rule. The multi-image row uses the existing photo, which shows that it is the kind
// that is refused and not the file.
TEST_F(RetryTest, WhatCanBeRetried) {
  struct Case {
    const char* what;
    QuorvelDisplayMessage record;
    bool retryable;
  };
  // Takes the record by value, so changing a copy of text leaves text itself fit for the rows and
  // the check that follow.
  auto with = [](QuorvelDisplayMessage m, auto change) {
    change(m);
    return m;
  };
  const QuorvelDisplayMessage text = with(Failed(Kind::text), [](auto& m) { m.text = " hi "; });
  auto link = [&](const char* url) {
    return with(Failed(Kind::link), [url](auto& m) { m.linkURL = url; });
  };
  auto media = [&](Kind kind, std::string path) {
    return with(Failed(kind), [path](auto& m) { m.mediaFilePath = path; });
  };
  const std::vector<Case> cases = {
      {"text", text, true},
      {"blank text", with(Failed(Kind::text), [](auto& m) { m.text = " \n "; }), false},
      {"quote", with(Failed(Kind::quote), [](auto& m) { m.text = "re"; }), true},
      {"incoming", with(text, [](auto& m) { m.isOutgoing = false; }), false},
      {"sent", with(text, [](auto& m) { m.status = 1; }), false},
      {"link in capitals", link("HTTPS://example.test/a"), true},
      {"ftp link", link("ftp://example.test/a"), false},
      {"link without host", link("http:///a"), false},
      {"image", media(Kind::image, photo_), true},
      {"sticker", media(Kind::sticker, photo_), true},
      {"image file gone", media(Kind::image, dir_.path() + "/gone.jpg"), false},
      {"several images", media(Kind::multiImage, photo_), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store().canRetryFailedMessage(c.record), c.retryable) << c.what;
  }
  // The same text was retryable a moment ago; only the connection has changed.
  store().connectionState.set("正在连接");
  EXPECT_FALSE(store().canRetryFailedMessage(text));
}

TEST_F(RetryTest, RefusedRetryOnlyAnswers) {
  QuorvelDisplayMessage blank = Failed(Kind::text);
  blank.text = "  ";
  store().retryFailedMessage(blank, chat_, record());
  // Read before run(): the refusal is answered inside the call, not through the queue.
  ASSERT_EQ(results().size(), 1u);
  EXPECT_TRUE(results().at(0).second);
  run();
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().errorMessage.get(), std::nullopt);
  // Neither an error text nor a post: to the rest of the app nothing has happened.
  EXPECT_EQ(posts_, 0);
}

TEST_F(RetryTest, TextIsSentAgainAsStoredWithItsQuoteAndNoMentions) {
  QuorvelDisplayMessage failed = Failed(Kind::quote);
  failed.text = "  see this ";
  // The record has mentions so that the empty list below shows they were dropped, not that there
  // were none.
  failed.mentionType = 1;
  failed.mentionedUserIds = {"u2"};
  failed.quote = QuorvelQuotePreview{};
  failed.quote->messageUid = 55;
  failed.quote->senderUserId = "u5";
  failed.quote->senderDisplayName = "Five";
  failed.quote->messageDigest = "hello";
  store().retryFailedMessage(failed, chat_, record());
  // Checked before run(), since the work count goes up inside the call.
  EXPECT_TRUE(store().isWorking.get());
  EXPECT_EQ(progress(), std::nullopt) << "no upload";
  auto content = sent<QuorvelTextMessageContent>();
  ASSERT_NE(content, nullptr);
  // The surrounding spaces survive. A new message from the draft is trimmed; a retry repeats what
  // was stored.
  EXPECT_EQ(content->text, "  see this ");
  EXPECT_EQ(content->mentionType, QuorvelMentionType::none);
  EXPECT_TRUE(content->mentionedUserIds.empty());
  ASSERT_NE(content->quoteInfo, nullptr);
  EXPECT_EQ(content->quoteInfo->messageUid, 55);
  EXPECT_EQ(content->quoteInfo->userId, "u5");
  EXPECT_EQ(content->quoteInfo->userDisplayName, "Five");
  EXPECT_EQ(content->quoteInfo->messageDigest, "hello");
}

TEST_F(RetryTest, LinkIsSentFromTheRecordWithoutAPageRequest) {
  QuorvelDisplayMessage failed = Failed(Kind::link);
  failed.linkURL = "https://example.test/a";
  failed.contentTitle = "A";
  failed.contentSubtitle = "about A";
  failed.previewThumbnailURL = "https://example.test/a.png";
  store().retryFailedMessage(failed, chat_, record());
  auto content = sent<QuorvelLinkMessageContent>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->title, "A");
  EXPECT_EQ(content->contentDigest, "about A");
  EXPECT_EQ(content->url, "https://example.test/a");
  EXPECT_EQ(content->thumbnailURL, "https://example.test/a.png");
  // Fails the send to see both outlets of the code: the report to the bridge under the link's own
  // key, and the retry error text with 9 in it.
  im().log.last("send")->fail(9);
  run();
  RecordedCall* report = bridge().log.last("reportNetworkFailure");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->arg<std::string>(0), "link_send");
  EXPECT_EQ(store().errorMessage.get(), "消息重试失败（9）");
}

// Runs the same retry twice, once answered with success and once with error 5. In both the IM
// service has stored message 8, so old row 7 must go and one record remains.
TEST_F(RetryTest, AcceptedRetryLeavesOneRecordWhateverItsOutcome) {
  struct Case {
    const char* what;
    std::optional<int64_t> failure;
    int64_t newStatus;
  };
  const std::vector<Case> cases = {{"sent", std::nullopt, 1}, {"failed again", 5, 2}};
  for (const Case& c : cases) {
    QuorvelDisplayMessage old = Failed(Kind::text, 7);
    old.text = "hi";
    listFailed(old);
    // Gives the IM service a row 7, so that its deletion can be seen.
    im().messages[7] = std::make_shared<QuorvelMessage>();
    // Both cases use the same store, so results and error text of the first must not leak into the
    // second.
    results_->clear();
    store().errorMessage.set(std::nullopt);

    store().retryFailedMessage(old, chat_, record());
    // The IM service stored the new attempt as message 8.
    bridge().messagesByConversation[key_] = {Message("message:8", 8, 200, true, c.newStatus)};
    if (c.failure) {
      im().log.last("send")->fail(*c.failure);
    } else {
      // The pair is the message uid and the timestamp that sendContent's success callback
      // receives; the completion reports 0 whatever they are.
      im().log.last("send")->succeed(std::make_pair<int64_t, int64_t>(88, 200));
    }
    run();
    EXPECT_EQ(im().messages.count(7), 0u) << c.what << ": row 7 deleted";
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"message:8"})) << c.what;
    // After the second failure the one failed record is message 8; row 7 is gone from this map
    // too.
    EXPECT_EQ(failedCount(), c.failure ? 1u : 0u) << c.what;
    EXPECT_FALSE(store().isWorking.get()) << c.what;
    if (c.failure) {
      EXPECT_EQ(store().errorMessage.get(), "消息重试失败（5）");
      EXPECT_EQ(results(), (std::vector<Result>{{5, true}}));
    } else {
      EXPECT_EQ(store().errorMessage.get(), std::nullopt);
      EXPECT_EQ(results(), (std::vector<Result>{{0, false}}));
    }
  }
}

TEST_F(RetryTest, RetryThatNeverReachedTheIMServiceKeepsTheOldRecord) {
  QuorvelDisplayMessage old = Failed(Kind::image, 7);
  old.mediaFilePath = photo_;
  listFailed(old);
  store().retryFailedMessage(old, chat_, record());
  // The upload shows as begun at zero as soon as the call returns, before any progress was
  // reported.
  EXPECT_EQ(progress(), 0.0);
  run();
  RecordedCall* send = bridge().log.last("sendImageFile");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->arg<std::string>(0), photo_);
  // The bridge could not read the file.
  send->fail(-1);
  run();
  // A bridge failure of -1 means nothing was sent, so row 7 must survive in the IM service and in
  // both lists, while the upload still ends.
  EXPECT_EQ(im().log.count("deleteMessage"), 0u);
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"message:7"}));
  EXPECT_EQ(failedCount(), 1u);
  EXPECT_EQ(progress(), std::nullopt);
  EXPECT_EQ(store().errorMessage.get(), "消息重试失败（-1）");
}

// The IM service refused the new text before storing it (-1 like any other
// code): nothing holds the words but the old row, so it stays.
TEST_F(RetryTest, TextRetryTheIMServiceDidNotStoreKeepsTheOldRecord) {
  // For text the code does not decide, unlike media, where a code other than -1 counts as
  // accepted. Both codes must keep the row because nothing was stored.
  for (int64_t code : {int64_t{-1}, int64_t{-100001}}) {
    SCOPED_TRACE(code);
    QuorvelDisplayMessage old = Failed(Kind::text, 7);
    old.text = "only copy";
    listFailed(old);
    im().messages[7] = std::make_shared<QuorvelMessage>();
    // A stored id of 0 makes sendContent return 0, which the retry reads as not stored.
    im().storedMessageId = 0;
    // The reload after the failure reads from the bridge, so the old message has to be there for
    // the list to show it.
    bridge().messagesByConversation[key_] = {old};
    results_->clear();

    store().retryFailedMessage(old, chat_, record());
    im().log.last("send")->fail(code);
    run();
    EXPECT_EQ(im().messages.count(7), 1u) << "row 7 kept";
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"message:7"}));
    EXPECT_EQ(failedCount(), 1u);
    EXPECT_EQ(results(), (std::vector<Result>{{code, true}}));
  }
}

TEST_F(RetryTest, MediaRetriesGoToTheirBridgeSends) {
  QuorvelDisplayMessage voice = Failed(Kind::audio);
  voice.mediaFilePath = photo_;
  // The voice length exists only as display text here; the send must receive the number 12 taken
  // from it.
  voice.contentSubtitle = "12 秒";
  store().retryFailedMessage(voice, chat_, record());
  QuorvelDisplayMessage file = Failed(Kind::file);
  file.mediaFilePath = photo_;
  // A blank title makes the name fall back to that of the file, "photo.jpg".
  file.contentTitle = "  ";
  store().retryFailedMessage(file, chat_, record());
  QuorvelDisplayMessage sticker = Failed(Kind::sticker);
  sticker.mediaFilePath = photo_;
  store().retryFailedMessage(sticker, chat_, record());
  run();
  ASSERT_NE(bridge().log.last("sendVoice"), nullptr);
  EXPECT_EQ(bridge().log.last("sendVoice")->arg<int64_t>(1), 12);
  ASSERT_NE(bridge().log.last("sendFileAtURL"), nullptr);
  EXPECT_EQ(bridge().log.last("sendFileAtURL")->arg<std::string>(1), "photo.jpg");
  ASSERT_NE(bridge().log.last("sendStickerContent"), nullptr);
  auto target =
      bridge().log.last("sendStickerContent")->arg<std::shared_ptr<QuorvelConversation>>(1);
  EXPECT_EQ(target->targetId, "peer");
}

// The number has to stand alone before a space: "12秒" without one is not a number and gives 1,
// while "12 秒" gives 12. Leading spaces and a plus sign are accepted.
TEST(RetryRules, VoiceDurationIsTheLeadingWholeNumberAtLeastOne) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"12 秒", 12}, {"秒", 1}, {"0 s", 1}, {"", 1}, {"  7 s", 7}, {"12秒", 1}, {"+3 s", 3}};
  for (const auto& [subtitle, seconds] : cases) {
    EXPECT_EQ(QuorvelSessionStore::retryVoiceDuration(subtitle), seconds) << subtitle;
  }
}

TEST(RetryRules, FileNameIsTheTitleUnlessBlank) {
  // The title wins with its leading space intact; only a blank one is replaced by the name from
  // the path.
  EXPECT_EQ(QuorvelSessionStore::retryFileName(" report.pdf", "/f/x.bin"), " report.pdf");
  EXPECT_EQ(QuorvelSessionStore::retryFileName(" \n", "/f/x.bin"), "x.bin");
}

}  // namespace
