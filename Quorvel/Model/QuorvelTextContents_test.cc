// The text, quote, typing, streaming, transcription and unknown contents.
#include <gtest/gtest.h>

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

// A media payload handed out as its base type with only contentType filled in; each test sets the
// fields it needs and the rest keep their defaults.
std::shared_ptr<QuorvelMessagePayload> Payload(int64_t type) {
  auto p = std::make_shared<QuorvelMediaMessagePayload>();
  p->contentType = type;
  return p;
}

// Ids must travel in the order given, so u2 stays before u1.
TEST(QuorvelTextMessageContent, MentionsEncodeOnlyForUsers) {
  QuorvelTextMessageContent text("hi");
  text.extra = "e";
  text.mentionType = QuorvelMentionType::users;
  text.mentionedUserIds = {"u2", "u1"};
  auto p = text.encode();
  EXPECT_EQ(p->contentType, 1);
  EXPECT_EQ(p->searchableContent, "hi");
  EXPECT_EQ(p->extra, "e");
  EXPECT_EQ(p->mentionedType, 1);
  EXPECT_EQ(p->mentionedTargets, (std::vector<std::string>{"u2", "u1"}));
  EXPECT_FALSE(p->content || p->pushContent || p->pushData || p->binaryContent);

  // mentionedUserIds still holds both ids here, yet encode copies them only for the users type, so
  // the list is absent rather than empty.
  text.mentionType = QuorvelMentionType::all;
  p = text.encode();
  EXPECT_EQ(p->mentionedType, 2);
  EXPECT_EQ(p->mentionedTargets, std::nullopt);
  EXPECT_EQ(QuorvelTextMessageContent::getContentFlags(), 3);
}

// The list counts only together with raw type 1: raw 1 without a list gives users and no ids,
// while raw 7 with a list gives none and drops the ids.
TEST(QuorvelTextMessageContent, DecodesMentionTypes) {
  struct Case {
    int64_t raw;
    bool with_list;
    QuorvelMentionType type;
    size_t ids;
  } cases[] = {
      {2, true, QuorvelMentionType::all, 0},    {1, true, QuorvelMentionType::users, 2},
      {1, false, QuorvelMentionType::users, 0}, {7, true, QuorvelMentionType::none, 0},
      {-1, true, QuorvelMentionType::none, 0},  {0, false, QuorvelMentionType::none, 0},
  };
  for (const Case& c : cases) {
    auto p = Payload(1);
    p->mentionedType = c.raw;
    if (c.with_list) p->mentionedTargets = std::vector<std::string>{"a", "b"};
    QuorvelTextMessageContent text;
    text.decode(p);
    EXPECT_EQ(text.mentionType, c.type) << c.raw;
    EXPECT_EQ(text.mentionedUserIds.size(), c.ids) << c.raw;
  }
}

TEST(QuorvelTextMessageContent, QuoteTravelsAsJsonBytes) {
  QuorvelTextMessageContent text("answer");
  EXPECT_EQ(text.encode()->binaryContent, std::nullopt);

  // This uid is 2^53 + 1, which a double would round to 9007199254740992, so the round trip fails
  // if the JSON number ever passes through floating point.
  text.quoteInfo = QuorvelQuoteInfo::initWithMessageUid(9007199254740993, "u1", "名字", "d");
  auto p = text.encode();
  ASSERT_TRUE(p->binaryContent);
  EXPECT_EQ(p->binaryContent->find(' '), std::string::npos);  // compact
  QuorvelTextMessageContent back;
  back.decode(p);
  ASSERT_NE(back.quoteInfo, nullptr);
  EXPECT_EQ(back.quoteInfo->messageUid, 9007199254740993);
  EXPECT_EQ(back.quoteInfo->userId, "u1");
  EXPECT_EQ(back.quoteInfo->userDisplayName, "名字");
  EXPECT_EQ(back.quoteInfo->messageDigest, "d");

  // Absent strings are left out of the JSON instead of being written as null.
  EXPECT_EQ(QuorvelQuoteInfo(5, std::nullopt, std::nullopt, std::nullopt).encode(),
            R"({"quote":{"u":5}})");
}

// No quote results unless the bytes are a JSON object whose "quote" is itself an object. Past that
// point a wrong kind spoils only its own field: "123" as text gives uid 0, and 12.9 is cut to 12.
TEST(QuorvelQuoteInfo, DecodeFromMalformedBytes) {
  struct Case {
    std::optional<std::string> bytes;
    bool present;
    int64_t uid;
  } cases[] = {
      {std::nullopt, false, 0},
      {"not json", false, 0},
      {"[1,2]", false, 0},
      {R"({"other":1})", false, 0},
      {R"({"quote":"text"})", false, 0},
      {R"({"quote":{"u":"123"}})", true, 0},
      {R"({"quote":{"u":12.9,"i":3}})", true, 12},
      {"{\"quote\":{\"u\":1,\"n\":\"\xFF\"}}", false, 0},  // not UTF-8: not JSON
  };
  for (const Case& c : cases) {
    auto q = QuorvelQuoteInfo::decodeFrom(c.bytes);
    EXPECT_EQ(q != nullptr, c.present) << c.bytes.value_or("<absent>");
    if (q) {
      EXPECT_EQ(q->messageUid, c.uid);
      EXPECT_EQ(q->userId, std::nullopt);  // "i" of the wrong kind counts as missing
    }
  }
}

