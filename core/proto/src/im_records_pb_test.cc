/*
 * Checks the record conversions by filling protocol messages with recognisable values, converting
 * them and comparing field by field. Most tests first send the message through Reparse, so the
 * serialized form is exercised along with the mapping. The two-way tests then convert the record
 * back and compare serialized bytes with the original, which catches a field lost or swapped on
 * the return path. Separate tests cover what depends on the account id: direction, target, status
 * and the side of a friend request.
 */
#include "core/proto/src/im_records_pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::stn {
namespace {

// The account id handed to the converters; a sender or requester equal to it makes the record an
// outgoing one.
const std::string kMe = "me";

// Through the wire and back, so the classes' field names meet the schema.
template <typename PB>
PB Reparse(const PB& pb) {
  PB out;
  std::string bytes = pb.serializeToPBData();
  // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void. After
  // a failed parse the test goes on with whatever out holds, so later mismatches may be mere
  // follow-ups of this one.
  EXPECT_TRUE(out.unserializeFromPBData(bytes.data(), bytes.size()));
  return out;
}

// Content with a non-default value in each field it sets, so a field the conversion forgets shows
// up as empty or zero. Two tests share it, and the second also uses it as the expected result, so
// changing a value here means changing the literals in the first.
MessageContent FullContent() {
  MessageContent pb;
  pb.content_type = 1;
  pb.searchable_content = "searchable";
  pb.push_content = "push";
  pb.push_data = "push data";
  pb.content = "content";
  // The explicit length of 7 keeps the zero byte and what follows; built from the bare literal,
  // the string would end after "bin". It shows that binary content is carried by length and not as
  // a C string.
  pb.binary_content = std::string("bin\0ary", 7);
  pb.media_type = 2;
  pb.remote_media_url = "https://media/1";
  pb.persist_policy = 3;
  pb.expire_duration = 60;
  pb.mentioned_type = 1;
  pb.mentioned_targets = {"x", "y"};
  pb.extra = "extra";
  return pb;
}

// The conversation is of type 1, so the target stays "group" although the sender is "b"; a private
// conversation would have replaced it by the sender.
TEST(ImRecordsPbTest, ReceivedMessageTakesEveryFieldOfItsProtocolMessage) {
  Message pb;
  pb.conversation.conversation_type = 1;
  pb.conversation.target_id = "group";
  pb.conversation.conversation_line = 4;
  pb.sender_user_id = "b";
  pb.content = FullContent();
  pb.message_id = 1234567890123;
  pb.server_timestamp = 1700000000123;
  pb.recipient_user_ids = {"r1", "r2"};

  TMessage m = MessageFromPB(Reparse(pb), kMe);
  EXPECT_EQ(1, m.conversationType);
  EXPECT_EQ("group", m.target);
  EXPECT_EQ(4, m.line);
  EXPECT_EQ("b", m.from);
  // The protocol's message_id goes to messageUid, so messageId must still be at its default here.
  EXPECT_EQ(0, m.messageId);
  EXPECT_EQ(1234567890123, m.messageUid);
  EXPECT_EQ(1700000000123, m.timestamp);
  EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), m.to);
  const TMessageContent& c = m.content;
  EXPECT_EQ(1, c.type);
  EXPECT_EQ("searchable", c.searchableContent);
  EXPECT_EQ("push", c.pushContent);
  EXPECT_EQ("push data", c.pushData);
  EXPECT_EQ("content", c.content);
  EXPECT_EQ(std::string("bin\0ary", 7), c.binaryContent);
  EXPECT_EQ(2, c.mediaType);
  EXPECT_EQ("https://media/1", c.remoteMediaUrl);
  EXPECT_EQ(60, c.expireDuration);
  EXPECT_EQ(1, c.mentionedType);
  EXPECT_EQ((std::vector<std::string>{"x", "y"}), c.mentionedTargets);
  EXPECT_EQ("extra", c.extra);
  EXPECT_EQ("", c.localContent);
  EXPECT_EQ("", c.localMediaPath);
}

