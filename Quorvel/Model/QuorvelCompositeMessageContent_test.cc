// The composite (forwarded messages) and meeting-minutes contents.
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

// Decoding rebuilds each embedded content through the IM service's shared registry, so each test
// starts with the real content classes registered and leaves the registry empty for whatever runs
// next in the same process.
class QuorvelComposite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied first, so that the registrations below do not add to entries left behind by earlier
    // code.
    QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({});
    for (const auto& c : QuorvelRegisteredContentClasses()) {
      QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
    }
  }
  void TearDown() override { QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({}); }

  // Builds a one-to-one message with fixed sender, uid and time. Passing nullopt as the target
  // gives a message that can be encoded but is dropped on decode; a null content gives one that
  // encode skips.
  static std::shared_ptr<QuorvelMessage> Message(std::shared_ptr<QuorvelMessageContent> content,
                                                 std::optional<std::string> target = "u2") {
    auto m = std::make_shared<QuorvelMessage>();
    m->conversation = QuorvelConversation::initWithConversationType(0, target, 0);
    m->content = std::move(content);
    m->fromUser = "u1";
    // This is 2^32 + 2, so a uid cut to 32 bits anywhere on the way would come back as 2 and fail
    // the checks.
    m->messageUid = 4294967298;
    m->serverTime = 1700000000123;
    return m;
  }
  // Wraps hand-written JSON as a received media payload, which lets a test feed decode shapes that
  // encode would not write. An absent url and an empty one are kept apart here, because the loaded
  // checks use both.
  static std::shared_ptr<QuorvelMessagePayload> Binary(std::string json,
                                                       std::optional<std::string> url = {}) {
    auto p = std::make_shared<QuorvelMediaMessagePayload>();
    p->binaryContent = std::move(json);
    p->remoteMediaUrl = std::move(url);
    return p;
  }
};

// Follows a text and a location through encode and decode, and checks that the list holds just the
// messages that have a content.
TEST_F(QuorvelComposite, EmbedsMessagesThroughTheirOwnContents) {
  auto bitmap = std::make_shared<platform::uikit::CGImage>(90, 60);
  auto location = std::make_shared<QuorvelLocationMessageContent>(
      QuorvelCoordinate{1, 2}, "L", platform::uikit::UIImage::imageWithCGImage(bitmap));
  QuorvelCompositeMessageContent composite;
  composite.title = "记录";
  // Four messages go in and two come out: the one with a null content and the default-built one
  // are left out by encode without failing the rest.
  composite.messages = {Message(std::make_shared<QuorvelTextMessageContent>("T")),
                        Message(location), Message(nullptr), std::make_shared<QuorvelMessage>()};
  auto p = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(composite.encode());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->contentType, 11);
  EXPECT_EQ(p->mediaType, 4);
  // The searchable texts of the embedded messages, "T" and "L", are joined with a blank, so a
  // search can find the record by what it holds.
  EXPECT_EQ(p->searchableContent, "T L");
  auto ms = QuorvelJSON::objectFromText(p->binaryContent)["ms"];
  ASSERT_EQ(ms.size(), 2u);
  // Each content's own encode decides which keys appear: the text travels as searchable content
  // alone, while the location also fills content and, with its thumbnail, the binary part.
  EXPECT_TRUE(ms[0].contains("csc"));
  EXPECT_FALSE(ms[0].contains("cc"));
  EXPECT_TRUE(ms[1].contains("cc") && ms[1].contains("cbc"));

  QuorvelCompositeMessageContent back;
  back.decode(p);
  EXPECT_TRUE(back.loaded);
  EXPECT_EQ(back.title, "记录");
  ASSERT_EQ(back.messages.size(), 2u);
  EXPECT_EQ(back.messages[0]->messageUid, 4294967298);
  EXPECT_EQ(back.messages[0]->serverTime, 1700000000123);
  EXPECT_EQ(back.messages[0]->fromUser, "u1");
  auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(back.messages[0]->content);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "T");
  auto place = std::dynamic_pointer_cast<QuorvelLocationMessageContent>(back.messages[1]->content);
  ASSERT_NE(place, nullptr);
  // The picture survives only if the binary part went through Base64 and back into the location's
  // decode.
  EXPECT_NE(place->thumbnail(), nullptr);
  EXPECT_EQ(back.digest(nullptr), "[聊天记录] 记录");
}