// An empty string and an absent one are kept apart: a payload with "" digests to "", a null
// payload to nothing.
TEST(QuorvelTextMessageContent, EmptyTextsStayEmpty) {
  auto p = Payload(1);
  p->searchableContent = "";
  QuorvelTextMessageContent text;
  text.decode(p);
  EXPECT_EQ(text.digest(nullptr), "");
  text.decode(nullptr);
  EXPECT_EQ(text.digest(nullptr), std::nullopt);
}

// Reading skips leading blanks and stops at the first non-digit, so " 4" is file and "2x" is
// camera. 4294967299 is 2^32 + 3: cut to 32 bits it would pass as 3, location, but as a 64-bit
// value it is out of range and becomes text.
TEST(QuorvelTypingMessageContent, ContentDigitDecodes) {
  struct Case {
    std::optional<std::string> content;
    QuorvelTypingType type;
  } cases[] = {
      {"3", QuorvelTypingType::location},      {"7", QuorvelTypingType::text},
      {"-2", QuorvelTypingType::text},         {"abc", QuorvelTypingType::text},
      {std::nullopt, QuorvelTypingType::text}, {" 4", QuorvelTypingType::file},
      {"2x", QuorvelTypingType::camera},       {"4294967299", QuorvelTypingType::text},
      {"4", QuorvelTypingType::file},          {"5", QuorvelTypingType::text},  // the range's edge
      {"0", QuorvelTypingType::text},          {"-1", QuorvelTypingType::text},
  };
  for (const Case& c : cases) {
    auto p = Payload(91);
    p->content = c.content;
    QuorvelTypingMessageContent typing;
    // Starts from a value that no case expects, so a decode that leaves the field untouched fails.
    typing.typingType = QuorvelTypingType::voice;
    typing.decode(p);
    EXPECT_EQ(typing.typingType, c.type) << c.content.value_or("<absent>");
  }
  auto typing = QuorvelTypingMessageContent::init(QuorvelTypingType::camera);
  EXPECT_EQ(typing->encode()->content, "2");
  EXPECT_EQ(typing->encode()->contentType, 91);
  EXPECT_EQ(typing->digest(nullptr), std::nullopt);
  EXPECT_EQ(QuorvelTypingMessageContent::getContentFlags(), 4);
}

// The two contents share one layout, text in searchableContent and the stream id in content, and
// differ here in type number and placeholder.
TEST(QuorvelStreamingTextContents, RoundTripAndPlaceholders) {
  QuorvelStreamingTextGeneratingMessageContent generating;
  QuorvelStreamingTextGeneratedMessageContent generated;
  EXPECT_EQ(generating.digest(nullptr), "正在生成…");
  EXPECT_EQ(generated.digest(nullptr), "生成完成");

  generating.text = "partial";
  generating.streamId = "s1";
  generating.extra = "x";
  auto p = generating.encode();
  EXPECT_EQ(p->contentType, 14);
  EXPECT_EQ(p->searchableContent, "partial");
  EXPECT_EQ(p->content, "s1");
  // Relabelling the payload is enough for the generated class to read what the generating one
  // wrote.
  p->contentType = 15;
  generated.decode(p);
  EXPECT_EQ(generated.text, "partial");
  EXPECT_EQ(generated.streamId, "s1");
  EXPECT_EQ(generated.extra, "x");
  EXPECT_EQ(generated.encode()->contentType, 15);

  auto empty = Payload(14);
  empty->searchableContent = "";
  generating.decode(empty);
  EXPECT_EQ(generating.digest(nullptr), "");  // empty, not the placeholder
}

