/*
 * Checks the message conversions against the real content classes and the two shared services.
 * Most tests build a record or a content by hand, convert it and compare single fields, while the
 * round trip sends a filled sample of every registered class out, back and out again. The fixture
 * resets the IM service's class registry around each test, because message resolves content
 * through it. The inputs lean on the edges: numbers beyond 32 bits, bytes that are not UTF-8,
 * embedded zeros, absent values and empty lists.
 */
#include "LegacyIM/Service/QuorvelCoreConversions.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <tuple>
#include <typeindex>

#include "LegacyIM/Service/QuorvelContentSamples_test.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

using core::stn::TMessage;
using core::stn::TMessageContent;

// Packs the content fields into one tuple, so a single comparison covers a whole record. A field
// added to the record must be added here too, or the round trip will not notice when it gets lost.
auto Fields(const TMessageContent& c) {
  return std::make_tuple(c.type, c.searchableContent, c.pushContent, c.pushData, c.content,
                         c.binaryContent, c.localContent, c.mediaType, c.remoteMediaUrl,
                         c.localMediaPath, c.expireDuration, c.mentionedType, c.mentionedTargets,
                         c.extra);
}

// A content whose encode hands back a payload of the test's choosing.
struct FixedPayloadContent : QuorvelMessageContent {
  // May be null, which stands for a content that encodes nothing.
  std::shared_ptr<QuorvelMessagePayload> payload;
  std::shared_ptr<QuorvelMessagePayload> encode() const override { return payload; }
};

// The IM service is one shared instance, so the registry is emptied and refilled before each test
// and emptied again afterwards. Without the refill, loaded content could not be resolved to its
// own class.
class QuorvelCoreConversionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service().setMessageContentMaps({});
    for (const auto& c : QuorvelRegisteredContentClasses()) service().registerMessageContent(c);
  }
  void TearDown() override { service().setMessageContentMaps({}); }
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }

  // Builds an incoming record around the given content. The target must not be empty, or message
  // would return null. The message uid is 2^32 + 3, so a cut to 32 bits would show up as 3, and
  // the timestamp does not fit in 32 bits either. The line is left at its default.
  static TMessage Received(const TMessageContent& content) {
    TMessage m;
    m.conversationType = 1;
    m.target = "g1";
    m.from = "u2";
    m.content = content;
    m.messageId = 12;
    m.messageUid = 4294967299;
    m.direction = 1;
    m.status = 5;
    m.timestamp = 1700000000123;
    return m;
  }
};

TEST_F(QuorvelCoreConversionsTest, EveryRegisteredClassRoundTrips) {
  const auto samples = quorvel_samples::FilledContents();
  std::set<std::type_index> sampled;
  // Dereferencing gives the dynamic type, so the set holds the concrete content classes.
  for (const auto& s : samples) sampled.insert(typeid(*s));
  for (const auto& c : QuorvelRegisteredContentClasses()) {
    // A class registered without a sample fails here by name, instead of silently missing from the
    // loop below.
    EXPECT_EQ(sampled.count(typeid(*c.make())), 1u) << c.name << " has no sample";
  }

  for (const auto& sample : samples) {
    SCOPED_TRACE(typeid(*sample).name());
    const TMessageContent sent = QuorvelCoreConversions::contentRecord(*sample);
    std::shared_ptr<QuorvelMessage> back = QuorvelCoreConversions::message(Received(sent));
    // Fatal checks, since the lines below dereference both pointers.
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->content, nullptr);
    // The business notice is encoded with type 0, which no class claims, so
    // it comes back as unknown content keeping what was sent.
    if (dynamic_cast<QuorvelBusinessNotificationMessageContent*>(sample.get())) {
      EXPECT_EQ(sent.type, 0);
      EXPECT_NE(dynamic_cast<QuorvelUnknownMessageContent*>(back->content.get()), nullptr);
    } else {
      EXPECT_NE(sent.type, 0);
      EXPECT_EQ(std::type_index(typeid(*back->content)), std::type_index(typeid(*sample)));
    }
    // Encoding the loaded content again must give the first record. This compares contents of any
    // class through their records, and for the unknown content it shows that the kept payload
    // loses nothing.
    EXPECT_EQ(Fields(QuorvelCoreConversions::contentRecord(*back->content)), Fields(sent));
  }
}