// Covers recursion, where a composite is embedded as an ordinary message, and the differing
// treatment of a missing target by encode and decode.
TEST_F(QuorvelComposite, NestedCompositeAndDroppedTargets) {
  auto inner = std::make_shared<QuorvelCompositeMessageContent>();
  inner->messages = {Message(std::make_shared<QuorvelTextMessageContent>("deep"))};
  QuorvelCompositeMessageContent outer;
  outer.messages = {Message(inner),
                    Message(std::make_shared<QuorvelTextMessageContent>("x"), std::nullopt)};
  auto encoded = outer.encode();
  auto ms = QuorvelJSON::objectFromText(encoded->binaryContent)["ms"];
  ASSERT_EQ(ms.size(), 2u);
  // The inner composite travels whole, as the Base64 text of its own JSON.
  EXPECT_EQ(QuorvelJSON::base64DecodeStrict(ms[0]["cbc"].get<std::string>()),
            inner->encode()->binaryContent);
  // The inner composite is described by its own type and media type, which is how decode finds the
  // composite class again in the registry.
  EXPECT_EQ(ms[0]["ctype"], 11);
  EXPECT_EQ(ms[0]["mt"], 4);
  // Encode keeps the message and merely omits the key; it is decode that drops it, which is why
  // two entries here become one below.
  EXPECT_FALSE(ms[1].contains("target"));
  QuorvelCompositeMessageContent back;
  back.decode(encoded);
  ASSERT_EQ(back.messages.size(), 1u);  // the one without a target is dropped
  auto nested =
      std::dynamic_pointer_cast<QuorvelCompositeMessageContent>(back.messages[0]->content);
  ASSERT_NE(nested, nullptr);
  ASSERT_EQ(nested->messages.size(), 1u);
  EXPECT_EQ(nested->messages[0]->digest(), "deep");
  // With no title the digest is the bracket alone, without the blank that would separate the two.
  EXPECT_EQ(back.digest(nullptr), "[聊天记录]");
}

// Covers the split form of 64-bit integers, the loaded flag and the trimming of the digest, on one
// object that is decoded again and again, so each decode must replace the earlier result.
TEST_F(QuorvelComposite, WideIntegersAndLoaded) {
  QuorvelCompositeMessageContent c;
  // The split uid gives 1 * 2^32 + 2 = 4294967298. A number written as text is not parsed and
  // reads as 0.
  c.decode(Binary(R"({"ms":[{"target":"t","uid":{"high":1,"low":2}},{"target":"t","uid":"5"}]})"));
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0]->messageUid, 4294967298);
  EXPECT_EQ(c.messages[1]->messageUid, 0);

  // The same empty list gives both answers: with a URL the record is still to be fetched from the
  // file, while an empty URL counts as no file, so nothing more is awaited.
  c.decode(Binary(R"({"ms":[]})", "https://files.example/r"));
  EXPECT_FALSE(c.loaded);
  c.decode(Binary(R"({"ms":[]})", ""));
  EXPECT_TRUE(c.loaded);
  // One element that is not an object voids the whole list, including the good message before it.
  // No file is named, so the record still counts as loaded.
  c.decode(Binary(R"({"ms":[{"target":"t"},5]})"));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_TRUE(c.loaded);

  // Only the ends of the whole digest are cut: the blank after the bracket
  // and the title's own leading blank stay.
  c.title = " t ";
  EXPECT_EQ(c.digest(nullptr), "[聊天记录]  t");
  // Unicode blanks are cut as well; a line break stays.
  c.title = "t\u3000\u00a0";
  EXPECT_EQ(c.digest(nullptr), "[聊天记录] t");
  c.title = "t\n";
  EXPECT_EQ(c.digest(nullptr), "[聊天记录] t\n");
}