TEST(QuorvelTranscriptionMessageContent, JsonRoundTripAndReset) {
  QuorvelTranscriptionMessageContent t;
  t.transcriptionId = 7;
  t.timestamp = 1700000000000;
  t.duration = 1500;
  t.speakerUserId = "u9";
  t.transcriptionText = "你好";
  auto p = t.encode();
  EXPECT_EQ(p->contentType, 26);
  // The transcript sits inside the JSON in content, so the searchable field stays absent.
  EXPECT_EQ(p->searchableContent, std::nullopt);
  auto o = QuorvelJSON::objectFromText(p->content);
  EXPECT_EQ(o["userId"], "u9");
  // An absent optional leaves no key behind, not even a null one.
  EXPECT_FALSE(o.contains("meetingId"));

  QuorvelTranscriptionMessageContent back;
  back.decode(p);
  EXPECT_EQ(back.transcriptionId, 7);
  EXPECT_EQ(back.timestamp, 1700000000000);
  EXPECT_EQ(back.duration, 1500);
  EXPECT_EQ(back.speakerUserId, "u9");
  EXPECT_EQ(back.meetingId, std::nullopt);
  EXPECT_EQ(back.digest(nullptr), "你好");

  // Each value has the wrong kind or a fraction: the text "7" gives id 0, 2.75 is cut to 2, and
  // the number 5 is no transcript, so the digest falls back to the placeholder. The speaker read
  // earlier must vanish too.
  auto wrong = Payload(26);
  wrong->content = R"({"id":"7","duration":2.75,"content":5})";
  back.decode(wrong);
  EXPECT_EQ(back.transcriptionId, 0);
  EXPECT_EQ(back.duration, 2);
  EXPECT_EQ(back.speakerUserId, std::nullopt);
  EXPECT_EQ(back.digest(nullptr), "语音转写");

  // The id is already 0 from the decode above; without a new value the last check would prove
  // nothing.
  back.transcriptionId = 3;
  back.decode(Payload(26));  // no content at all: everything back to its default
  EXPECT_EQ(back.transcriptionId, 0);
}

TEST(QuorvelUnknownMessageContent, KeepsThePayloadItself) {
  QuorvelUnknownMessageContent fresh;
  EXPECT_EQ(fresh.encode(), nullptr);

  auto p = Payload(9999);
  p->content = "opaque";
  QuorvelUnknownMessageContent unknown;
  unknown.decode(p);
  EXPECT_EQ(unknown.originalType, 9999);
  // Comparing shared pointers compares addresses, so an equal copy would fail here.
  EXPECT_EQ(unknown.encode(), p);  // the same object
  EXPECT_EQ(unknown.digest(nullptr), "未知类型消息(9999)");
  EXPECT_EQ(QuorvelUnknownMessageContent::getContentFlags(), 1);
}

// The getters do not convert between kinds: a number is no string and a boolean is no integer,
// except through integerOrBoolean. Numbers are cut toward zero, so -5.5 gives -5, and 1e30 is
// clamped to the largest 64-bit value.
TEST(QuorvelJSON, KindsAndBase64) {
  auto o = QuorvelJSON::objectFromText(R"({"s":"t","n":1e30,"neg":-5.5,"b":true,"a":["x",1,"y"]})");
  EXPECT_EQ(QuorvelJSON::string(o, "s"), "t");
  EXPECT_EQ(QuorvelJSON::string(o, "n"), std::nullopt);
  EXPECT_EQ(QuorvelJSON::integer(o, "n"), INT64_MAX);
  EXPECT_EQ(QuorvelJSON::integer(o, "neg"), -5);
  EXPECT_EQ(QuorvelJSON::boolean(o, "b"), true);
  EXPECT_EQ(QuorvelJSON::integer(o, "b"), std::nullopt);
  EXPECT_EQ(QuorvelJSON::stringArray(o, "a"), std::nullopt);  // one element is no string
  EXPECT_EQ(QuorvelJSON::stringArray(QuorvelJSON::objectFromText(R"({"a":["x","y"]})"), "a"),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(QuorvelJSON::integerOrBoolean(o, "b"), 1);
  // Valid JSON that is not an object still yields an empty object.
  EXPECT_TRUE(QuorvelJSON::objectFromText("[]").empty());

  // {"k":1} in Base64 with a line break and an unknown character inside.
  auto b = QuorvelJSON::objectFromBytesOrBase64("eyJr\nIjox*fQ==");
  // The lenient reader skips both stray characters; the strict one below refuses each of them.
  EXPECT_EQ(QuorvelJSON::integer(b, "k"), 1);
  // Three Base64 characters carry two whole bytes, here just the opening brace and a quote mark,
  // which is no complete object.
  EXPECT_TRUE(QuorvelJSON::objectFromBytesOrBase64("eyJ").empty());
  EXPECT_EQ(QuorvelJSON::base64DecodeStrict("eyJrIjoxfQ=="), R"({"k":1})");
  // In turn: a line break, one padding sign too few, padding in the middle, and a character
  // outside the alphabet.
  for (const char* bad : {"eyJr\nIjoxfQ==", "eyJrIjoxfQ=", "e=JrIjoxfQ==", "eyJrIjox*Q=="}) {
    EXPECT_EQ(QuorvelJSON::base64DecodeStrict(bad), std::nullopt) << bad;
  }
  // C3 opens a two-byte UTF-8 sequence that never ends, so dump returns nothing instead of text.
  EXPECT_EQ(QuorvelJSON::dump({{"bad", std::string("\xC3")}}), std::nullopt);
}

}  // namespace