TEST_F(QuorvelCoreConversionsTest, OutgoingContentRecord) {
  auto payload = std::make_shared<QuorvelMessagePayload>();
  // Both numbers lie outside the 32-bit range and have only zeros in their low 32 bits, so
  // truncating would give 0 while clamping gives the maximum and the minimum.
  payload->contentType = int64_t(1) << 40;
  payload->mentionedType = -(int64_t(1) << 40);
  payload->pushContent = "push";
  payload->pushData = "data";
  payload->localContent = "kept on this device";
  // Out of alphabetical order on purpose: the record must keep the order given.
  payload->mentionedTargets = std::vector<std::string>{"c", "a", "b"};
  payload->extra = "written by encode";
  FixedPayloadContent content;
  content.payload = payload;
  // Payload and content both have an extra here, and the content's must win.
  content.extra = "the content's own";

  TMessageContent r = QuorvelCoreConversions::contentRecord(content);
  EXPECT_EQ(r.type, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.mentionedType, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.pushContent, "push");
  EXPECT_EQ(r.pushData, "data");
  EXPECT_EQ(r.localContent, "kept on this device");
  // Absent texts and bytes become empty.
  EXPECT_EQ(r.searchableContent, "");
  EXPECT_EQ(r.content, "");
  EXPECT_EQ(r.binaryContent, "");
  EXPECT_EQ(r.mentionedTargets, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(r.extra, "the content's own");
  // The test and the content share this payload object, so a write by contentRecord would be
  // visible here.
  EXPECT_EQ(payload->extra, "written by encode") << "the encoded payload was changed";

  // Without one of its own, the encoded extra is not lost.
  content.extra.reset();
  EXPECT_EQ(QuorvelCoreConversions::contentRecord(content).extra, "written by encode");

  // Exact bytes, zeros included.
  payload->binaryContent = std::string("\x00\xff\x01", 3);
  EXPECT_EQ(QuorvelCoreConversions::contentRecord(content).binaryContent,
            std::string("\x00\xff\x01", 3));

  // A content that encodes nothing gives an empty record with its extra.
  content.payload = nullptr;
  // The record takes the extra before it looks at the payload, so it is kept even when there is
  // none.
  content.extra = "x";
  TMessageContent none = QuorvelCoreConversions::contentRecord(content);
  EXPECT_EQ(none.type, 0);
  EXPECT_EQ(none.extra, "x");
}

TEST_F(QuorvelCoreConversionsTest, MediaFieldsOnlyFromMediaPayloads) {
  auto media = std::make_shared<QuorvelMediaMessagePayload>();
  media->contentType = 3;
  // 2^33 is past the 32-bit maximum, so the media type has to be clamped like the content type.
  media->mediaType = int64_t(1) << 33;
  media->remoteMediaUrl = "https://media.test/i.jpg";
  media->localMediaPath = "/var/quorvel/i.jpg";
  FixedPayloadContent content;
  content.payload = media;
  TMessageContent r = QuorvelCoreConversions::contentRecord(content);
  EXPECT_EQ(r.mediaType, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.remoteMediaUrl, "https://media.test/i.jpg");
  EXPECT_EQ(r.localMediaPath, "/var/quorvel/i.jpg");

  // The composite is a media kind too.
  QuorvelCompositeMessageContent composite;
  composite.remoteUrl = "https://media.test/c.json";
  TMessageContent c = QuorvelCoreConversions::contentRecord(composite);
  // Nothing in this test sets the 4; it comes from the composite's own encoding.
  EXPECT_EQ(c.mediaType, 4);
  EXPECT_EQ(c.remoteMediaUrl, "https://media.test/c.json");

  TMessageContent plain =
      QuorvelCoreConversions::contentRecord(QuorvelTextMessageContent(std::string("hi")));
  EXPECT_EQ(plain.mediaType, 0);
  EXPECT_EQ(plain.remoteMediaUrl, "");
  EXPECT_EQ(plain.localMediaPath, "");

  // Loaded messages always get a media payload, whatever their kind.
  TMessageContent text = plain;
  // The content type is still that of a text, yet the path must come through, because payload
  // copies the media fields without looking at the type.
  text.localMediaPath = "/var/quorvel/left-over";
  auto p = QuorvelCoreConversions::payload(text);
  EXPECT_EQ(p->mediaType, 0);
  EXPECT_EQ(p->remoteMediaUrl, "");
  EXPECT_EQ(p->localMediaPath, "/var/quorvel/left-over");
}

// Runs every text field through every sample value, 8 fields by 6 values, so a field that skips
// the UTF-8 rule is caught on its own.
TEST_F(QuorvelCoreConversionsTest, LoadedTextsAreEmptyOrAbsentOnlyWhenNotUtf8) {
  using Text = std::optional<std::string> QuorvelMessagePayload::*;
  using MediaText = std::optional<std::string> QuorvelMediaMessagePayload::*;
  struct Case {
    const char* name;
    std::string TMessageContent::*record;
    // A pointer to a base class member converts to a pointer to a derived class member, so the
    // fields of the plain payload and those of the media payload fit in one table.
    MediaText payload;
  };
  const std::vector<Case> cases = {
      {"searchableContent", &TMessageContent::searchableContent,
       Text(&QuorvelMessagePayload::searchableContent)},
      {"pushContent", &TMessageContent::pushContent, Text(&QuorvelMessagePayload::pushContent)},
      {"pushData", &TMessageContent::pushData, Text(&QuorvelMessagePayload::pushData)},
      {"content", &TMessageContent::content, Text(&QuorvelMessagePayload::content)},
      {"localContent", &TMessageContent::localContent, Text(&QuorvelMessagePayload::localContent)},
      {"extra", &TMessageContent::extra, Text(&QuorvelMessagePayload::extra)},
      {"remoteMediaUrl", &TMessageContent::remoteMediaUrl,
       &QuorvelMediaMessagePayload::remoteMediaUrl},
      {"localMediaPath", &TMessageContent::localMediaPath,
       &QuorvelMediaMessagePayload::localMediaPath},
  };
  // The first pair tells empty from absent: an empty text must stay present.
  const std::vector<std::pair<std::string, std::optional<std::string>>> values = {
      {"", ""},
      {"plain", "plain"},
      {"中文", "中文"},
      {"\xff\xfe", std::nullopt},
      {"\xc0\xaf", std::nullopt},      // overlong '/'
      {"\xed\xa0\x80", std::nullopt},  // a surrogate
  };
  for (const Case& c : cases) {
    for (const auto& [bytes, expected] : values) {
      // Names the field and the bytes, as the failing line alone would not tell which of the 48
      // rounds broke.
      SCOPED_TRACE(std::string(c.name) + " <" + bytes + ">");
      TMessageContent record;
      record.*c.record = bytes;
      auto p = QuorvelCoreConversions::payload(record);
      EXPECT_EQ((*p).*c.payload, expected);
    }
  }

  // The bytes are always present, also when there are none.
  TMessageContent record;
  // An absent optional never equals a value, so this also proves that the bytes are present.
  EXPECT_EQ(QuorvelCoreConversions::payload(record)->binaryContent, "");
  // Not valid UTF-8, so these bytes would vanish if they were treated as a text. The length keeps
  // the trailing zero.
  record.binaryContent = std::string("\xff\x00", 2);
  EXPECT_EQ(QuorvelCoreConversions::payload(record)->binaryContent, std::string("\xff\x00", 2));
  EXPECT_EQ(QuorvelCoreConversions::payload(record)->mentionedTargets, std::vector<std::string>{});
}

TEST_F(QuorvelCoreConversionsTest, LoadedMessage) {
  TMessageContent content;
  // The type a text content is encoded with, so the registry filled in SetUp resolves it to the
  // text class.
  content.type = 1;
  content.searchableContent = "hi @c @a";
  content.localContent = "draft-state";
  content.expireDuration = 30;
  content.mentionedType = 1;
  content.mentionedTargets = {"c", "a", "b"};
  TMessage record = Received(content);
  record.to = {"u5", "u4"};

  auto m = QuorvelCoreConversions::message(record);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fromUser, "u2");
  ASSERT_NE(m->conversation, nullptr);
  EXPECT_EQ(m->conversation->conversationType, 1);
  EXPECT_EQ(m->conversation->targetId, "g1");
  EXPECT_EQ(m->conversation->line, 0);
  EXPECT_EQ(m->messageId, 12);
  EXPECT_EQ(m->messageUid, 4294967299);
  EXPECT_EQ(m->serverTime, 1700000000123);
  // The record keeps the duration on its content, the model on the message.
  EXPECT_EQ(m->expireDuration, 30);
  EXPECT_EQ(m->toUsers, (std::vector<std::string>{"u5", "u4"}));
  EXPECT_EQ(m->direction, 1);
  EXPECT_EQ(m->status, 5);
  EXPECT_EQ(m->localExtra, "draft-state");
  auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(m->content);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "hi @c @a");
  // The mentioned users reach the content through the payload, in the record's order.
  EXPECT_EQ(text->mentionedUserIds, (std::vector<std::string>{"c", "a", "b"}));

  // No recipients is an empty list, not an absent one.
  record.to.clear();
  EXPECT_EQ(QuorvelCoreConversions::message(record)->toUsers, std::vector<std::string>{});
  // A raw conversation type outside 0..3 is kept as 0.
  record.conversationType = 7;
  // The conversion passes the 7 on as it is; the conversation's initializer turns it into 0.
  EXPECT_EQ(QuorvelCoreConversions::message(record)->conversation->conversationType, 0);
}