// Collects the member names so that a comparison catches an unexpected key as well as a missing
// one, whatever their order.
std::set<std::string> Keys(const QuorvelJSON::Object& o) {
  std::set<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.insert(it.key());
  return keys;
}

// An unknown content hands back the payload it was decoded from, so it
// carries every payload field into the record and back out unchanged.
std::shared_ptr<QuorvelUnknownMessageContent> Unknown(std::shared_ptr<QuorvelMessagePayload> p) {
  auto content = std::make_shared<QuorvelUnknownMessageContent>();
  content->decode(std::move(p));
  return content;
}

// Sends a message with every carried field set and one with almost none through a record, then
// checks both the exact keys written and the values read back. A new carried field needs its key
// in the sets below.
TEST_F(QuorvelComposite, EveryFieldOfAnEmbeddedMessageTravels) {
  auto full = std::make_shared<QuorvelMediaMessagePayload>();
  // No registered class has this type, so decode falls back to the unknown content, whose original
  // payload exposes the raw fields to the checks.
  full->contentType = 9999;
  full->searchableContent = "s";
  full->pushContent = "pc";
  full->pushData = "pd";
  full->content = "c";
  // The explicit length keeps the leading NUL, at which a plain literal would end, and 0xff is not
  // valid UTF-8, so the bytes cannot travel as JSON text.
  full->binaryContent = std::string("\0\xff\x01\x02", 4);
  // This and the local media path are set only to prove that device-local values stay out of the
  // record.
  full->localContent = "never carried";
  full->mentionedType = 1;
  full->mentionedTargets = std::vector<std::string>{"m2", "m1"};
  full->extra = "e";
  full->mediaType = 3;
  full->remoteMediaUrl = "https://files.example/v";
  full->localMediaPath = "/never/carried";
  auto m = std::make_shared<QuorvelMessage>();
  m->conversation = QuorvelConversation::initWithConversationType(1, "g1", 2);
  m->content = Unknown(full);
  // The local id and the expire duration have no key in the record, so they come back as 0.
  m->messageId = 77;
  m->messageUid = -9000000000;
  m->fromUser = "u1";
  // Deliberately not in alphabetical order, so a sorted or set-based copy would be noticed.
  m->toUsers = std::vector<std::string>{"b", "a"};
  m->direction = 1;
  m->status = 6;
  m->localExtra = "le";
  m->serverTime = 1700000000123;
  m->expireDuration = 30;

  // The other extreme: a plain payload with every optional absent or empty.
  auto bare = std::make_shared<QuorvelMessagePayload>();
  bare->contentType = 9998;
  // An empty binary content or list is written like an absent one, with no key, so the difference
  // is lost and it reads back as nullopt.
  bare->binaryContent = "";
  bare->mentionedTargets = std::vector<std::string>{};
  auto sparse = std::make_shared<QuorvelMessage>();
  sparse->conversation = QuorvelConversation::initWithConversationType(0, "u2", 0);
  sparse->content = Unknown(bare);
  sparse->toUsers = std::vector<std::string>{};

  QuorvelCompositeMessageContent composite;
  composite.messages = {m, sparse};
  auto p = composite.encode();
  auto ms = QuorvelJSON::objectFromText(p->binaryContent)["ms"];
  ASSERT_EQ(ms.size(), 2u);
  // These eight keys are written even when their value is 0; every other key depends on its field
  // having something in it.
  const std::set<std::string> always = {"uid",    "type",       "line",  "direction",
                                        "status", "serverTime", "ctype", "cmt"};
  std::set<std::string> all = always;
  all.insert(
      {"target", "from", "tos", "le", "csc", "cpc", "cpd", "cc", "cbc", "cmts", "ce", "mt", "mru"});
  EXPECT_EQ(Keys(ms[0]), all);
  std::set<std::string> least = always;
  least.insert("target");
  EXPECT_EQ(Keys(ms[1]), least);
  // The bytes 00 FF 01 give "AP8B", and the last byte 02 gives "Ag==" with its padding.
  EXPECT_EQ(ms[0]["cbc"], "AP8BAg==");
  // The payload the embedded content keeps is not changed by being embedded.
  EXPECT_EQ(full->localMediaPath, "/never/carried");

  QuorvelCompositeMessageContent back;
  back.decode(p);
  ASSERT_EQ(back.messages.size(), 2u);
  const QuorvelMessage& r = *back.messages[0];
  EXPECT_EQ(r.messageId, 0);
  EXPECT_EQ(r.expireDuration, 0);
  EXPECT_EQ(r.messageUid, -9000000000);
  EXPECT_EQ(r.conversation->conversationType, 1);
  EXPECT_EQ(r.conversation->targetId, "g1");
  EXPECT_EQ(r.conversation->line, 2);
  EXPECT_EQ(r.fromUser, "u1");
  EXPECT_EQ(r.toUsers, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(r.direction, 1);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.localExtra, "le");
  EXPECT_EQ(r.serverTime, 1700000000123);
  // The cast results are asserted before use, since the checks after them read through the
  // pointers.
  auto unknown = std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(r.content);
  ASSERT_NE(unknown, nullptr);
  auto q = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(unknown->originalPayload);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->contentType, 9999);
  EXPECT_EQ(q->searchableContent, "s");
  EXPECT_EQ(q->pushContent, "pc");
  EXPECT_EQ(q->pushData, "pd");
  EXPECT_EQ(q->content, "c");
  EXPECT_EQ(q->binaryContent, full->binaryContent);
  EXPECT_EQ(q->localContent, std::nullopt);
  EXPECT_EQ(q->mentionedType, 1);
  EXPECT_EQ(q->mentionedTargets, full->mentionedTargets);
  EXPECT_EQ(q->extra, "e");
  EXPECT_EQ(q->mediaType, 3);
  EXPECT_EQ(q->remoteMediaUrl, "https://files.example/v");
  EXPECT_EQ(q->localMediaPath, std::nullopt);

  const QuorvelMessage& s = *back.messages[1];
  EXPECT_EQ(s.fromUser, std::nullopt);
  EXPECT_EQ(s.toUsers, std::nullopt);
  auto q2 = std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(s.content)->originalPayload;
  EXPECT_EQ(q2->contentType, 9998);
  EXPECT_EQ(q2->binaryContent, std::nullopt);
  EXPECT_EQ(q2->mentionedTargets, std::nullopt);
  EXPECT_EQ(q2->searchableContent, std::nullopt);
}

