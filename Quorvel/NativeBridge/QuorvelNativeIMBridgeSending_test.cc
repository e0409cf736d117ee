/*
 * Drives the bridge's sends against a fake core and checks what reached it, how the completion
 * ended and what was reported as a failure. A test calls a send, drains the queues with Run or
 * Outcomes, reads the recorded content by its index and may then answer that index with Succeed,
 * Fail or Progress. Indexes keep counting through a test, while the expectations rely on Outcomes
 * handing back only what came since it was last asked. The last test uses real worker threads
 * instead, to check where completions run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeOperations_test.h"
#include "core/proto/src/db/message_db.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/testing/test_video.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
namespace uikit = platform::uikit;
using Bridge = QuorvelNativeIMBridge;
using Capture = FakeFailureCapture::Capture;
using Strings = std::vector<std::string>;

// A small opaque picture.
std::shared_ptr<uikit::UIImage> SendingPicture(int w = 8, int h = 6) {
  // The default 8 by 6 is a 4:3 shape, which the size check on the stored JPEG depends on.
  auto bitmap = std::make_shared<uikit::CGImage>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->pixel(x, y)[0] = 200, bitmap->pixel(x, y)[3] = 255;
  return uikit::UIImage::imageWithCGImage(bitmap);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that does not exist yields an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting is what makes comparing with a fixed list possible.
  std::sort(names.begin(), names.end());
  return names;
}

class NativeIMBridgeSendingTest : public qtest::NativeIMBridgeOperationsTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = home_.path() + "/" + name;
    EXPECT_TRUE(qtest::WriteFileText(path, bytes));
    return path;
  }
  std::string PictureFile() {
    return Write("picture.png", *uikit::UIImagePNGRepresentation(*SendingPicture()));
  }
  // The default test clip; the video test expects its frames to be 64 by 48.
  std::string VideoFile() {
    const std::string path = home_.path() + "/clip.mp4";
    EXPECT_TRUE(platform::media::testing::WriteTestVideo(path, {}));
    return path;
  }
  // Milliseconds since 1970 on the test's clock.
  int64_t NowMs() const {
    // The same reckoning as in sendFile, on the clock that the test moves by hand, so stored names
    // can be predicted exactly as long as the clock is not advanced in between.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               clock_.WallNow().time_since_epoch())
        .count();
  }
};

TEST_F(NativeIMBridgeSendingTest, ConversationTakesTypesZeroToThreeAndLineZero) {
  // The pairs are input and expected type: 3 is the last one accepted, while 4 and -1 lie just
  // outside on either side and fall back to 0.
  for (auto [type, expected] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 0}, {-1, 0}}) {
    auto conversation = Bridge::makeConversation(Item(type, "g1"));
    EXPECT_EQ(conversation->conversationType, expected) << type;
    EXPECT_EQ(conversation->targetId, "g1");
    EXPECT_EQ(conversation->line, 0);
  }
}

TEST_F(NativeIMBridgeSendingTest, TextSendsMentionsOnlyForMentionTypeOneAndItsQuote) {
  const Strings ids = {"bob", "carol", "dave"};
  // The ids are passed along with type 2 on purpose, to show that the bridge drops them.
  bridge_->sendText(Item(1, "g1"), "hi all", 2, ids, std::nullopt, Done());
  QuorvelQuotePreview quote;
  quote.messageUid = 77;
  quote.senderUserId = "bob";
  quote.senderDisplayName = "Bob";
  quote.messageDigest = "earlier";
  bridge_->sendText(Item(1, "g1"), "hi you", 1, ids, quote, Done());
  Run();
  ASSERT_EQ(SendCount(), 2u);

  auto everyone = SentContent<QuorvelTextMessageContent>(0);
  ASSERT_NE(everyone, nullptr);
  EXPECT_EQ(everyone->text, "hi all");
  EXPECT_EQ(everyone->mentionType, QuorvelMentionType::all);
  EXPECT_TRUE(everyone->mentionedUserIds.empty());
  EXPECT_EQ(everyone->quoteInfo, nullptr);

  auto some = SentContent<QuorvelTextMessageContent>(1);
  ASSERT_NE(some, nullptr);
  EXPECT_EQ(some->mentionedUserIds, ids);
  ASSERT_NE(some->quoteInfo, nullptr);
  EXPECT_EQ(some->quoteInfo->messageUid, 77);
  EXPECT_EQ(some->quoteInfo->userId, "bob");
  EXPECT_EQ(some->quoteInfo->userDisplayName, "Bob");
  EXPECT_EQ(some->quoteInfo->messageDigest, "earlier");
  EXPECT_EQ(Record(1).conversationType, 1);
  EXPECT_EQ(Record(1).target, "g1");

  // The server's uid and time are not passed on: success is just success.
  Succeed(0);
  // The core's code has to come through unchanged, in the outcome as well as in the captured text,
  // and the successful send must leave no capture.
  Fail(1, -100001);
  EXPECT_EQ(Outcomes(), (Strings{"ok", "error -100001"}));
  EXPECT_EQ(capture_->captures,
            (std::vector<Capture>{{"message_send", kTargetURL, "Core send error=-100001"}}));
}

TEST_F(NativeIMBridgeSendingTest, StructuredContentsCarryTheirValues) {
  bridge_->sendLink(Item(0, "bob"), {"Title", "Summary", "https://example.test/a", std::nullopt},
                    Done());
  auto poll = QuorvelPoll::init("p1", "Lunch?", {"Noodles", "Rice"}, true);
  ASSERT_TRUE(poll);
  bridge_->sendPoll(Item(1, "g1"), *poll, Done());
  // Out of order and with a repeat, so that both the sorting and the removal show: {0, 2} is
  // expected below.
  bridge_->sendPollVote(Item(1, "g1"), "p1", {2, 0, 2}, Done());
  QuorvelSchedule schedule{"s1", "Review", 1700000000000, 1700003600000, "Room 2", ""};
  bridge_->sendSchedule(Item(1, "g1"), schedule, Done());
  bridge_->sendLocation(Item(0, "bob"), "Harbour", SendingPicture(360, 240), 31.2, 121.5, Done());
  Run();
  ASSERT_EQ(SendCount(), 5u);

  auto link = SentContent<QuorvelLinkMessageContent>(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->title, "Title");
  EXPECT_EQ(link->contentDigest, "Summary");
  EXPECT_EQ(link->url, "https://example.test/a");
  EXPECT_FALSE(link->thumbnailURL.has_value());

  auto sentPoll = SentContent<QuorvelPollMessageContent>(1);
  ASSERT_NE(sentPoll, nullptr);
  EXPECT_EQ(sentPoll->pollId, "p1");
  EXPECT_EQ(sentPoll->options, (Strings{"Noodles", "Rice"}));
  EXPECT_TRUE(sentPoll->allowsMultipleSelection);

  auto vote = SentContent<QuorvelPollVoteMessageContent>(2);
  ASSERT_NE(vote, nullptr);
  EXPECT_EQ(vote->pollId, "p1");
  EXPECT_EQ(vote->selectedOptionIndexes, (std::vector<int64_t>{0, 2}));

  auto sentSchedule = SentContent<QuorvelScheduleMessageContent>(3);
  ASSERT_NE(sentSchedule, nullptr);
  EXPECT_EQ(sentSchedule->schedule, schedule);

  auto place = SentContent<QuorvelLocationMessageContent>(4);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->title, "Harbour");
  ASSERT_TRUE(place->coordinate);
  EXPECT_DOUBLE_EQ(place->coordinate->latitude, 31.2);
  EXPECT_DOUBLE_EQ(place->coordinate->longitude, 121.5);

  // An empty poll id is refused before anything is sent.
  bridge_->sendPollVote(Item(1, "g1"), "", {1}, Done());
  // Only the refusal is listed, since the five sends before it were never answered.
  EXPECT_EQ(Outcomes(), (Strings{"error -1"}));
  EXPECT_EQ(SendCount(), 5u);
}

TEST_F(NativeIMBridgeSendingTest, AContactCardNamesTheUserByLoginNameWhenKnown) {
  // The user source must be in place before the first card is sent, because the bridge looks the
  // user up during the call.
  UseUserSource();
  auto carol = std::make_shared<QuorvelUserInfo>();
  carol->userId = "carol";
  carol->username = "carol.w";
  carol->avatar = "https://cdn.example.test/carol.png";
  users_->users["carol"] = carol;
  auto erin = std::make_shared<QuorvelUserInfo>();
  erin->userId = "erin";  // known, without a login name or avatar
  users_->users["erin"] = erin;
  struct Case {
    std::string userId;
    std::optional<std::string> sender;
    std::string name;
    std::optional<std::string> avatar;
  };
  // One row for each way the name can be chosen: a stored login name, a user that is not stored,
  // and a stored one without a login name.
  const std::vector<Case> cases = {
      {"carol", "alice", "carol.w", "https://cdn.example.test/carol.png"},
      {"dave", std::nullopt, "dave", std::nullopt},
      {"erin", "alice", "erin", std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.userId);
    QuorvelContactItem contact;
    contact.userId = c.userId;
    contact.displayName = "Shown " + c.userId;
    // A decoy: it differs from the stored avatar, so the avatar check fails if the card takes its
    // picture from the contact.
    contact.avatarURL = "https://cdn.example.test/listed.png";
    bridge_->sendContactCard(Item(0, "bob"), contact, c.sender, Done());
    Run();
    ASSERT_EQ(SendCount(), i + 1);
    auto card = SentContent<QuorvelCardMessageContent>(i);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardType, 0);
    EXPECT_EQ(card->targetId, c.userId);
    EXPECT_EQ(card->name, c.name);
    EXPECT_EQ(card->displayName, "Shown " + c.userId);
    EXPECT_EQ(card->avatar, c.avatar);
    EXPECT_EQ(card->senderUserId, c.sender);
  }
  // Read from what is stored, without asking the server.
  EXPECT_EQ(users_->reads, (Strings{"carol", "dave", "erin"}));
}

TEST_F(NativeIMBridgeSendingTest, ForwardingLoadsByLocalIdThenByUidAndNeedsOne) {
  core::stn::TMessage row;
  row.conversationType = 0;
  row.target = "bob";
  row.from = "bob";
  row.direction = 1;
  row.status = 6;
  row.messageUid = 5005;
  row.timestamp = 1700000000000;
  row.content.type = 1;
  row.content.searchableContent = "forward me";
  // The row gets its local id here, while its uid of 5005 was set by hand; one row therefore
  // serves both ways of looking it up.
  const int64_t id = core::stn::MessageDB::Instance()->InsertMessage(row);
  ASSERT_GT(id, 0);

  // One message carries only the local id and the other only the uid, so between them both lookups
  // run.
  QuorvelDisplayMessage byId;
  byId.messageId = id;
  QuorvelDisplayMessage byUid;
  byUid.messageUid = 5005;
  bridge_->forwardMessagesAsComposite(byId, Item(1, "g2"), Done());
  bridge_->forwardMessagesAsComposite(byUid, Item(1, "g3"), Done());
  Run();
  ASSERT_EQ(SendCount(), 2u);
  for (size_t i : {0u, 1u}) {
    auto composite = SentContent<QuorvelCompositeMessageContent>(i);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->title, "转发消息");
    ASSERT_EQ(composite->messages.size(), 1u);
    // The row went in as type 1 with searchable text and must come back as a text content, which
    // shows that the composite holds the decoded message and not just its id.
    auto text =
        std::dynamic_pointer_cast<QuorvelTextMessageContent>(composite->messages[0]->content);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "forward me");
  }
  EXPECT_EQ(Record(1).target, "g3");

  // Neither id, or one that is not stored: refused without a send.
  QuorvelDisplayMessage neither;
  QuorvelDisplayMessage missing;
  // A positive local id that is not stored takes the first branch and finds nothing, which is a
  // different refusal from the one for having neither id.
  missing.messageId = id + 100;
  bridge_->forwardMessagesAsComposite(neither, Item(1, "g2"), Done());
  bridge_->forwardMessagesAsComposite(missing, Item(1, "g2"), Done());
  EXPECT_EQ(Outcomes(), (Strings{"error -1", "error -1"}));
  EXPECT_EQ(SendCount(), 2u);
}

TEST_F(NativeIMBridgeSendingTest, TypingSendsTextTypingAndAsksForNothing) {
  bridge_->sendTyping(Item(0, "bob"));
  Run();
  ASSERT_EQ(SendCount(), 1u);
  auto typing = SentContent<QuorvelTypingMessageContent>(0);
  ASSERT_NE(typing, nullptr);
  EXPECT_EQ(typing->typingType, QuorvelTypingType::text);
  // The failure is delivered on purpose: it must vanish without a log line or a capture, unlike
  // that of a failed text.
  Fail(0, -100001);
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeSendingTest, ProgressIsAFractionOfAKnownTotal) {
  bridge_->sendImage(Item(0, "bob"), SendingPicture(), Fractions(), Done());
  Run();
  ASSERT_EQ(SendCount(), 1u);
  Progress(0, 10, 0);     // no total yet: dropped
  Progress(0, 50, 100);   // half
  Progress(0, 150, 100);  // past the total: all
  Progress(0, -5, 100);   // below nothing: none
  // Four reports give three values, because the one with a total of 0 is dropped: 50 / 100 is 0.5,
  // 150 / 100 is cut to 1 and -5 / 100 is raised to 0.
  EXPECT_EQ(fractions_, (std::vector<double>{0.5, 1.0, 0.0}));
  Succeed(0);
  EXPECT_EQ(Outcomes(), (Strings{"ok"}));
}

// Every send fails under its own key, and the picture sends share a message.
TEST_F(NativeIMBridgeSendingTest, EachSendReportsItsFailureUnderItsOwnKey) {
  UseUserSource();  // the contact card reads its user
  const std::string picture = PictureFile();
  const std::string video = VideoFile();
  const std::string voice = Write("voice.amr", "#!AMR\n....");
  const std::string sticker =
      Write("sticker.png", *uikit::UIImagePNGRepresentation(*SendingPicture()));
  const std::string document = Write("report.pdf", "%PDF-1.4");
  auto poll = *QuorvelPoll::init("p1", "Q", {"a", "b"}, false);
  QuorvelDisplayMessage stored;
  {
    core::stn::TMessage row;
    row.target = "bob";
    row.content.type = 1;
    row.content.searchableContent = "x";
    stored.messageId = core::stn::MessageDB::Instance()->InsertMessage(row);
  }
  QuorvelContactItem contact;
  contact.userId = "carol";
  // Key and prefix are what the capture must show. The bridge is a parameter so that the same
  // table can be run a second time against a bridge without a service.
  struct Case {
    std::string key;
    std::string prefix;
    std::function<void(Bridge&, Bridge::Completion)> send;
  };
  const auto item = Item(0, "bob");
  // The lambdas hold references to the locals above, which must outlive the table. Some keys
  // appear twice because those sends end in another one: sendImageFile in sendImageData,
  // sendEmojiSticker in sendStickerFile and sendFileAtURL in sendFile.
  const std::vector<Case> cases = {
      {"message_send", "Core send error=",
       [&](Bridge& b, auto done) { b.sendText(item, "t", 0, {}, std::nullopt, done); }},
      {"link_send", "Core link send error=",
       [&](Bridge& b, auto done) {
         b.sendLink(item, {"t", "s", "u", std::nullopt}, done);
       }},
      {"poll_send",
       "Core poll send error=", [&](Bridge& b, auto done) { b.sendPoll(item, poll, done); }},
      {"poll_vote_send", "Core poll vote send error=",
       [&](Bridge& b, auto done) { b.sendPollVote(item, "p1", {0}, done); }},
      {"schedule_send", "Core schedule send error=",
       [&](Bridge& b, auto done) {
         b.sendSchedule(item, {"s", "t", 1, {}, "", ""}, done);
       }},
      {"message_forward", "Core forward error=",
       [&](Bridge& b, auto done) { b.forwardMessagesAsComposite(stored, item, done); }},
      {"contact_send", "Core contact send error=",
       [&](Bridge& b, auto done) { b.sendContactCard(item, contact, "alice", done); }},
      {"location_send", "Core location send error=",
       [&](Bridge& b, auto done) { b.sendLocation(item, "here", nullptr, 1, 2, done); }},
      {"image_send", "Core image send error=",
       [&](Bridge& b, auto done) { b.sendImage(item, SendingPicture(), nullptr, done); }},
      {"image_data_send", "Core image send error=",
       [&](Bridge& b, auto done) {
         b.sendImageData(item, *uikit::UIImagePNGRepresentation(*SendingPicture()), nullptr, done);
       }},
      {"image_data_send", "Core image send error=",
       [&](Bridge& b, auto done) { b.sendImageFile(item, picture, nullptr, done); }},
      {"sticker_send", "Core sticker send error=",
       [&](Bridge& b, auto done) { b.sendStickerFile(item, sticker, nullptr, done); }},
      {"sticker_send", "Core sticker send error=",
       [&](Bridge& b, auto done) { b.sendEmojiSticker(item, "\xF0\x9F\x98\x80", nullptr, done); }},
      {"video_send", "Core video send error=",
       [&](Bridge& b, auto done) { b.sendVideo(item, video, nullptr, done); }},
      {"audio_send", "Core audio send error=",
       [&](Bridge& b, auto done) { b.sendVoice(item, voice, 3, nullptr, done); }},
      {"file_send", "Core file send error=",
       [&](Bridge& b, auto done) { b.sendFile(item, "a.pdf", "%PDF", nullptr, done); }},
      {"file_send", "Core file send error=",
       [&](Bridge& b, auto done) { b.sendFileAtURL(item, document, "report.pdf", nullptr, done); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared each round, so that a capture or line left from the previous case cannot satisfy
    // this one.
    capture_->captures.clear();
    lines_.clear();
    // The count before a send is also the index the send will get, so Fail below is aimed at it.
    const size_t before = SendCount();
    c.send(*bridge_, Done());
    Run();
    ASSERT_EQ(SendCount(), before + 1);
    Fail(before, -100001);
    EXPECT_EQ(Outcomes(), (Strings{"error -100001"}));
    EXPECT_EQ(capture_->captures,
              (std::vector<Capture>{{c.key, kTargetURL, c.prefix + "-100001"}}));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("Network failure [" + c.key + "]: " + c.prefix + "-100001"),
              std::string::npos);
  }

  // Without an IM service every one of them is refused and nothing is sent.
  capture_->captures.clear();
  auto without = MakeBridge(nullptr);
  const size_t before = SendCount();
  for (const Case& c : cases) c.send(*without, Done());
  // One refusal is expected per case. sendImageFile and sendFileAtURL look at the service only
  // after their read, so this also covers the refusals that arrive late.
  EXPECT_EQ(Outcomes(), Strings(cases.size(), "error -1"));
  // Typing has no completion to refuse through, so the only thing to see is that no send is added.
  without->sendTyping(item);
  Run();
  EXPECT_EQ(SendCount(), before);
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeSendingTest,
       ASendWhoseBridgeGoesBeforeTheErrorCompletesWithoutAFailureReport) {
  bridge_->sendVideo(Item(0, "bob"), VideoFile(), nullptr, Done());
  Run();
  ASSERT_EQ(SendCount(), 1u);
  // The send is already with the core, so the error arrives after the bridge has gone. The caller
  // must still be told, while the log line and the capture are left out.
  bridge_.reset();
  Fail(0, -100001);
  EXPECT_EQ(Outcomes(), (Strings{"error -100001"}));
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeSendingTest, AnEmojiStickerIsAClearSquarePngWithTheEmojiInItsBox) {
  bridge_->sendEmojiSticker(Item(0, "bob"), "\xF0\x9F\x8E\x89", Fractions(), Done());
  Run();
  ASSERT_EQ(SendCount(), 1u);
  const Strings files = FilesIn(Documents("Sticker"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      files[0], std::regex("sticker-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                           "\\.png")))
      << files[0];
  const std::string path = Documents("Sticker") + "/" + files[0];
  const std::string bytes = qtest::ReadFileText(path);
  ASSERT_GT(bytes.size(), 8u);
  // A PNG starts with one non-text byte followed by these three letters.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  auto picture = uikit::ImageWithData(bytes);
  ASSERT_NE(picture, nullptr);
  const uikit::CGImage& bitmap = *picture->CGImage();
  ASSERT_EQ(bitmap.width(), 256);
  ASSERT_EQ(bitmap.height(), 256);
  int inside = 0, outside = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Alpha 0 is the clear background, so only painted pixels are counted. The box covers rows
      // 34 to 223, as 34 + 190 = 224.
      if (bitmap.pixel(x, y)[3] == 0) continue;
      (y >= 34 && y < 224 ? inside : outside) += 1;
    }
  }
  // A loose floor out of the box's 256 x 190 = 48640 pixels: enough to prove that something was
  // drawn without depending on the font's exact shapes.
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(outside, 0);

  auto sticker = SentContent<QuorvelStickerMessageContent>(0);
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(Record(0).content.localMediaPath, path);
  EXPECT_EQ(sticker->size.width, 256);
  Succeed(0);
  EXPECT_EQ(Outcomes(), (Strings{"ok"}));
}

TEST_F(NativeIMBridgeSendingTest, AStickerFileThatIsNotThereIsRefused) {
  bridge_->sendStickerFile(Item(0, "bob"), home_.path() + "/none.png", nullptr, Done());
  EXPECT_EQ(Outcomes(), (Strings{"error -1"}));
  EXPECT_EQ(SendCount(), 0u);
}

// The continuations that need the bridge again complete when it is gone.
TEST_F(NativeIMBridgeSendingTest, ABridgeReleasedWhilePreparingStillCompletes) {
  const std::string picture = PictureFile();
  const std::string document = Write("report.pdf", "%PDF-1.4");
  bridge_->sendEmojiSticker(Item(0, "bob"), "\xF0\x9F\x98\x80", nullptr, Done());
  bridge_->sendImageFile(Item(0, "bob"), picture, nullptr, Done());
  bridge_->sendFileAtURL(Item(0, "bob"), document, "report.pdf", nullptr, Done());
  // Dropped while the three sends still have work queued. Each worker does its part, then the
  // block on the main thread finds the weak pointer empty and refuses, so no caller is left
  // without an answer.
  bridge_.reset();
  EXPECT_EQ(Outcomes(), (Strings{"error -1", "error -1", "error -1"}));
  EXPECT_EQ(SendCount(), 0u);
}

TEST_F(NativeIMBridgeSendingTest, DocumentsAreKeptInFilesUnderTheirTimeAndLastName) {
  const int64_t first = NowMs();
  bridge_->sendFile(Item(0, "bob"), "a.pdf", "%PDF-one", nullptr, Done());
  Run();
  // One millisecond is enough to give the second "a.pdf" another prefix, so both files are kept
  // side by side.
  clock_.Advance(std::chrono::milliseconds(1));
  bridge_->sendFile(Item(0, "bob"), "a.pdf", "%PDF-two", nullptr, Done());
  // A name that climbs out of the folder keeps only its last component.
  bridge_->sendFile(Item(0, "bob"), "../../x", "escape", nullptr, Done());
  Run();
  const std::string one = std::to_string(first) + "-a.pdf";
  const std::string two = std::to_string(first + 1) + "-a.pdf";
  const std::string x = std::to_string(first + 1) + "-x";
  EXPECT_EQ(FilesIn(Documents("Files")), (Strings{one, two, x}));
  EXPECT_EQ(qtest::ReadFileText(Documents("Files") + "/" + one), "%PDF-one");
  EXPECT_EQ(qtest::ReadFileText(Documents("Files") + "/" + two), "%PDF-two");
  EXPECT_FALSE(fs::exists(Documents("x")));
  EXPECT_FALSE(fs::exists(platform::foundation::DocumentsDirectory() + "/x"));

  ASSERT_EQ(SendCount(), 3u);
  auto file = SentContent<QuorvelFileMessageContent>(0);
  ASSERT_NE(file, nullptr);
  // The prefix is the stored file's; the name both sides show is its own.
  EXPECT_EQ(file->name, "a.pdf");
  EXPECT_EQ(file->size, 8);
  EXPECT_EQ(Record(2).content.localMediaPath, Documents("Files") + "/" + x);

  // Names with nothing left to keep are refused.
  for (const char* name : {"", ".", "..", "/", "dir/..", "a/./"}) {
    SCOPED_TRACE(name);
    bridge_->sendFile(Item(0, "bob"), name, "bytes", nullptr, Done());
    EXPECT_EQ(Outcomes(), (Strings{"error -1"}));
  }
  EXPECT_EQ(SendCount(), 3u);
}

TEST_F(NativeIMBridgeSendingTest, FilesReadFromAPathMustBeThereAndNotEmpty) {
  const std::string document = Write("report.pdf", "%PDF-1.4");
  // The name carries a folder part that has nothing to do with the document's path, to show that
  // the shown name is taken from the name argument and cut to its last component.
  bridge_->sendFileAtURL(Item(0, "bob"), document, "/picked/from/Report Final.pdf", nullptr,
                         Done());
  Run();
  ASSERT_EQ(SendCount(), 1u);
  auto file = SentContent<QuorvelFileMessageContent>(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name, "Report Final.pdf");
  // NowMs can be asked after the send, because the clock has not moved since.
  EXPECT_EQ(Record(0).content.localMediaPath,
            Documents("Files") + "/" + std::to_string(NowMs()) + "-Report Final.pdf");

  bridge_->sendFileAtURL(Item(0, "bob"), Write("empty.txt", ""), "empty.txt", nullptr, Done());
  bridge_->sendFileAtURL(Item(0, "bob"), home_.path() + "/none.pdf", "none.pdf", nullptr, Done());
  bridge_->sendFileAtURL(Item(0, "bob"), home_.path(), "folder", nullptr, Done());
  bridge_->sendImageFile(Item(0, "bob"), home_.path() + "/none.png", nullptr, Done());
  // Bytes that are no picture.
  bridge_->sendImageFile(Item(0, "bob"), document, nullptr, Done());
  // Five sends, five refusals: an empty file, a missing one, a folder, a missing picture and a
  // document that can be read but does not decode as a picture.
  EXPECT_EQ(Outcomes(), Strings(5, "error -1"));
  EXPECT_EQ(SendCount(), 1u);

  bridge_->sendImageFile(Item(0, "bob"), PictureFile(), nullptr, Done());
  Run();
  ASSERT_EQ(SendCount(), 2u);
  ASSERT_NE(SentContent<QuorvelImageMessageContent>(1), nullptr);
  // The picture went into the user's pictures as a JPEG, fitted into the
  // model's 1024-point box with its aspect kept.
  const std::string stored = Record(1).content.localMediaPath;
  // A search with rfind from position 0 can match only at the start, so this tests for the folder
  // as a prefix.
  EXPECT_EQ(stored.rfind(Documents("IMG") + "/", 0), 0u) << stored;
  auto picture = uikit::ImageWithContentsOfFile(stored);
  ASSERT_NE(picture, nullptr);
  // The 8 by 6 picture is enlarged 128 times: 8 x 128 = 1024 and 6 x 128 = 768.
  EXPECT_EQ(picture->size().width, 1024);
  EXPECT_EQ(picture->size().height, 768);
  // FF D8 are the two bytes that open a JPEG.
  EXPECT_EQ(qtest::ReadFileText(stored).substr(0, 2), "\xFF\xD8");
}

TEST_F(NativeIMBridgeSendingTest, AVideoGoesWithItsFirstFrameAsJpegOrWithoutOne) {
  const std::string video = VideoFile();
  bridge_->sendVideo(Item(0, "bob"), video, nullptr, Done());
  // Not a video: sent all the same, without a still.
  const std::string notVideo = Write("broken.mp4", "no frames here");
  bridge_->sendVideo(Item(0, "bob"), notVideo, nullptr, Done());
  bridge_->sendVideo(Item(0, "bob"), home_.path() + "/none.mp4", nullptr, Done());
  bridge_->sendVoice(Item(0, "bob"), home_.path() + "/none.amr", 3, nullptr, Done());
  // Asking for the outcomes also runs the two queued videos, so the send count below is final.
  // Only the two missing files have completed; the videos still wait for an answer.
  EXPECT_EQ(Outcomes(), (Strings{"error -1", "error -1"}));
  ASSERT_EQ(SendCount(), 2u);

  const core::stn::TMessage withStill = Record(0);
  // The message points to the original file, so the bridge made no copy of it.
  EXPECT_EQ(withStill.content.localMediaPath, video);
  ASSERT_GT(withStill.content.binaryContent.size(), 2u);
  EXPECT_EQ(withStill.content.binaryContent.substr(0, 2), "\xFF\xD8");
  auto still = uikit::ImageWithData(withStill.content.binaryContent);
  ASSERT_NE(still, nullptr);
  // The still keeps the clip's own frame size and is not scaled.
  EXPECT_EQ(still->CGImage()->width(), 64);
  EXPECT_EQ(still->CGImage()->height(), 48);
  EXPECT_TRUE(Record(1).content.binaryContent.empty());

  bridge_->sendVoice(Item(0, "bob"), Write("voice.amr", "#!AMR\n"), 7, nullptr, Done());
  Run();
  ASSERT_EQ(SendCount(), 3u);
  auto voice = SentContent<QuorvelAudioMessageContent>(2);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->duration, 7);
}

// Off the test's thread: the sends prepare on the process's worker queues,
// and what they hand back still runs on the main thread.
class NativeIMBridgeSendingThreads : public qtest::NativeIMBridgeOperationsTest {
 protected:
  // The base class takes false here to leave the work on real queues, so a test of this class has
  // to wait for its outcomes.
  NativeIMBridgeSendingThreads() : NativeIMBridgeOperationsTest(false) {}
};

TEST_F(NativeIMBridgeSendingThreads, MediaSendsCompleteOnTheMainThread) {
  // The core refuses each send on the thread that makes it.
  core_.refuseSends = true;
  const std::thread::id mainThread = std::this_thread::get_id();
  // No lock guards this list or outcomes_. That works only because each completion is expected on
  // the main thread, the very thing checked at the end.
  std::vector<std::thread::id> threads;
  auto done = [&](std::optional<QuorvelNativeIMError> error) {
    threads.push_back(std::this_thread::get_id());
    outcomes_.push_back(error ? "error " + std::to_string(error->code) : "ok");
  };
  const auto item = Item(0, "bob");
  const std::string picture = *uikit::UIImagePNGRepresentation(*SendingPicture());
  const std::string sticker = home_.path() + "/sticker.png";
  ASSERT_TRUE(qtest::WriteFileText(sticker, picture));
  // Each round makes four sends: three reach the core and come back with its error, and ".." is
  // refused by the bridge during the call. Three rounds give 9 core errors and 3 refusals, 12
  // outcomes in all.
  for (int i = 0; i < 3; ++i) {
    bridge_->sendImageData(item, picture, nullptr, done);
    bridge_->sendFile(item, "a" + std::to_string(i) + ".txt", "text", nullptr, done);
    bridge_->sendStickerFile(item, sticker, nullptr, done);
    bridge_->sendFile(item, "..", "refused", nullptr, done);
  }
  ASSERT_TRUE(qtest::WaitUntil([&] {
    // Completions are posted to the main queue, which moves only when it is run here; the workers
    // go on by themselves.
    main_.RunUntilIdle();
    return outcomes_.size() == 12;
  }));
  for (const auto& id : threads) EXPECT_EQ(id, mainThread);
  EXPECT_EQ(std::count(outcomes_.begin(), outcomes_.end(), "error -100001"), 9);
  EXPECT_EQ(std::count(outcomes_.begin(), outcomes_.end(), "error -1"), 3);
  EXPECT_EQ(SendCount(), 9u);
  // The nine sends by index, 0 to 8. The core refused them itself, so Succeed and Fail were not
  // called for them.
  finished_ = {0, 1, 2, 3, 4, 5, 6, 7, 8};
}

}  // namespace