TEST_F(QuorvelCoreConversionsTest, NoMessageWithoutConversationTarget) {
  TMessage empty = Received(TMessageContent());
  empty.target.clear();
  EXPECT_EQ(QuorvelCoreConversions::message(empty), nullptr);

  // Two good records around one without a target: the middle one must be dropped and the order of
  // the others kept.
  TMessage first = Received(TMessageContent());
  first.messageId = 1;
  TMessage third = first;
  third.messageId = 3;
  auto list = QuorvelCoreConversions::messages({first, empty, third});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->messageId, 1);
  EXPECT_EQ(list[1]->messageId, 3);
}

TEST_F(QuorvelCoreConversionsTest, MessageRecordForSending) {
  QuorvelMessage m;
  m.conversation = QuorvelConversation::initWithConversationType(1, "g1", 2);
  m.toUsers = std::vector<std::string>{"u3", "u2"};
  m.content = std::make_shared<QuorvelTextMessageContent>("hello");
  // 2^35 milliseconds or not, the number exceeds 32 bits and must end at the maximum.
  m.expireDuration = int64_t(1) << 35;
  // What a loaded message carries must not leak into the send.
  m.direction = 1;
  m.status = 5;
  m.messageUid = 99;
  m.fromUser = "someone-else";

  // Passing the time in makes the timestamp exact; the shorter overload reads the clock.
  TMessage r = QuorvelCoreConversions::messageRecordForSending(m, "me", 1700000000123);
  EXPECT_EQ(r.conversationType, 1);
  EXPECT_EQ(r.target, "g1");
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.from, "me");
  EXPECT_EQ(r.to, (std::vector<std::string>{"u3", "u2"}));
  EXPECT_EQ(r.direction, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.timestamp, 1700000000123);
  // The 99 set above is not copied: an outgoing record leaves both ids at 0.
  EXPECT_EQ(r.messageUid, 0);
  EXPECT_EQ(r.messageId, 0);
  EXPECT_EQ(r.content.type, 1);
  EXPECT_EQ(r.content.searchableContent, "hello");
  EXPECT_EQ(r.content.expireDuration, std::numeric_limits<int32_t>::max());

  // Without arguments: the network service's user.
  QuorvelNetworkService::sharedInstance().setUserId("alice");
  EXPECT_EQ(QuorvelCoreConversions::messageRecordForSending(m).from, "alice");
  // Covers the case without a user, and also takes the name out of the shared service, which the
  // fixture does not reset.
  QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
  EXPECT_EQ(QuorvelCoreConversions::messageRecordForSending(m).from, "");
}

}  // namespace