// Walks the branches of MessageFromPB and ReceivedStatus as a table. Each row gives the
// conversation type, sender, mention type and mention list, followed by the expected target,
// direction and status. The protocol target is "peer" in each case, so a "b" in the target column
// proves that the sender was used instead. The third row has mention type 2 but expects status 1,
// because an own message never reaches the mention check. The seventh lists the account without a
// mention type and must stay at 5.
TEST(ImRecordsPbTest, DirectionStatusAndTargetFollowSenderAndMention) {
  struct Case {
    const char* name;
    int32_t conversation_type;
    std::string sender;
    int32_t mentioned_type;
    std::vector<std::string> mentioned;
    std::string target;
    int32_t direction;
    int32_t status;
  } cases[] = {
      {"private message from b", 0, "b", 0, {}, "b", 1, 5},
      {"own private message pulled back", 0, kMe, 0, {}, "peer", 0, 1},
      {"own group message pulled back", 1, kMe, 2, {}, "peer", 0, 1},
      {"group message mentioning me", 1, "b", 1, {"c", kMe}, "peer", 1, 3},
      {"group message mentioning others", 1, "b", 1, {"c", "d"}, "peer", 1, 5},
      {"group message mentioning everyone", 1, "b", 2, {"c"}, "peer", 1, 4},
      {"listed targets without a mention type", 1, "b", 0, {kMe}, "peer", 1, 5},
      {"channel message", 3, "b", 0, {}, "peer", 1, 5},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure's output; without it the shared assertions below would not
    // tell which case failed.
    SCOPED_TRACE(c.name);
    Message pb;
    pb.conversation.conversation_type = c.conversation_type;
    pb.conversation.target_id = "peer";
    pb.sender_user_id = c.sender;
    pb.content.mentioned_type = c.mentioned_type;
    pb.content.mentioned_targets = c.mentioned;
    TMessage m = MessageFromPB(pb, kMe);
    EXPECT_EQ(c.target, m.target);
    EXPECT_EQ(c.direction, m.direction);
    EXPECT_EQ(c.status, m.status);
  }
}

// Covers both sides of the boundary: -3 and 0 must give 0, and 1 is the smallest value that passes
// unchanged.
TEST(ImRecordsPbTest, ExpireDurationBelowOneMeansNone) {
  for (int32_t wire : {-3, 0, 1}) {
    MessageContent pb;
    pb.expire_duration = wire;
    EXPECT_EQ(wire >= 1 ? wire : 0, MessageContentFromPB(pb).expireDuration) << wire;
  }
}

// The record is deliberately filled with values that must not go out: another sender, a local id,
// a server uid, a timestamp and two local texts. The checks below look for their absence in the
// serialized message.
TEST(ImRecordsPbTest, SentMessageCarriesNoLocalFieldsAndTheStoresPersistPolicy) {
  TMessage m;
  m.conversationType = 1;
  m.target = "group";
  m.line = 2;
  m.from = "someone else";
  m.to = {"r1"};
  m.messageId = 77;
  m.messageUid = 99;
  m.timestamp = 1700000000000;
  m.content = MessageContentFromPB(FullContent());
  // Set after the assignment from MessageContentFromPB, which would otherwise overwrite them with
  // empty strings.
  m.content.localContent = "LOCAL-ONLY-TEXT";
  m.content.localMediaPath = "/LOCAL/ONLY/PATH";

  Message pb = MessageToPB(m, kMe, 3);
  std::string wire = pb.serializeToPBData();
  // Protobuf writes strings as raw bytes, so a plain search of the serialized data finds a leaked
  // text under whatever field it was written.
  EXPECT_EQ(std::string::npos, wire.find("LOCAL-ONLY-TEXT"));
  EXPECT_EQ(std::string::npos, wire.find("/LOCAL/ONLY/PATH"));

  Message back = Reparse(pb);
  EXPECT_EQ(1, back.conversation.conversation_type);
  EXPECT_EQ("group", back.conversation.target_id);
  EXPECT_EQ(2, back.conversation.conversation_line);
  EXPECT_EQ(kMe, back.sender_user_id);
  EXPECT_EQ((std::vector<std::string>{"r1"}), back.recipient_user_ids);
  // The record held 99 and 1700000000000; zeros here mean that neither was copied.
  EXPECT_EQ(0, back.message_id);
  EXPECT_EQ(0, back.server_timestamp);
  EXPECT_EQ(3, back.content.persist_policy);
  // Every other content field goes out as it came in.
  MessageContent expected = FullContent();
  expected.persist_policy = 3;
  // Comparing bytes covers the whole content at once, including fields without an assertion of
  // their own above.
  EXPECT_EQ(expected.serializeToPBData(), back.content.serializeToPBData());

  // FullContent also has policy 3, so the checks above could not tell where the value came from.
  // Passing 1 with the same record shows that the argument decides.
  EXPECT_EQ(1, MessageToPB(m, kMe, 1).content.persist_policy);
}

