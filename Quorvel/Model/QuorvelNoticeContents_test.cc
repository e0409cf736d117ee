// Recall, deleted, not-delivered and tip notices, and the call contents.
#include <gtest/gtest.h>

#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"

namespace {

// Builds a payload holding just the given binary and plain content, so a test can feed a decoder
// input that no encoder would write.
std::shared_ptr<QuorvelMessagePayload> Bytes(std::optional<std::string> binary,
                                             std::optional<std::string> content = std::nullopt) {
  auto p = std::make_shared<QuorvelMessagePayload>();
  p->binaryContent = std::move(binary);
  p->content = std::move(content);
  return p;
}

// The uid travels as decimal text in the binary content and the operator as the plain content; the
// round trip checks both, and then the table tries odd texts.
TEST(QuorvelRecallMessageContent, UidAsDecimalText) {
  QuorvelRecallMessageContent recall;
  recall.messageUid = 42;
  recall.operatorUserId = "u1";
  auto p = recall.encode();
  EXPECT_EQ(p->contentType, 80);
  EXPECT_EQ(p->content, "u1");
  EXPECT_EQ(p->binaryContent, "42");
  QuorvelRecallMessageContent back;
  back.decode(p);
  EXPECT_EQ(back.messageUid, 42);
  EXPECT_EQ(back.operatorUserId, "u1");
  EXPECT_EQ(back.digest(nullptr), "消息已被撤回");
  EXPECT_EQ(back.formatNotification(nullptr), "消息已被撤回");

  // The whole text must be one number that fits 64 bits: trailing letters, a leading space, a
  // double sign or a stray byte give 0, while a single plus or minus is accepted. INT64_MAX is
  // read in full and the next number up gives 0, not a wrapped value.
  struct Case {
    std::string text;
    int64_t uid;
  } cases[] = {{"12a", 0},
               {" 12", 0},
               {"", 0},
               {"+7", 7},
               {"-9", -9},
               {"+-5", 0},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", 0},
               {"\xFF"
                "1",
                0}};
  for (const Case& c : cases) {
    QuorvelRecallMessageContent r;
    // Preset to a value no case expects, so a decoder that left the uid alone on bad text would be
    // caught.
    r.messageUid = 99;
    r.decode(Bytes(c.text));
    EXPECT_EQ(r.messageUid, c.uid) << c.text;
  }
  // Absent bytes differ from empty ones: the table's "" sets the uid to 0, while no bytes at all
  // leave the 5 in place.
  QuorvelRecallMessageContent kept;
  kept.messageUid = 5;
  kept.decode(Bytes(std::nullopt, "op"));
  EXPECT_EQ(kept.messageUid, 5);  // no bytes: the uid stays
}

TEST(QuorvelNotices, DeletedAndTip) {
  QuorvelDeletedMessageContent deleted;
  EXPECT_EQ(deleted.encode()->content, "消息已被删除");
  EXPECT_EQ(deleted.formatNotification(nullptr), "消息已被删除");

  QuorvelTipNotificationContent tip;
  // A tip without text has neither a digest nor a notification line, unlike the deleted notice,
  // whose text is fixed.
  EXPECT_EQ(tip.digest(nullptr), std::nullopt);
  EXPECT_EQ(tip.formatNotification(nullptr), std::nullopt);
  tip.tip = "t";
  QuorvelTipNotificationContent back;
  back.decode(tip.encode());
  EXPECT_EQ(back.tip, "t");
  EXPECT_EQ(back.encode()->contentType, 90);
}

// Checks what the encoder writes, then how the decoder copes with Base64, loosely typed values and
// unreadable bytes.
TEST(QuorvelNotDeliveredMessageContent, JsonAndBase64) {
  QuorvelNotDeliveredMessageContent n;
  n.messageId = 3;
  n.failedMessageType = 3;
  auto o = QuorvelJSON::objectFromText(n.encode()->binaryContent);
  // Without recipients the key still holds an empty array, whereas the error message's key is
  // missing altogether.
  EXPECT_EQ(o["us"], nlohmann::json::array());
  EXPECT_FALSE(o.contains("em"));
  EXPECT_EQ(n.digest(nullptr), "消息未送达");
  // Present but empty must give the same fixed line as absent.
  n.errorMessage = "";
  EXPECT_EQ(n.digest(nullptr), "消息未送达");

  QuorvelNotDeliveredMessageContent back;
  back.decode(n.encode());
  EXPECT_EQ(back.messageId, 3);
  EXPECT_EQ(back.failedMessageType, 0);  // never travels

  // {"all":1,"mid":8,"lme":true,"em":"x"} as Base64.
  back.decode(Bytes("eyJhbGwiOjEsIm1pZCI6OCwibG1lIjp0cnVlLCJlbSI6IngifQ=="));
  // The number 1 is read as true for the flag, and below, the boolean true is read as 1 for an
  // error code.
  EXPECT_TRUE(back.allFailed);
  EXPECT_EQ(back.messageId, 8);
  EXPECT_EQ(back.localIMErrorCode, 1);
  EXPECT_EQ(back.digest(nullptr), "x");
  // The same object is reused, so the 8 and the true read just before must be reset by input that
  // cannot be read.
  back.decode(Bytes("not json, not base64"));
  EXPECT_EQ(back.messageId, 0);
  EXPECT_FALSE(back.allFailed);
}

// The call start content uses one-letter keys. Its audio flag is written as a number but read from
// a number or a boolean.
TEST(QuorvelCallContents, CallStart) {
  QuorvelCallStartMessageContent call;
  auto p = call.encode();
  // A fresh call writes the flag alone; fields that were not set leave no key behind.
  EXPECT_EQ(p->binaryContent, R"({"a":0})");
  EXPECT_EQ(p->contentType, 400);
  EXPECT_EQ(std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(p), nullptr);
  call.callId = "c1";
  // An empty target must come back as present and empty, not as absent.
  call.targetId = "";
  call.connectTime = 10;
  call.audioOnly = true;
  QuorvelCallStartMessageContent back;
  back.decode(call.encode());
  EXPECT_EQ(back.callId, "c1");
  EXPECT_EQ(back.targetId, "");
  EXPECT_EQ(back.connectTime, 10);
  EXPECT_EQ(back.digest(nullptr), "[语音通话]");

  // Any non-zero number or a true means audio: 2 gives true. A missing key or the text "1" gives
  // false.
  struct Case {
    const char* json;
    bool audio;
  } cases[] = {
      {R"({"a":2})", true}, {R"({"a":true})", true}, {R"({})", false}, {R"({"a":"1"})", false}};
  for (const Case& c : cases) {
    // One object is decoded again and again, so each case also shows that the previous flag does
    // not linger. The last case ends on false, hence the video label in the digest below.
    back.decode(Bytes(c.json));
    EXPECT_EQ(back.audioOnly, c.audio) << c.json;
  }
  EXPECT_EQ(back.digest(nullptr), "[视频通话]");
}

// Two flags with opposite defaults are tested here, then the push data, which is a reduced form of
// the body.
TEST(QuorvelCallContents, AddParticipantFlagsAndPushData) {
  // A missing or textual audioOnly falls back to true and a textual autoAnswer to false, while 0
  // and 1 are read as flags. A participant without videoMuted counts as muted, as in the first
  // case. The last column matters only where the case lists a participant.
  struct Case {
    const char* json;
    bool audio, auto_answer, first_muted;
  } cases[] = {
      {R"({"existParticipants":[{"userId":"a"}]})", true, false, true},
      {R"({"audioOnly":0,"autoAnswer":true,"existParticipants":[{"videoMuted":false}]})", false,
       true, false},
      {R"({"audioOnly":"no","autoAnswer":"yes"})", true, false, false},
      {R"({"audioOnly":false,"autoAnswer":1})", false, true, false},
  };
  for (const Case& c : cases) {
    QuorvelCallAddParticipantMessageContent add;
    add.decode(Bytes(c.json));
    EXPECT_EQ(add.audioOnly, c.audio) << c.json;
    EXPECT_EQ(add.autoAnswer, c.auto_answer) << c.json;
    if (!add.existingParticipants.empty()) {
      EXPECT_EQ(add.existingParticipants[0].videoMuted, c.first_muted) << c.json;
    }
  }
  // An absent payload gives the same defaults as an object without the keys.
  QuorvelCallAddParticipantMessageContent empty;
  empty.decode(nullptr);
  EXPECT_TRUE(empty.audioOnly);
  EXPECT_FALSE(empty.autoAnswer);  // a missing key never answers a call by itself

  QuorvelCallAddParticipantMessageContent add;
  add.callId = "c";
  add.existingParticipants.emplace_back(QuorvelJSON::Object{{"userId", "u1"}, {"joinTime", 5}});
  // A participant without any keys, used below to see how a missing user id is treated in the body
  // and in the push data.
  add.existingParticipants.emplace_back(QuorvelJSON::Object::object());
  auto p = add.encode();
  EXPECT_EQ(p->pushContent, "音视频通话邀请");
  auto body = QuorvelJSON::objectFromText(p->binaryContent);
  EXPECT_EQ(body["participants"], nlohmann::json::array());
  // The body keeps both participants, the one without an id included.
  EXPECT_EQ(body["existParticipants"].size(), 2u);
  auto push = QuorvelJSON::objectFromText(p->pushData);
  // The push data drops the invited participants and reduces the existing ones to their ids, so
  // the entry without an id disappears and only "u1" is left.
  EXPECT_FALSE(push.contains("participants"));
  EXPECT_EQ(push["existParticipants"], nlohmann::json({"u1"}));
  // A newly made object starts with the flag false; the true seen above comes from decoding input
  // that lacks the key.
  EXPECT_EQ(push["audioOnly"], false);
  EXPECT_EQ(add.formatNotification(nullptr), std::nullopt);

  QuorvelCallAddParticipantMessageContent back;
  back.decode(p);
  // Asserted rather than expected, because the next lines index into the list.
  ASSERT_EQ(back.existingParticipants.size(), 2u);
  EXPECT_EQ(back.existingParticipants[0].joinTime, 5);
  EXPECT_EQ(back.existingParticipants[1].userId, std::nullopt);
}

TEST(QuorvelCallContents, MultiCallOngoing) {
  QuorvelMultiCallOngoingMessageContent ongoing;
  ongoing.participantUserIds = {"a", "b"};
  ongoing.initiatorUserId = "a";
  ongoing.audioOnly = true;
  auto p = ongoing.encode();
  QuorvelMultiCallOngoingMessageContent back;
  back.decode(p);
  EXPECT_EQ(back.participantUserIds, ongoing.participantUserIds);
  EXPECT_TRUE(back.audioOnly);
  EXPECT_EQ(back.digest(nullptr), "[多人语音通话]");

  // {"audioOnly":2,"targets":["x"]} as Base64.
  back.decode(Bytes("eyJhdWRpb09ubHkiOjIsInRhcmdldHMiOlsieCJdfQ=="));
  // Here a number is not taken as the flag: 2 gives false, unlike the call start content, where 2
  // means audio. Only the boolean true below switches it back on.
  EXPECT_FALSE(back.audioOnly);
  EXPECT_EQ(back.participantUserIds, std::vector<std::string>{"x"});
  EXPECT_EQ(back.digest(nullptr), "[多人视频通话]");
  back.decode(Bytes(R"({"audioOnly":true})"));
  EXPECT_TRUE(back.audioOnly);
}

}  // namespace