// One embedded object per case, decoded alone; each case reads one value of
// the rebuilt message.
TEST_F(QuorvelComposite, EmbeddedValuesOfTheWrongKind) {
  using Read = std::function<int64_t(const QuorvelMessage&)>;
  // The readers all return int64_t, so fields of different meaning fit one table.
  const Read uid = [](const QuorvelMessage& m) { return m.messageUid; };
  const Read time = [](const QuorvelMessage& m) { return m.serverTime; };
  // The conversation can be read without a check because each case has a target, without which the
  // message would have been dropped.
  const Read type = [](const QuorvelMessage& m) { return m.conversation->conversationType; };
  const Read line = [](const QuorvelMessage& m) { return m.conversation->line; };
  const Read direction = [](const QuorvelMessage& m) { return m.direction; };
  const Read status = [](const QuorvelMessage& m) { return m.status; };
  struct Case {
    const char* fields;  // after "target":"t"
    Read read;
    int64_t expected;
  };
  // Fractions are cut, 7.9 to 7, and other kinds give 0. In the split form each half is reduced to
  // 32 bits: high 4294967297 becomes 1 and low -1 becomes 0xFFFFFFFF, together 8589934591. A half
  // may itself be split, so {"low":3} as high gives 3 * 2^32, while the text "9" as low gives 0.
  // Conversation types outside 0..3 become 0.
  const Case cases[] = {
      {R"("uid":-5)", uid, -5},
      {R"("uid":7.9)", uid, 7},
      {R"("uid":true)", uid, 0},
      {R"("uid":[1])", uid, 0},
      {R"("uid":{"low":5})", uid, 5},
      {R"("uid":{"high":1})", uid, int64_t(1) << 32},
      {R"("uid":{"high":4294967297,"low":-1})", uid, (int64_t(1) << 32) | 0xFFFFFFFF},
      {R"("uid":{"high":{"low":3},"low":"9"})", uid, int64_t(3) << 32},
      {R"("serverTime":{"high":0,"low":1700000000})", time, 1700000000},
      {R"("serverTime":"1700000000")", time, 0},
      {R"("type":1.9,"line":2.5)", type, 1},
      {R"("type":1.9,"line":2.5)", line, 2},
      {R"("type":7)", type, 0},
      {R"("type":-1)", type, 0},
      {R"("type":"1")", type, 0},
      {R"("direction":1.7)", direction, 1},
      {R"("status":"5")", status, 0},
      {R"("status":false)", status, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // A fresh composite for each case, so no value can be left over from the one before.
    QuorvelCompositeMessageContent composite;
    composite.decode(Binary(std::string(R"({"ms":[{"target":"t",)") + c.fields + "}]}"));
    ASSERT_EQ(composite.messages.size(), 1u);
    EXPECT_EQ(c.read(*composite.messages[0]), c.expected);
  }

  QuorvelCompositeMessageContent composite;
  // Of five objects the first two have no text as target and are dropped one by one, unlike a
  // non-object element, which voids the list. The other three stay, with their wrongly typed
  // fields read as absent.
  composite.decode(Binary(R"({"ms":[{"target":5},{},{"target":"t","from":1,"le":["x"],
      "tos":["a",1],"ctype":9999,"cc":2,"cmts":["a",{}],"cbc":"AA\nE=","mru":false},
      {"target":"t","ctype":9999,"tos":"a","cmts":"a","cbc":"not base64"},
      {"target":"t","ctype":9999,"cbc":"AAE="}]})"));
  ASSERT_EQ(composite.messages.size(), 3u);
  const QuorvelMessage& wrong = *composite.messages[0];
  EXPECT_EQ(wrong.fromUser, std::nullopt);
  EXPECT_EQ(wrong.localExtra, std::nullopt);
  // One element that is not text makes the whole list absent; "a" is not kept on its own.
  EXPECT_EQ(wrong.toUsers, std::nullopt);
  // The cast is not checked, so this helper fits only messages whose type is unregistered, as 9999
  // is.
  auto payload = [](const QuorvelMessage& m) {
    return std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(m.content)->originalPayload;
  };
  EXPECT_EQ(payload(wrong)->content, std::nullopt);
  EXPECT_EQ(payload(wrong)->mentionedTargets, std::nullopt);
  EXPECT_EQ(payload(wrong)->binaryContent, std::nullopt);  // a line break is not Base64
  EXPECT_EQ(std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(payload(wrong))->remoteMediaUrl,
            std::nullopt);
  EXPECT_EQ(composite.messages[1]->toUsers, std::nullopt);
  EXPECT_EQ(payload(*composite.messages[1])->mentionedTargets, std::nullopt);
  EXPECT_EQ(payload(*composite.messages[1])->binaryContent, std::nullopt);
  EXPECT_EQ(payload(*composite.messages[2])->binaryContent, std::string("\0\1", 2));
}