TEST(ImRecordsPbTest, FriendRequestIsSeenFromThisUsersSide) {
  FriendRequest pb;
  pb.reason = "hi";
  pb.request_status = 2;
  pb.updated_at = 42;
  // The two read flags differ on purpose: reading the wrong one would turn the expected 1 into 0
  // for the sent request, and the 0 into 1 for the received one.
  pb.requester_read = true;
  pb.target_read = false;

  pb.requester_user_id = kMe;
  pb.target_user_id = "c";
  TFriendRequest sent = FriendRequestFromPB(pb, kMe);
  EXPECT_EQ(0, sent.direction);
  EXPECT_EQ("c", sent.targetUserId);
  EXPECT_EQ(1, sent.readStatus);

  // Same request with the parties swapped. The other side is still "c", now found in the requester
  // field.
  pb.requester_user_id = "c";
  pb.target_user_id = kMe;
  TFriendRequest received = FriendRequestFromPB(pb, kMe);
  EXPECT_EQ(1, received.direction);
  EXPECT_EQ("c", received.targetUserId);
  EXPECT_EQ(0, received.readStatus);

  // These fields do not depend on the side, so both records must agree on them.
  for (const TFriendRequest& r : {sent, received}) {
    EXPECT_EQ("hi", r.reason);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(42, r.timestamp);
  }
}

// Each protocol field holds a value of its own, so a field read from the wrong
// member shows; the way back must give the same message again.
TEST(ImRecordsPbTest, UserInfoFieldsMapBothWays) {
  User pb;
  pb.user_id = "user_id";
  pb.username = "username";
  pb.nickname = "nickname";
  pb.gender = 2;
  pb.avatar = "avatar";
  pb.mobile = "mobile";
  pb.email = "email";
  pb.address = "address";
  pb.company = "company";
  pb.social = "social";
  pb.extra = "extra";
  pb.user_type = 3;
  pb.verified = true;
  pb.updated_at = 44;
  TUserInfo u = UserInfoFromPB(Reparse(pb));
  EXPECT_EQ("user_id", u.userId);
  EXPECT_EQ("username", u.username);
  EXPECT_EQ("nickname", u.nickname);
  EXPECT_EQ(2, u.gender);
  EXPECT_EQ("avatar", u.avatar);
  EXPECT_EQ("mobile", u.mobile);
  EXPECT_EQ("email", u.email);
  EXPECT_EQ("address", u.address);
  EXPECT_EQ("company", u.company);
  EXPECT_EQ("social", u.social);
  EXPECT_EQ("extra", u.extra);
  EXPECT_EQ(3, u.userType);
  EXPECT_EQ(1, u.verified);
  EXPECT_EQ(44, u.updatedAt);
  // The protocol user has no source for the aliases, so the conversion must leave them empty.
  EXPECT_EQ("", u.friendAlias);
  EXPECT_EQ("", u.groupAlias);
  // Compared with the original pb, not the reparsed copy, so a value lost at any step of the round
  // trip shows.
  EXPECT_EQ(pb.serializeToPBData(), UserInfoToPB(u).serializeToPBData());
}

// The numeric fields run from 2 to 10 without repeats, since several neighbouring state fields
// would be easy to swap unnoticed if they shared a value.
TEST(ImRecordsPbTest, GroupInfoFieldsMapBothWays) {
  GroupInfo pb;
  pb.group_id = "group_id";
  pb.name = "name";
  pb.avatar = "avatar";
  pb.owner_user_id = "owner_user_id";
  pb.group_type = 2;
  pb.member_count = 3;
  pb.extra = "extra";
  pb.updated_at = 4;
  pb.mute_state = 5;
  pb.join_policy = 6;
  pb.private_chat_state = 7;
  pb.searchable_state = 8;
  pb.history_message_state = 9;
  pb.max_member_count = 10;
  TGroupInfo g = GroupInfoFromPB(Reparse(pb));
  EXPECT_EQ("group_id", g.groupId);
  EXPECT_EQ("name", g.name);
  EXPECT_EQ("avatar", g.avatar);
  EXPECT_EQ("owner_user_id", g.ownerUserId);
  EXPECT_EQ(2, g.groupType);
  EXPECT_EQ(3, g.memberCount);
  EXPECT_EQ("extra", g.extra);
  EXPECT_EQ(4, g.updatedAt);
  EXPECT_EQ(5, g.mute);
  EXPECT_EQ(6, g.joinType);
  EXPECT_EQ(7, g.privateChat);
  EXPECT_EQ(8, g.searchable);
  EXPECT_EQ(9, g.historyMessageState);
  EXPECT_EQ(10, g.maxMemberCount);
  EXPECT_EQ(pb.serializeToPBData(), GroupInfoToPB(g).serializeToPBData());
}

