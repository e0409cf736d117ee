/*
 * Checks how QuorvelNativeIMBridge turns IM messages into display rows, and what it reports when a
 * message is marked deleted. Small builders make messages around a chosen content, and
 * makeDisplayMessages converts a list of them at once, because quotes and poll tallies draw on
 * other messages of the same list. The first fixture gives the bridge no IM service, so a quoted
 * message can be found in the list alone. The second opens a store and wires in the shared IM
 * service, so quotes and deletions reach stored messages. In both, the notification center is
 * handed over as a raw pointer and has to outlive the bridge.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image_codec.h"
#include "tests/support/fake_bridge_directory.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/fake_failure_capture.h"
#include "tests/support/picture_bomb.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace dispatch = platform::dispatch;
namespace foundation = platform::foundation;
namespace uikit = platform::uikit;
using ConversionKind = QuorvelMessageContentKind::Case;
using Messages = std::vector<std::shared_ptr<QuorvelMessage>>;
using Participants = std::vector<std::vector<QuorvelPollParticipant>>;

// The defaults describe a message received from bob in group g1: direction 1 is incoming, and
// conversation type 1 is a group, where 0 is a private chat and 2 a chatroom. No messageId,
// messageUid or serverTime is set, so a test that depends on one has to set it itself. A null
// content and a missing sender are both accepted, as some tests need them.
std::shared_ptr<QuorvelMessage> Message(std::shared_ptr<QuorvelMessageContent> content,
                                        std::optional<std::string> from = "bob", int64_t type = 1,
                                        std::string target = "g1") {
  auto m = std::make_shared<QuorvelMessage>();
  m->conversation = QuorvelConversation::initWithConversationType(type, target, 0);
  m->fromUser = std::move(from);
  m->direction = 1;
  m->status = 5;
  m->content = std::move(content);
  return m;
}

// The indexes go in unchecked, so that tests can send repeated, negative and out-of-range choices.
std::shared_ptr<QuorvelMessage> Vote(std::string from, std::string pollId,
                                     std::vector<int64_t> indexes) {
  auto c = std::make_shared<QuorvelPollVoteMessageContent>();
  c->pollId = std::move(pollId);
  c->selectedOptionIndexes = std::move(indexes);
  return Message(c, std::move(from));
}

// Options are stored as given, with blanks and padding, which leaves the clean-up to the bridge.
// The sender u9 is never added to the fake directory.
std::shared_ptr<QuorvelMessage> Poll(std::string id, std::vector<std::string> options) {
  auto c = std::make_shared<QuorvelPollMessageContent>();
  c->pollId = std::move(id);
  c->question = "Where to?";
  c->options = std::move(options);
  return Message(c, "u9");
}

// The original type number is what decides whether such a message gets a row: 504 and 91 are
// dropped, while 77 and 9999 are shown as custom.
std::shared_ptr<QuorvelMessage> Unknown(int64_t originalType) {
  auto c = std::make_shared<QuorvelUnknownMessageContent>();
  c->originalType = originalType;
  return Message(c);
}

// The quote hangs on a text content, the kind of content that can produce a quote row.
std::shared_ptr<QuorvelMessage> Quoting(std::shared_ptr<QuorvelQuoteInfo> quote) {
  auto c = std::make_shared<QuorvelTextMessageContent>(std::string("reply"));
  c->quoteInfo = std::move(quote);
  return Message(c);
}

// Every channel |value|, alpha included: below 255 the picture is see-through.
std::shared_ptr<uikit::UIImage> Picture(int width, int height, uint8_t alpha = 255) {
  // Four bytes per pixel, with the width widened to size_t before multiplying. All bytes start at
  // 200, then every fourth one from index 3 is overwritten with the alpha: a 40 x 30 picture has
  // 4800 bytes, 1200 of them alpha.
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 200);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = alpha;
  return uikit::UIImage::imageWithCGImage(
      std::make_shared<uikit::CGImage>(width, height, std::move(rgba)));
}

// Compares the eight signature bytes that open a PNG file. The compare clamps to the data's
// length, so shorter data is simply unequal and nothing is read past its end.
bool IsPNG(const std::optional<std::string>& bytes) {
  return bytes && bytes->compare(0, 8, std::string("\x89PNG\r\n\x1A\n", 8)) == 0;
}

// Looks for the bytes FF D8 that start a JPEG. The casts matter where char is signed: there the
// byte FF reads as -1 and would never equal 0xFF.
bool IsJPEG(const std::optional<std::string>& bytes) {
  return bytes && bytes->size() > 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFF &&
         static_cast<unsigned char>((*bytes)[1]) == 0xD8;
}

// A bridge without services whose session user is "u1", naming users from
// the fake directory, with the app's home in a fresh folder.
class NativeIMBridgeConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The IM service is left out on purpose, so quote tests in this fixture cannot be answered
    // from a store left behind by another test.
    QuorvelNativeIMBridge::Services s;
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    bridge_ = QuorvelNativeIMBridge::create(std::move(s));
    QuorvelLoginSession session;
    session.userId = "u1";
    session.imRouteHost = "im.example.test";
    session.imRoutePort = 1883;
    bridge_->connect(session);  // fails without a network service, but takes the user
    // The directory has to agree with the session about who is signed in, since tests expect u1 to
    // be shown as "你" (you) and u1's votes to be marked as the user's own.
    dir_.me = "u1";
    bridge_->setDirectory(dir_.directory());
  }

  // Converts one message as a list of its own, so nothing else can lend it a quote or votes. It
  // uses EXPECT because gtest's ASSERT macros need a void function; on a wrong row count it
  // returns an empty row instead of indexing into nothing.
  QuorvelDisplayMessage One(const std::shared_ptr<QuorvelMessage>& m, int64_t delivery = 0,
                            int64_t read = 0) {
    auto rows = bridge_->makeDisplayMessages({m}, delivery, read);
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? QuorvelDisplayMessage{} : rows[0];
  }

  // Members are built in the order written, and the order counts: the folder must exist before its
  // path goes into QUORVEL_HOME, and the clock before the run loop that uses it.
  qtest::TempDir home_{"bridge_conversion"};
  qtest::ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  FakeBridgeDirectory dir_;
  // Declared last so that it is destroyed first, while the notification center, the directory and
  // the main queue it was set up with are still alive.
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

// Only a voter's last vote for a poll counts: u1 first picks 1 and then {2, 5}, so option 1 ends
// with no votes. Votes without a poll id or a sender are ignored, and so is the vote content with
// nothing filled in.
TEST_F(NativeIMBridgeConversionTest, PollVotesAreTalliedPerVoterWithTheLaterVoteWinning) {
  dir_.users["u2"] = FakeBridgeDirectory::User("Two", {}, {}, " https://cdn.example.test/u2 ");
  const Messages list = {
      Poll("p1", {" a ", "b", " ", "c"}),
      Vote("u2", "p1", {0, 2, 2}),
      Vote("u1", "p1", {1}),
      Vote("u1", "p1", {2, 5}),
      Vote("u3", "p1", {-1}),
      Vote("u4", "", {0}),  // no poll id
      Vote("", "p1", {0}),  // no sender
      Message(std::make_shared<QuorvelPollVoteMessageContent>(), std::nullopt),
  };
  // Tallies are keyed by poll id. The count is asserted first because at() throws on a missing
  // key.
  const auto tallies = bridge_->tallyPollVotes(list);
  ASSERT_EQ(tallies.count("p1"), 1u);
  const QuorvelPollTally& t = tallies.at("p1");
  // Three entries for the three options left once the blank one is gone. Option 0 has one vote
  // from u2. Option 2 has three: two from u2, whose {0, 2, 2} names it twice, and one from u1.
  // Index 5 and u3's -1 fall outside the range and add nothing.
  EXPECT_EQ(t.voteCounts, (std::vector<int64_t>{1, 0, 3}));
  // The signed-in user's own last choice, kept as it was sent: 5 stays in the set although no
  // option has that index.
  EXPECT_EQ(t.votedOptionIndexes, (std::set<int64_t>{2, 5}));
  // People are listed once per option, so u2's repeated 2 gives one entry here but two in the
  // counts. On option 2, u1 comes before u2 although u2's vote is earlier in the list. Avatar URLs
  // are trimmed, and u1, who has no directory entry, gets none.
  EXPECT_EQ(t.participantsByOption,
            (Participants{{{"u2", "https://cdn.example.test/u2"}},
                          {},
                          {{"u1", std::nullopt}, {"u2", "https://cdn.example.test/u2"}}}));

  // Only the poll shows, carrying its tally; the votes are gone.
  const auto rows = bridge_->makeDisplayMessages(list, 0, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].contentKind, ConversionKind::poll);
  ASSERT_TRUE(rows[0].poll.has_value());
  // Options are trimmed and the blank one is removed, so index 2 means "c". Counts and
  // participants follow this cleaned list, and a row that kept the blank would show the votes
  // beside the wrong option.
  EXPECT_EQ(rows[0].poll->options, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows[0].pollVoteCounts, t.voteCounts);
  EXPECT_EQ(rows[0].pollVotedOptionIndexes, t.votedOptionIndexes);
  EXPECT_EQ(rows[0].pollParticipantsByOption, t.participantsByOption);
}

TEST_F(NativeIMBridgeConversionTest, PollsWithoutVotesOrThatFailValidation) {
  // The poll "bad" has one usable option once its blank one is dropped, which is too few. The vote
  // for it still produces no row of its own.
  const auto rows = bridge_->makeDisplayMessages(
      {Poll("quiet", {"x", "y"}), Poll("bad", {"only one", "  "}), Vote("u2", "bad", {0})}, 0, 0);
  ASSERT_EQ(rows.size(), 2u);
  // A valid poll without votes gets zeros and empty lists sized to its options, so a reader can
  // index them by option without checking the length.
  EXPECT_EQ(rows[0].pollVoteCounts, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(rows[0].pollParticipantsByOption, (Participants{{}, {}}));
  EXPECT_TRUE(rows[0].pollVotedOptionIndexes.empty());
  // Refused by the poll rules: shown without poll or tally.
  EXPECT_FALSE(rows[1].poll.has_value());
  EXPECT_TRUE(rows[1].pollVoteCounts.empty());
  EXPECT_TRUE(rows[1].pollParticipantsByOption.empty());
}

TEST_F(NativeIMBridgeConversionTest, TypingAndVotesAreDroppedButStillCount) {
  // Typing notices, votes and unknown messages of type 504 or 91 leave no row at all, so a list of
  // nothing else converts to an empty one.
  const Messages transient = {Message(std::make_shared<QuorvelTypingMessageContent>()),
                              Vote("u2", "p1", {1}), Unknown(504), Unknown(91)};
  EXPECT_TRUE(bridge_->makeDisplayMessages(transient, 0, 0).empty());

  Messages withPoll = transient;
  withPoll.push_back(Poll("p1", {"x", "y"}));
  withPoll.push_back(Unknown(77));  // any other unknown type shows
  const auto rows = bridge_->makeDisplayMessages(withPoll, 0, 0);
  ASSERT_EQ(rows.size(), 2u);
  // The vote stands before its poll in the list and is counted all the same, giving {0, 1}. The
  // tally therefore has to cover the whole list and may not build up while rows are being made.
  EXPECT_EQ(rows[0].pollVoteCounts, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(rows[1].contentKind.kind(), ConversionKind::custom);
}

// Marks belong to outgoing messages. For status 1 a receipt counts when its time is at or past the
// message's server time; statuses 6 and 7 set both marks without any receipt.
TEST_F(NativeIMBridgeConversionTest, ReceiptMarks) {
  struct Case {
    const char* what;
    int64_t direction, status, serverTime, delivery, read;
    bool delivered, isRead;
  };
  // At server time 100, a delivery receipt of 99 is too early and one of exactly 100 is enough.
  // With receipts 150 and 120 both marks are set. A server time of 0 gives no marks, since
  // otherwise any receipt would appear to cover the message. Statuses 0 and 2 ignore receipts that
  // lie past them.
  const std::vector<Case> cases = {
      {"sending, receipts past it", 0, 0, 100, 100, 100, false, false},
      {"failed, receipts past it", 0, 2, 100, 200, 200, false, false},
      {"sent, no receipt", 0, 1, 100, 0, 0, false, false},
      {"sent, delivery receipt before it", 0, 1, 100, 99, 0, false, false},
      {"sent, delivery receipt at its time", 0, 1, 100, 100, 0, true, false},
      {"sent, both receipts", 0, 1, 100, 150, 120, true, true},
      {"sent, no server time", 0, 1, 0, 100, 100, false, false},
      {"read", 0, 6, 100, 0, 0, true, true},
      {"played", 0, 7, 100, 0, 0, true, true},
      {"incoming read", 1, 6, 100, 500, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Message(std::make_shared<QuorvelTextMessageContent>(std::string("hi")), "u1");
    // The sender is u1 in every case, including the incoming one, so isOutgoing has to follow the
    // direction and not the sender's id.
    m->direction = c.direction;
    m->status = c.status;
    m->serverTime = c.serverTime;
    const QuorvelDisplayMessage d = One(m, c.delivery, c.read);
    EXPECT_EQ(d.isOutgoing, c.direction == 0);
    EXPECT_EQ(d.isDelivered, c.delivered);
    EXPECT_EQ(d.isRead, c.isRead);
  }
}

TEST_F(NativeIMBridgeConversionTest, CommonFieldsAndNames) {
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", {}, {}, "https://cdn.example.test/bob");
  // An alias is stored per user and group. In g1 it wins over the directory's plain name "Bob"; in
  // the private chat further down it does not apply.
  dir_.aliases[{"bob", "g1"}] = "Bobby in g1";
  dir_.aliases[{"cat", ""}] = "Cat";
  auto text = std::make_shared<QuorvelTextMessageContent>(std::string("hello @cat"));
  text->mentionType = QuorvelMentionType::users;
  // The repeated id stays in the row's id list in its original order, while the names are a map by
  // user id and hold "cat" once.
  text->mentionedUserIds = {"cat", "u1", "cat", ""};
  auto m = Message(text);
  m->messageId = 7;
  m->messageUid = 123;
  m->serverTime = 1700000000000;
  const QuorvelDisplayMessage d = One(m);
  // The message has a messageId and a messageUid, and the messageId wins. The private message
  // below has the same uid but no messageId, and becomes "uid:123".
  EXPECT_EQ(d.id, "message:7");
  EXPECT_EQ(d.senderUserId, "bob");
  EXPECT_EQ(d.senderDisplayName, "Bobby in g1");
  EXPECT_EQ(d.avatarURL, "https://cdn.example.test/bob");
  EXPECT_EQ(d.text, "hello @cat");
  EXPECT_EQ(d.contentTitle, "hello @cat");
  EXPECT_EQ(d.sentAt, 1700000000000);
  EXPECT_EQ(d.mentionType, 1);
  EXPECT_EQ(d.mentionedUserIds, (std::vector<std::string>{"cat", "u1", "cat", ""}));
  // "你" means "you": the signed-in user is named that way without needing a directory entry.
  EXPECT_EQ(d.mentionedUserDisplayNames,
            (std::map<std::string, std::string>{{"cat", "Cat"}, {"u1", "你"}}));

  // Outside a group the member name is the friend-level one.
  auto single =
      Message(std::make_shared<QuorvelTextMessageContent>(std::string("x")), "bob", 0, "bob");
  single->messageUid = 123;
  EXPECT_EQ(One(single).id, "uid:123");
  EXPECT_EQ(One(single).senderDisplayName, "Bob");

  // No content at all.
  auto empty = Message(nullptr, std::nullopt);
  // A message without content still gets a row, as an ordinary text with nothing in it, so one
  // damaged entry cannot make the list lose or shift rows.
  const QuorvelDisplayMessage e = One(empty);
  EXPECT_EQ(e.contentKind, ConversionKind::text);
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.contentTitle, "");
  EXPECT_EQ(e.contentSubtitle, "");
  EXPECT_EQ(e.senderUserId, "");
  EXPECT_EQ(e.senderDisplayName, "");
  EXPECT_FALSE(e.avatarURL.has_value());
}

TEST_F(NativeIMBridgeConversionTest, MessagesWithoutIdsKeepAnIdentityOfTheirOwn) {
  // Two unanswered chatroom sends of the same words in the same second.
  auto send = [] {
    // Both messages hold equal values in every field set here, so an id worked out from the fields
    // would give both the same one and merge two sends into a single row.
    auto m =
        Message(std::make_shared<QuorvelTextMessageContent>(std::string("hi")), "u1", 2, "room");
    m->direction = 0;
    m->status = 0;
    m->serverTime = 1700000000000;
    return m;
  };
  auto first = send();
  auto second = send();
  const auto rows = bridge_->makeDisplayMessages({first, second}, 0, 0);
  ASSERT_EQ(rows.size(), 2u);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(rows[0].id.rfind("local:", 0), 0u) << rows[0].id;
  EXPECT_NE(rows[0].id, rows[1].id);
  // The same message converted again, or a copy of it, is the same row.
  EXPECT_EQ(One(first).id, rows[0].id);
  // A copy lives at another address yet keeps the id, so the identity has to travel with the
  // message and cannot be its pointer.
  EXPECT_EQ(One(std::make_shared<QuorvelMessage>(*first)).id, rows[0].id);
  // Once stored or answered, the message is known by that.
  first->messageUid = 42;
  // The id changes at this point, from the local form to the uid form. Code that remembers rows by
  // id has to expect that once a send is answered.
  EXPECT_EQ(One(first).id, "uid:42");
}

// The contents whose classes keep JSON dictionaries, seen through the bridge.
TEST_F(NativeIMBridgeConversionTest, ArticlesCallsAndRichNoticesAreShownByTheirKind) {
  auto articles = std::make_shared<QuorvelArticlesMessageContent>();
  articles->topArticle.emplace();
  articles->topArticle->title = "Top";
  articles->subArticles.resize(1);
  auto call = std::make_shared<QuorvelCallStartMessageContent>();
  call->callId = "c1";
  // The audio flag picks the title "语音通话" (voice call).
  call->audioOnly = true;
  auto rich = std::make_shared<QuorvelRichNotificationMessageContent>();
  // The notice has a remark and an item but no title, so its row falls back to "通知" (notice).
  rich->remark = "note";
  rich->dataItems = {QuorvelJSON::Object{{"key", "no"}, {"value", "42"}}};
  struct Case {
    std::shared_ptr<QuorvelMessageContent> content;
    ConversionKind kind;
    const char* title;
  };
  const Case cases[] = {
      {articles, ConversionKind::articles, "Top"},
      {call, ConversionKind::call, "语音通话"},
      {rich, ConversionKind::richNotification, "通知"},
  };
  for (const Case& c : cases) {
    const QuorvelDisplayMessage d = One(Message(c.content));
    EXPECT_EQ(d.contentKind.kind(), c.kind) << c.title;
    EXPECT_EQ(d.contentTitle, c.title);
  }
}

TEST_F(NativeIMBridgeConversionTest, QuotesOfMessagesInTheList) {
  auto recall = std::make_shared<QuorvelRecallMessageContent>();
  // The padding around the sender id must be gone before the directory look-up, otherwise "carl"
  // would not be found and the name would be missing.
  auto recalled = Message(recall, " carl ");
  recalled->messageUid = 55;
  dir_.users["carl"] = FakeBridgeDirectory::User("Carl");
  // The quote brings its own sender and digest, and both are expected to lose: the message found
  // in the list supplies the sender, and its recall replaces the digest.
  auto quoting = Quoting(QuorvelQuoteInfo::initWithMessageUid(55, "x", "X", "what was said"));
  const auto rows = bridge_->makeDisplayMessages({recalled, quoting}, 0, 0);
  ASSERT_EQ(rows.size(), 2u);
  const QuorvelDisplayMessage& d = rows[1];
  EXPECT_EQ(d.contentKind, ConversionKind::quote);
  ASSERT_TRUE(d.quote.has_value());
  EXPECT_EQ(d.quote->messageUid, 55);
  EXPECT_EQ(d.quote->senderUserId, "carl");
  EXPECT_EQ(d.quote->senderDisplayName, "Carl");
  // "消息已被撤回" says the message was recalled. It outranks the quote's saved "what was said", since a
  // quote would otherwise keep showing words their sender took back.
  EXPECT_EQ(d.quote->messageDigest, "消息已被撤回");
  EXPECT_EQ(d.quote->messageKind, ConversionKind::recalled);
  // A quote row takes its title from the quoted sender and its subtitle from the quoted digest,
  // not from the reply's own text.
  EXPECT_EQ(d.contentTitle, "Carl");
  EXPECT_EQ(d.contentSubtitle, "消息已被撤回");

  // A quoted link lends its thumbnail URL; the quote's own digest wins.
  auto link = std::make_shared<QuorvelLinkMessageContent>();
  link->url = "https://example.test/a";
  link->thumbnailURL = "  https://example.test/a.png ";
  auto linked = Message(link, "u1");
  linked->messageUid = 56;
  auto q2 = Quoting(QuorvelQuoteInfo::initWithMessageUid(56, std::nullopt, std::nullopt, "Look"));
  // Here the quoting message comes before the quoted one, so the look-up has to know the whole
  // list before the first row is made.
  const auto rows2 = bridge_->makeDisplayMessages({q2, linked}, 0, 0);
  ASSERT_TRUE(rows2[0].quote.has_value());
  EXPECT_EQ(rows2[0].quote->thumbnailURL, "https://example.test/a.png");
  EXPECT_EQ(rows2[0].quote->messageDigest, "Look");
  EXPECT_EQ(rows2[0].quote->messageKind, ConversionKind::link);
  EXPECT_EQ(rows2[0].quote->senderDisplayName, "你");
}

TEST_F(NativeIMBridgeConversionTest, QuotesOfMessagesNowhereFallBackToTheQuote) {
  struct Case {
    std::shared_ptr<QuorvelQuoteInfo> quote;
    std::string sender, name, digest;
  };
  // Uids 77 and 78 match no message, so the row uses what the quote itself carries, trimmed. Where
  // that is missing too, fixed words step in: "引用消息" (quoted message) for the name and "引用内容"
  // (quoted content) for the digest. The third case shows that the two fall back separately: Ann's
  // name is kept while the digest is filled in.
  const std::vector<Case> cases = {
      {QuorvelQuoteInfo::initWithMessageUid(77, " zed ", "Zed", "old text"), "zed", "Zed",
       "old text"},
      {QuorvelQuoteInfo::initWithMessageUid(78, std::nullopt, std::nullopt, std::nullopt), "",
       "引用消息", "引用内容"},
      {QuorvelQuoteInfo::initWithMessageUid(0, std::nullopt, " Ann ", std::nullopt), "", "Ann",
       "引用内容"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    const QuorvelDisplayMessage d = One(Quoting(c.quote));
    ASSERT_TRUE(d.quote.has_value());
    EXPECT_EQ(d.quote->senderUserId, c.sender);
    EXPECT_EQ(d.quote->senderDisplayName, c.name);
    EXPECT_EQ(d.quote->messageDigest, c.digest);
    // The kind of a message that cannot be found is not known, so it is treated as text, and no
    // thumbnail is offered.
    EXPECT_EQ(d.quote->messageKind, ConversionKind::text);
    EXPECT_FALSE(d.quote->thumbnailData.has_value());
    EXPECT_FALSE(d.quote->thumbnailURL.has_value());
  }
  // Only texts quote.
  EXPECT_FALSE(One(Message(std::make_shared<QuorvelLinkMessageContent>())).quote.has_value());
}

TEST_F(NativeIMBridgeConversionTest, MediaPathsAreReRootedButNeverInvented) {
  // A received picture not yet downloaded: no file, nothing written back.
  auto fresh = std::make_shared<QuorvelImageMessageContent>();
  fresh->remoteUrl = " https://cdn.example.test/p.jpg\n";
  const QuorvelDisplayMessage d = One(Message(fresh));
  // Were a path made up here, the row would point at a file that was never downloaded.
  EXPECT_FALSE(d.mediaFilePath.has_value());
  EXPECT_EQ(fresh->localPath(), "");
  EXPECT_EQ(d.remoteMediaURL, "https://cdn.example.test/p.jpg");
  // "图片预览" (picture preview) is the subtitle of a picture without a thumbnail; the test of
  // thumbnails below expects other words once there is one.
  EXPECT_EQ(d.contentSubtitle, "图片预览");

  // A path of an earlier install moves onto the current home, and stays so.
  auto file = std::make_shared<QuorvelFileMessageContent>();
  // The app's container folder can change between installs, so a stored absolute path goes stale.
  // The part from Documents on is kept and put behind the current home.
  file->setLocalPath("/var/mobile/Containers/Data/Application/OLD/Documents/u1/FILE/a.pdf");
  file->remoteUrl = "  ";
  const QuorvelDisplayMessage f = One(Message(file));
  const std::string moved = home_.path() + "/Documents/u1/FILE/a.pdf";
  EXPECT_EQ(f.mediaFilePath, moved);
  // The corrected path is written back into the content, so later readers of the same object get
  // the current location too.
  EXPECT_EQ(file->localPath(), moved);
  // A URL of nothing but spaces counts as no URL.
  EXPECT_FALSE(f.remoteMediaURL.has_value());

  // Links carry their URLs, not files.
  auto link = std::make_shared<QuorvelLinkMessageContent>();
  link->url = " https://example.test/x ";
  link->thumbnailURL = "";
  const QuorvelDisplayMessage l = One(Message(link));
  EXPECT_EQ(l.linkURL, "https://example.test/x");
  EXPECT_FALSE(l.previewThumbnailURL.has_value());
  EXPECT_FALSE(l.mediaFilePath.has_value());
}

TEST_F(NativeIMBridgeConversionTest, ThumbnailsAreJPEG) {
  auto image = std::make_shared<QuorvelImageMessageContent>();
  // An opaque picture, so JPEG loses nothing that shows. At 40 pixels wide it is already small,
  // and the check below expects the width unchanged.
  image->setThumbnail(Picture(40, 30));
  const QuorvelDisplayMessage d = One(Message(image));
  EXPECT_TRUE(IsJPEG(d.previewThumbnailData));
  EXPECT_EQ(d.contentSubtitle, "点击查看图片");
  ASSERT_TRUE(d.previewThumbnailData.has_value());
  auto decoded = uikit::ImageWithData(*d.previewThumbnailData);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->size().width, 40);

  // A sticker's picture is read from its file; one with a clear background
  // keeps it, as PNG.
  const std::string path = home_.path() + "/sticker.png";
  // The file on disk is a PNG, yet the thumbnail must come out as JPEG: the picture is decoded and
  // encoded again, and the file's bytes are not passed through.
  ASSERT_TRUE(qtest::WriteFileText(path, *uikit::UIImagePNGRepresentation(*Picture(16, 16))));
  auto sticker = std::make_shared<QuorvelStickerMessageContent>();
  sticker->setLocalPath(path);
  // thumbnailData is static and works from the message alone, without a bridge or its directory.
  EXPECT_TRUE(IsJPEG(QuorvelNativeIMBridge::thumbnailData(*Message(sticker))));
  const std::string clear = home_.path() + "/clear-sticker.png";
  ASSERT_TRUE(qtest::WriteFileText(clear, *uikit::UIImagePNGRepresentation(*Picture(16, 16, 0))));
  sticker->setLocalPath(clear);
  const std::optional<std::string> kept = QuorvelNativeIMBridge::thumbnailData(*Message(sticker));
  ASSERT_TRUE(IsPNG(kept));
  // Alpha at the centre of the 16 x 16 picture is still 0. JPEG has no alpha channel, so a clear
  // sticker saved that way would gain a solid background.
  EXPECT_EQ(uikit::ImageWithData(*kept)->CGImage()->pixel(8, 8)[3], 0);
  auto missing = std::make_shared<QuorvelStickerMessageContent>();
  // A sticker without a path, a path with no file behind it and a content that is no picture each
  // give no thumbnail, and none of them is an error.
  EXPECT_FALSE(QuorvelNativeIMBridge::thumbnailData(*Message(missing)).has_value());
  auto unreadable = std::make_shared<QuorvelStickerMessageContent>();
  unreadable->setLocalPath(home_.path() + "/nothing-here.png");
  EXPECT_FALSE(QuorvelNativeIMBridge::thumbnailData(*Message(unreadable)).has_value());
  EXPECT_FALSE(
      QuorvelNativeIMBridge::thumbnailData(*Message(std::make_shared<QuorvelTextMessageContent>()))
          .has_value());
}

// A sticker sent as a picture of 16384 x 16384 (about a megabyte) is
// read at no more than its preview needs.
TEST_F(NativeIMBridgeConversionTest, AHugeStickerIsReadAtItsPreviewSize) {
  const std::string path = home_.path() + "/bomb.png";
  // Fully decoded at four bytes a pixel, 16384 x 16384 would take 1 GiB of memory, however small
  // the file is.
  ASSERT_TRUE(qtest::WriteFileText(path, qtest::PictureBombPNG(16384, 16384)));
  auto sticker = std::make_shared<QuorvelStickerMessageContent>();
  sticker->setLocalPath(path);
  const QuorvelDisplayMessage d = One(Message(sticker));
  ASSERT_TRUE(d.previewThumbnailData.has_value());
  auto decoded = uikit::ImageWithData(*d.previewThumbnailData);
  ASSERT_NE(decoded, nullptr);
  // The limit is on the area, 420 * 420 = 176400 pixels, not on each side. The product is taken in
  // 64 bits because that of the full picture, 268435456, leaves little room in 32.
  EXPECT_LE(int64_t(decoded->CGImage()->width()) * decoded->CGImage()->height(), 420 * 420);
  EXPECT_EQ(d.mediaFilePath, path) << "the file itself is what the preview opens";
}

// When a content lacks what its sentence needs, the row shows a fixed phrase for its kind, never a
// sentence with a gap in it, raw JSON or a class name.
TEST_F(NativeIMBridgeConversionTest, HollowContentsShowTheirKindsNeutralTexts) {
  auto created = [](std::optional<std::string> creator, std::optional<std::string> name) {
    auto c = std::make_shared<QuorvelCreateGroupNotificationContent>();
    c->creatorUserId = std::move(creator);
    c->groupName = std::move(name);
    return c;
  };
  auto renamed = [](std::optional<std::string> by, std::optional<std::string> name) {
    auto c = std::make_shared<QuorvelChangeGroupNameNotificationContent>();
    c->operatorUserId = std::move(by);
    c->groupName = std::move(name);
    return c;
  };
  auto quit = std::make_shared<QuorvelQuitGroupNotificationContent>();
  auto added = std::make_shared<QuorvelAddGroupMemberNotificationContent>();
  added->operatorUserId = "bob";
  // The operator is known but the one member id is blank, so there is nobody to name and the whole
  // sentence gives way to the neutral one.
  added->memberUserIds = std::vector<std::string>{" "};
  auto call = [](std::optional<std::string> id) {
    auto c = std::make_shared<QuorvelCallStartMessageContent>();
    c->callId = std::move(id);
    return c;
  };
  auto endedCall = call("c7");
  endedCall->audioOnly = true;
  // With a call id, a connect time and an end time the call counts as over, which gives the
  // subtitle "通话结束" (call ended). Calls without a usable id get an empty subtitle.
  endedCall->connectTime = 10;
  endedCall->endTime = 20;
  auto invitation = std::make_shared<QuorvelCallAddParticipantMessageContent>();
  invitation->audioOnly = true;
  auto ongoing = std::make_shared<QuorvelMultiCallOngoingMessageContent>();
  // Participants alone do not make a call: without a call id the row keeps its kind but shows the
  // plain "多人通话" (group call).
  ongoing->participantUserIds = {"a", "b"};
  auto tip = [](std::optional<std::string> text) {
    auto c = std::make_shared<QuorvelTipNotificationContent>();
    c->tip = std::move(text);
    return c;
  };
  auto unknown = std::make_shared<QuorvelUnknownMessageContent>();
  unknown->originalType = 9999;
  auto rich = std::make_shared<QuorvelRichNotificationMessageContent>();
  // JSON in the title or description of a notice, or in a tip, is replaced by neutral words, as it
  // is data that no reader should see. The same sort of text in a message a person typed must stay
  // untouched.
  rich->title = R"({"title":"x","items":[]})";
  rich->descriptionText = "[1,2]";
  auto typed = std::make_shared<QuorvelTextMessageContent>(std::string(R"({"a":1})"));

  const int64_t kPrivate = 0, kGroup = 1;
  // The conversation type is part of each case because group notices need a group: the same
  // creation by bob reads as a full sentence in a group and as "系统消息" (system message) in a
  // private chat.
  struct Case {
    const char* name;
    std::shared_ptr<QuorvelMessageContent> content;
    int64_t conversationType;
    ConversionKind kind;
    std::string text, title, subtitle;
  } cases[] = {
      {"a group's creation in a private chat", created("bob", "周末"), kPrivate,
       ConversionKind::system, "系统消息", "消息", "系统消息"},
      {"a creation without creator or name", created(std::nullopt, ""), kGroup,
       ConversionKind::system, "系统消息", "消息", "系统消息"},
      {"a creation that names its group", created("bob", "周末"), kGroup, ConversionKind::system,
       "用户<bob>创建了群\"周末\"", "用户<bob>创建了群\"周末\"", "用户<bob>创建了群\"周末\""},
      {"a new name that is empty", renamed("bob", ""), kGroup, ConversionKind::system, "系统消息",
       "消息", "系统消息"},
      {"a rename in a private chat", renamed("bob", "新群"), kPrivate, ConversionKind::system,
       "系统消息", "消息", "系统消息"},
      {"a quit without anyone quitting", quit, kGroup, ConversionKind::system, "系统消息", "消息",
       "系统消息"},
      {"members added who are blank", added, kGroup, ConversionKind::system, "系统消息", "消息",
       "系统消息"},
      {"a call without a call", call(std::nullopt), kPrivate, ConversionKind::call, "通话", "通话",
       ""},
      {"a call of a blank id", call("  "), kPrivate, ConversionKind::call, "通话", "通话", ""},
      {"a call that ended", endedCall, kPrivate, ConversionKind::call, "[语音通话]", "语音通话",
       "通话结束"},
      {"an invitation to no call", invitation, kGroup, ConversionKind::system, "系统消息", "消息",
       "系统消息"},
      {"a group call without a call", ongoing, kGroup, ConversionKind::multiCallOngoing, "多人通话",
       "多人通话", ""},
      {"a tip without text", tip(std::nullopt), kGroup, ConversionKind::system, "系统消息", "消息",
       "系统消息"},
      {"a tip of raw JSON", tip(R"({"k":"v"})"), kGroup, ConversionKind::system, "系统消息", "消息",
       "系统消息"},
      {"a tip", tip("欢迎"), kGroup, ConversionKind::system, "欢迎", "欢迎", "欢迎"},
      {"an unknown type", unknown, kPrivate, ConversionKind::custom, "未知类型消息(9999)",
       "自定义消息", "未知类型消息(9999)"},
      {"a notice whose fields hold JSON", rich, kPrivate, ConversionKind::richNotification, "通知",
       "通知", "通知内容"},
      {"JSON a person typed stays", typed, kPrivate, ConversionKind::text, R"({"a":1})",
       R"({"a":1})", R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuorvelDisplayMessage d = One(Message(c.content, "bob", c.conversationType));
    EXPECT_EQ(d.contentKind.kind(), c.kind);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.contentTitle, c.title);
    EXPECT_EQ(d.contentSubtitle, c.subtitle);
    // The kind's title is shown to people, so no class name with this prefix may turn up in it.
    EXPECT_EQ(d.contentKind.title().find("Quorvel"), std::string::npos);
  }
}

TEST_F(NativeIMBridgeConversionTest, FileRowsShowASafeNameAndAPlausibleSize) {
  // Goes through decode, so the name and size take the same path as those of a received message.
  // The size arrives as decimal text in the payload's content and the name in its searchable
  // content.
  auto decoded = [](std::optional<std::string> name, std::string size) {
    auto payload = std::make_shared<QuorvelMediaMessagePayload>();
    payload->contentType = 5;
    payload->searchableContent = std::move(name);
    payload->content = std::move(size);
    auto c = std::make_shared<QuorvelFileMessageContent>();
    c->decode(payload);
    return c;
  };
  // Sizes use steps of 1024: 1023 stays in bytes, 1536 / 1024 gives 1.5 KB, and 1048576 is exactly
  // 1.0 MB. Zero, negative, unparsable and absurdly large sizes show "文件" (file) instead of a
  // number. From a name, only the last path part is kept and control characters are removed, so
  // "../../../../tmp/owned" becomes "owned". If nothing is left, the title is "文件" and the digest
  // loses its colon.
  struct Case {
    std::shared_ptr<QuorvelFileMessageContent> content;
    const char* title;
    const char* subtitle;
    const char* text;  // the row's digest, the conversation list's preview
  } cases[] = {
      {decoded("route-notes.txt", "50"), "route-notes.txt", "50 B", "[文件]:route-notes.txt"},
      {decoded("路线.txt", "1023"), "路线.txt", "1023 B", "[文件]:路线.txt"},
      {decoded("a.txt", "1536"), "a.txt", "1.5 KB", "[文件]:a.txt"},
      {decoded("a.txt", "1048576"), "a.txt", "1.0 MB", "[文件]:a.txt"},
      {decoded("a.txt", "0"), "a.txt", "文件", "[文件]:a.txt"},
      {decoded("a.txt", "-50"), "a.txt", "文件", "[文件]:a.txt"},
      {decoded("a.txt", "100000000000000000000"), "a.txt", "文件", "[文件]:a.txt"},  // past 64 bits
      {decoded("a.txt", "9223372036854775807"), "a.txt", "文件", "[文件]:a.txt"},
      {decoded("../../../../tmp/owned", "5"), "owned", "5 B", "[文件]:owned"},
      {decoded("/", "5"), "文件", "5 B", "[文件]"},
      {decoded("", "5"), "文件", "5 B", "[文件]"},
      {decoded(std::nullopt, "5"), "文件", "5 B", "[文件]"},
      {decoded("\x01\x1b[2J", "5"), "[2J", "5 B", "[文件]:[2J"},
      {decoded("\x01\x02", "5"), "文件", "5 B", "[文件]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content->name.value_or("(no name)"));
    const QuorvelDisplayMessage d = One(Message(c.content, "bob", 0));
    EXPECT_EQ(d.contentKind.kind(), ConversionKind::file);
    EXPECT_EQ(d.contentTitle, c.title);
    EXPECT_EQ(d.contentSubtitle, c.subtitle);
    EXPECT_EQ(d.text, c.text);
  }
}

// Without a usable target the card names nobody, and its avatar is dropped as well, even if it has
// one. With a target, the card's own avatar comes first, trimmed; a blank one falls back to the
// directory's picture for that user, as for dan, and a user the directory does not know, like eve,
// has none.
TEST_F(NativeIMBridgeConversionTest, ContactCards) {
  dir_.users["dan"] = FakeBridgeDirectory::User("Dan", {}, {}, "https://cdn.example.test/dan");
  struct Case {
    std::optional<std::string> target, avatar, contact, contactAvatar;
  };
  const std::vector<Case> cases = {
      {"   ", "https://cdn.example.test/x", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {" dan ", " https://cdn.example.test/card ", "dan", "https://cdn.example.test/card"},
      {" dan ", " ", "dan", "https://cdn.example.test/dan"},
      {"eve", std::nullopt, "eve", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.value_or("(none)"));
    auto card = std::make_shared<QuorvelCardMessageContent>();
    card->targetId = c.target;
    card->avatar = c.avatar;
    const QuorvelDisplayMessage d = One(Message(card));
    EXPECT_EQ(d.contactUserId, c.contact);
    EXPECT_EQ(d.contactAvatarURL, c.contactAvatar);
  }
}

// The quote look-up and the deleted notice over the real IM service and a
// fresh store.
class NativeIMBridgeStoreTest : public core::stn::testing::StoreTest {
 protected:
  // The store has to be open before anything asks the shared IM service for a message. If opening
  // fails, the ASSERT ends the set-up and gtest skips the test body. No session is connected, so
  // this fixture has no signed-in user.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    QuorvelNativeIMBridge::Services s;
    s.imService = &QuorvelIMService::sharedQuorvelIMService();
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    bridge_ = QuorvelNativeIMBridge::create(std::move(s));
    bridge_->setDirectory(dir_.directory());
  }
  void TearDown() override {
    // The bridge goes first, then the main queue runs dry, and the store closes last, so work
    // still queued can finish while the store is open.
    bridge_.reset();
    main_.RunUntilIdle();
    StoreTest::TearDown();
  }

  // Writes straight into the message table, without the IM service, so the tests control exactly
  // what is stored. Content type 1 is a text whose words sit in searchableContent. The returned
  // row id is the local one, different from the uid that quotes refer to.
  static int64_t Put(int64_t uid, const std::string& text) {
    core::stn::TMessage m;
    m.conversationType = 1;
    m.target = "g1";
    m.from = "bob";
    m.direction = 1;
    m.status = 5;
    m.timestamp = 1000;
    m.messageUid = uid;
    m.content.type = 1;
    m.content.searchableContent = text;
    const int64_t id = core::stn::MessageDB::Instance()->InsertMessage(m);
    EXPECT_GT(id, 0);
    return id;
  }

  // Records every callback, so comparing with a list of one entry also proves the callback ran
  // exactly once. The lambda refers to a local list that is returned right away, so it relies on
  // the answer arriving before markMessageDeleted returns.
  std::vector<std::string> MarkDeleted(QuorvelNativeIMBridge& bridge, int64_t id) {
    std::vector<std::string> calls;
    bridge.markMessageDeleted(id, [&](std::optional<QuorvelNativeIMError> error) {
      calls.push_back(error ? "error " + std::to_string(error->code) : "success");
    });
    return calls;
  }

  dispatch::RunLoop main_;
  dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  qtest::FakeCore core_;
  FakeBridgeDirectory dir_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

TEST_F(NativeIMBridgeStoreTest, QuotesOfStoredMessagesAreFoundByUid) {
  Put(900, "stored words");
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob");
  // Uid 900 is not in the converted list, so the store has to supply the message. Its sender bob
  // replaces the quote's "x" and "X", and its text fills in for the digest the quote lacks.
  auto quoting = Quoting(QuorvelQuoteInfo::initWithMessageUid(900, "x", "X", std::nullopt));
  const auto rows = bridge_->makeDisplayMessages({quoting}, 0, 0);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].quote.has_value());
  EXPECT_EQ(rows[0].quote->senderUserId, "bob");
  EXPECT_EQ(rows[0].quote->senderDisplayName, "Bob");
  EXPECT_EQ(rows[0].quote->messageDigest, "stored words");
  EXPECT_EQ(rows[0].quote->messageKind, ConversionKind::text);
}

TEST_F(NativeIMBridgeStoreTest, MarkMessageDeletedReportsWhatTheStoreHolds) {
  const int64_t id = Put(901, "to go");
  EXPECT_EQ(MarkDeleted(*bridge_, id), std::vector<std::string>{"success"});
  auto stored = QuorvelIMService::sharedQuorvelIMService().getMessage(id);
  ASSERT_NE(stored, nullptr);
  // Deleting keeps the row and swaps its content for a deleted notice, so the message can still be
  // loaded by its id and shown as deleted.
  EXPECT_NE(std::dynamic_pointer_cast<QuorvelDeletedMessageContent>(stored->content), nullptr);
  EXPECT_EQ(QuorvelNativeIMBridge::contentKind(*stored), ConversionKind::deleted);

  // Nothing stored under the id, or no IM service: nothing changed.
  EXPECT_EQ(MarkDeleted(*bridge_, id + 1000), std::vector<std::string>{"error -1"});
  QuorvelNativeIMBridge::Services bare;
  bare.diagnostics = std::make_shared<FakeFailureCapture>();
  bare.notificationCenter = &center_;
  // This bridge shares the store and uses a valid id, so its error comes from the lack of an IM
  // service alone.
  auto without = QuorvelNativeIMBridge::create(std::move(bare));
  EXPECT_EQ(MarkDeleted(*without, id), std::vector<std::string>{"error -1"});
}

}  // namespace