// Shows which state outlives a second decode: the URL and local path depend on the kind of
// payload, while title, extra and messages are replaced.
TEST_F(QuorvelComposite, PayloadFormsOnDecode) {
  QuorvelCompositeMessageContent c;
  c.decode(Binary(R"({"ms":[{"target":"t"}]})", "https://files.example/r"));
  ASSERT_EQ(c.messages.size(), 1u);
  // Set by hand to values no payload carried, so that what is left after the next decode is
  // plainly the kept state.
  c.remoteUrl = "https://files.example/kept";
  c.setLocalPath("/kept");
  c.extra = "x";
  c.title = "old";

  // A plain payload leaves the URL and the path as they were.
  auto plain = std::make_shared<QuorvelMessagePayload>();
  plain->binaryContent = "not JSON";
  c.decode(plain);
  EXPECT_EQ(c.remoteUrl, "https://files.example/kept");
  EXPECT_EQ(c.localPath(), "/kept");
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.title, std::nullopt);
  EXPECT_EQ(c.extra, std::nullopt);
  EXPECT_FALSE(c.loaded);  // nothing embedded, and a file is named

  // A null payload also leaves the URL alone, and with it the answer that the record has yet to be
  // fetched.
  c.decode(nullptr);
  EXPECT_EQ(c.remoteUrl, "https://files.example/kept");
  EXPECT_FALSE(c.loaded);

  // A list of the wrong kind, a root that is an array and a missing list all count as nothing
  // embedded.
  for (const char* json : {R"({"ms":{}})", R"({"ms":"x"})", R"([{"ms":[]}])", "{}"}) {
    SCOPED_TRACE(json);
    c.decode(Binary(json, "u"));
    EXPECT_TRUE(c.messages.empty());
    EXPECT_FALSE(c.loaded);
    // A media payload without a URL clears the "u" of the decode before, where a plain payload
    // would have kept it; hence loaded turns true.
    c.decode(Binary(json));
    EXPECT_TRUE(c.loaded);
  }
}