TEST(ImRecordsPbTest, GroupMemberTakesTheGroupOfItsPull) {
  GroupMember pb;
  pb.member_user_id = "member_user_id";
  pb.alias = "alias";
  pb.member_type = 4;
  pb.muted = true;
  pb.updated_at = 5;
  pb.created_at = 6;
  pb.extra = "extra";
  pb.invited_by_user_id = "invited_by_user_id";
  // The group id is given beside the message, and must reach the record unchanged.
  TGroupMember m = GroupMemberFromPB(Reparse(pb), "group-9");
  EXPECT_EQ("group-9", m.groupId);
  EXPECT_EQ("member_user_id", m.memberUserId);
  EXPECT_EQ("alias", m.alias);
  EXPECT_EQ(4, m.memberType);
  EXPECT_EQ(1, m.muted);
  EXPECT_EQ(5, m.updatedAt);
  EXPECT_EQ(6, m.createdAt);
  EXPECT_EQ("extra", m.extra);
  EXPECT_EQ("invited_by_user_id", m.invitedByUserId);
  // Matches although the record now has a group id, because GroupMemberToPB does not write it.
  EXPECT_EQ(pb.serializeToPBData(), GroupMemberToPB(m).serializeToPBData());
}

TEST(ImRecordsPbTest, ChannelInfoFieldsMapBothWays) {
  ChannelInfo pb;
  pb.channel_id = "channel_id";
  pb.name = "name";
  pb.avatar = "avatar";
  pb.owner_user_id = "owner_user_id";
  // The protocol's state_flags and automatic_state land in record fields named status and
  // automatic; the distinct 2 and 4 tell them apart.
  pb.state_flags = 2;
  pb.description = "description";
  pb.extra = "extra";
  pb.secret = "secret";
  pb.callback_url = "callback_url";
  pb.updated_at = 3;
  pb.automatic_state = 4;
  TChannelInfo c = ChannelInfoFromPB(Reparse(pb));
  EXPECT_EQ("channel_id", c.channelId);
  EXPECT_EQ("name", c.name);
  EXPECT_EQ("avatar", c.avatar);
  EXPECT_EQ("owner_user_id", c.ownerUserId);
  EXPECT_EQ(2, c.status);
  EXPECT_EQ("description", c.channelDescription);
  EXPECT_EQ("extra", c.extra);
  EXPECT_EQ("secret", c.secret);
  EXPECT_EQ("callback_url", c.callbackUrl);
  EXPECT_EQ(3, c.updatedAt);
  EXPECT_EQ(4, c.automatic);
  EXPECT_EQ(pb.serializeToPBData(), ChannelInfoToPB(c).serializeToPBData());
}

TEST(ImRecordsPbTest, ChatroomRecordsMapBothWays) {
  ChatroomInfo pb;
  pb.title = "title";
  pb.description = "description";
  pb.avatar = "avatar";
  pb.member_count = 2;
  pb.created_at = 3;
  pb.updated_at = 4;
  pb.extra = "extra";
  pb.state = 5;
  TChatroomInfo c = ChatroomInfoFromPB(Reparse(pb));
  EXPECT_EQ("title", c.title);
  EXPECT_EQ("description", c.chatroomDescription);
  EXPECT_EQ("avatar", c.avatar);
  EXPECT_EQ(2, c.memberCount);
  EXPECT_EQ(3, c.createdAt);
  EXPECT_EQ(4, c.updatedAt);
  EXPECT_EQ("extra", c.extra);
  EXPECT_EQ(5, c.status);
  EXPECT_EQ(pb.serializeToPBData(), ChatroomInfoToPB(c).serializeToPBData());

  ChatroomMemberInfo members;
  // Deliberately larger than the list of two ids, so a conversion that counted the list instead of
  // copying the number would fail.
  members.member_count = 30;
  members.member_user_ids = {"a", "b"};
  TChatroomMemberInfo m = ChatroomMemberInfoFromPB(Reparse(members));
  EXPECT_EQ(30, m.memberCount);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), m.members);
  EXPECT_EQ(members.serializeToPBData(), ChatroomMemberInfoToPB(m).serializeToPBData());
}

TEST(ImRecordsPbTest, UserSettingEntryMapsBothWays) {
  UserSettingEntry pb;
  pb.scope = 7;
  pb.key = "0-0-b";
  // Digits only, yet the value must stay text in both directions.
  pb.value = "1700000000000";
  pb.updated_at = 12;
  TUserSettingEntry e = UserSettingEntryFromPB(Reparse(pb));
  EXPECT_EQ(7, e.scope);
  EXPECT_EQ("0-0-b", e.key);
  EXPECT_EQ("1700000000000", e.value);
  EXPECT_EQ(12, e.updateDt);
  EXPECT_EQ(pb.serializeToPBData(), UserSettingEntryToPB(e).serializeToPBData());
}

}  // namespace
}  // namespace core::stn