// Text that is not valid UTF-8 cannot be written as JSON. One such message costs the record its
// whole list, the good message included, but type and title are still sent.
TEST_F(QuorvelComposite, UnserialisableRecordIsSentWithoutBinaryContent) {
  QuorvelCompositeMessageContent composite;
  composite.title = "t";
  composite.messages = {Message(std::make_shared<QuorvelTextMessageContent>("ok")),
                        Message(std::make_shared<QuorvelTextMessageContent>("bad \xff"))};
  auto p = composite.encode();
  EXPECT_EQ(p->contentType, 11);
  EXPECT_EQ(p->content, "t");
  EXPECT_EQ(p->binaryContent, std::nullopt);

  composite.messages.clear();
  // An empty record still writes its list, which sets it apart from the failed case above, where
  // the binary content is absent.
  EXPECT_EQ(composite.encode()->binaryContent, R"({"ms":[]})");
  EXPECT_EQ(composite.encode()->searchableContent, std::nullopt);
}

// Needs no registry, since the content is decoded directly and not looked up by type; hence a
// plain TEST.
TEST(QuorvelMeetingMinutes, IdAsJsonOrBase64) {
  QuorvelMeetingMinutesMessageContent minutes;
  EXPECT_EQ(minutes.digest(nullptr), "[会议纪要]");
  // An empty id counts as none, so no JSON is written for it.
  minutes.meetingId = "";
  EXPECT_EQ(minutes.encode()->binaryContent, std::nullopt);
  minutes.meetingId = "m1";
  minutes.text = "notes";
  QuorvelMeetingMinutesMessageContent back;
  back.decode(minutes.encode());
  EXPECT_EQ(back.meetingId, "m1");
  // The text takes the place of the bracketed label, which is only the fallback when there is
  // none.
  EXPECT_EQ(back.digest(nullptr), "notes");

  auto p = std::make_shared<QuorvelMessagePayload>();
  p->binaryContent = "eyJtZWV0aW5nSWQiOiJtMSJ9";  // {"meetingId":"m1"}
  p->content = "Title";
  // The same object is decoded again, so "Title" must replace the earlier "notes".
  back.decode(p);
  EXPECT_EQ(back.meetingId, "m1");
  EXPECT_EQ(back.digest(nullptr), "Title");
}

}  // namespace
