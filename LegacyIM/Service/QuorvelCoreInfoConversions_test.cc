/*
 * Fills core records by hand, converts them through QuorvelCoreInfoConversions and compares the
 * resulting model objects field by field. Three outcomes are kept apart throughout: a value that
 * is present but empty, a value that is absent, and a whole object that is null because its record
 * has no id. The plain record tests need no set-up. Conversations and search results can carry a
 * message whose content is decoded through the shared QuorvelIMService registry, so those tests
 * run in a fixture that fills the registry before each test and empties it afterwards.
 */
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"

#include <gtest/gtest.h>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"

namespace {

using namespace core::stn;

// The bytes 0xff and 0xfe cannot occur in well-formed UTF-8, so a text field holding them must
// convert to an absent value rather than to damaged text.
const std::string kNotUtf8 = "\xff\xfe";

TEST(QuorvelCoreInfoConversions, UserInfo) {
  TUserInfo r;
  r.userId = "u1";
  r.username = "one";
  r.nickname = "壹";
  r.gender = 2;
  r.avatar = "https://media.test/1.png";
  r.mobile = "+100";
  r.email = "one@mail.test";
  r.address = "street";
  r.company = "acme";
  r.social = "@one";
  // Only this field gets invalid bytes. The other text fields must still convert, which shows that
  // one bad field does not spoil the whole record.
  r.extra = kNotUtf8;
  r.friendAlias = "buddy";
  r.groupAlias = "";
  r.userType = 3;
  r.verified = 1;
  r.updatedAt = 1700000000001;
  auto u = QuorvelCoreInfoConversions::userInfo(r);
  EXPECT_EQ(u->userId, "u1");
  EXPECT_EQ(u->username, "one");
  EXPECT_EQ(u->nickname, "壹");
  EXPECT_EQ(u->gender, 2);
  EXPECT_EQ(u->avatar, "https://media.test/1.png");
  EXPECT_EQ(u->mobile, "+100");
  EXPECT_EQ(u->email, "one@mail.test");
  EXPECT_EQ(u->address, "street");
  EXPECT_EQ(u->company, "acme");
  EXPECT_EQ(u->social, "@one");
  EXPECT_EQ(u->extra, std::nullopt);
  EXPECT_EQ(u->friendAlias, "buddy");
  EXPECT_EQ(u->groupAlias, "");  // empty, not absent
  EXPECT_EQ(u->userType, 3);
  EXPECT_TRUE(u->verified);
  EXPECT_EQ(u->updatedAt, 1700000000001);
  // The same record is converted again with the flag at 0, so the number-to-bool mapping is
  // checked in both directions.
  r.verified = 0;
  EXPECT_FALSE(QuorvelCoreInfoConversions::userInfo(r)->verified);
}

TEST(QuorvelCoreInfoConversions, GroupInfoAndItsExtraBytes) {
  TGroupInfo r;
  r.groupId = "g1";
  r.name = "Team";
  r.avatar = "https://media.test/g.png";
  r.ownerUserId = "u1";
  r.groupType = 2;
  r.memberCount = 9;
  // The explicit length of 9 counts seven characters of JSON, the zero byte and 0xff. Without it
  // the string constructor would stop at the zero byte and keep only 7, and the test would no
  // longer cover embedded zeros.
  r.extra = std::string("{\"k\":1}\x00\xff", 9);
  r.mute = 1;
  r.joinType = 2;
  r.privateChat = 1;
  r.searchable = 1;
  auto g = QuorvelCoreInfoConversions::groupInfo(r);
  EXPECT_EQ(g->groupId, "g1");
  EXPECT_EQ(g->name, "Team");
  EXPECT_EQ(g->avatar, "https://media.test/g.png");
  EXPECT_EQ(g->ownerUserId, "u1");
  EXPECT_EQ(g->groupType, 2);
  EXPECT_EQ(g->memberCount, 9);
  // Bytes, so not subject to the text rule: kept exactly.
  EXPECT_EQ(g->extra, std::string("{\"k\":1}\x00\xff", 9));
  EXPECT_EQ(g->mute, 1);
  EXPECT_EQ(g->joinType, 2);
  EXPECT_EQ(g->privateChat, 1);
  EXPECT_EQ(g->searchable, 1);
  // Emptying the bytes must give an empty value, not an absent one.
  r.extra.clear();
  EXPECT_EQ(QuorvelCoreInfoConversions::groupInfo(r)->extra, "");  // present, empty
  // The store's answer for a group it does not hold has no id: no group.
  r.groupId.clear();
  EXPECT_EQ(QuorvelCoreInfoConversions::groupInfo(r), nullptr);
  // Channels follow the same rule as groups: a name alone does not make a channel, so a record
  // without an id converts to null.
  TChannelInfo c;
  c.name = "no id";
  EXPECT_EQ(QuorvelCoreInfoConversions::channelInfo(c), nullptr);
}

TEST(QuorvelCoreInfoConversions, MemberChannelAndFriendRequest) {
  TGroupMember m;
  m.groupId = "g1";
  m.memberUserId = "u2";
  m.alias = "deputy";
  // Set through the core's constant but compared with the plain number 1 below, which pins the
  // numeric value that model code sees.
  m.memberType = kGroupMemberTypeManager;
  m.muted = 1;
  m.updatedAt = 5;
  m.createdAt = 4;
  m.extra = "x";
  m.invitedByUserId = "u1";
  auto gm = QuorvelCoreInfoConversions::groupMember(m);
  EXPECT_EQ(gm->groupId, "g1");
  EXPECT_EQ(gm->memberUserId, "u2");
  EXPECT_EQ(gm->alias, "deputy");
  EXPECT_EQ(gm->memberType, 1);
  EXPECT_TRUE(gm->muted);
  EXPECT_EQ(gm->updatedAt, 5);
  EXPECT_EQ(gm->createdAt, 4);
  EXPECT_EQ(gm->extra, "x");
  EXPECT_EQ(gm->invitedByUserId, "u1");

  // The secret and the callback URL are carried over like the other channel fields, so code
  // holding the model object also holds these values.
  TChannelInfo c;
  c.channelId = "c1";
  c.name = "News";
  c.avatar = "a";
  c.ownerUserId = "u1";
  c.status = 6;
  c.channelDescription = "daily";
  c.extra = "e";
  c.secret = "s";
  c.callbackUrl = "https://cb.test";
  c.updatedAt = 8;
  auto ch = QuorvelCoreInfoConversions::channelInfo(c);
  EXPECT_EQ(ch->channelId, "c1");
  EXPECT_EQ(ch->name, "News");
  EXPECT_EQ(ch->avatar, "a");
  EXPECT_EQ(ch->ownerUserId, "u1");
  EXPECT_EQ(ch->status, 6);
  EXPECT_EQ(ch->channelDescription, "daily");
  EXPECT_EQ(ch->extra, "e");
  EXPECT_EQ(ch->secret, "s");
  EXPECT_EQ(ch->callbackUrl, "https://cb.test");
  EXPECT_EQ(ch->updatedAt, 8);

  TFriendRequest f;
  f.direction = 1;
  f.targetUserId = "u3";
  f.reason = "hi";
  f.status = 2;
  f.readStatus = 1;
  f.timestamp = 9;
  auto fr = QuorvelCoreInfoConversions::friendRequest(f);
  EXPECT_EQ(fr->direction, 1);
  EXPECT_EQ(fr->targetUserId, "u3");
  EXPECT_EQ(fr->reason, "hi");
  EXPECT_EQ(fr->status, 2);
  EXPECT_EQ(fr->readStatus, 1);
  EXPECT_EQ(fr->timestamp, 9);
}

TEST(QuorvelCoreInfoConversions, Chatrooms) {
  TChatroomInfo r;
  r.title = "Lobby";
  r.chatroomDescription = "all welcome";
  r.avatar = "a";
  r.memberCount = 40;
  r.createdAt = 1;
  r.updatedAt = 2;
  r.extra = "";
  r.status = 1;
  // The room id is passed as a separate argument. The record is filled without one, so the caller
  // must supply the id it asked the core about.
  auto c = QuorvelCoreInfoConversions::chatroomInfo(r, "room-1");
  EXPECT_EQ(c->chatroomId, "room-1");
  EXPECT_EQ(c->title, "Lobby");
  EXPECT_EQ(c->chatroomDescription, "all welcome");
  EXPECT_EQ(c->avatar, "a");
  EXPECT_EQ(c->extra, "");
  EXPECT_EQ(c->status, 1);
  EXPECT_EQ(c->memberCount, 40);
  EXPECT_EQ(c->createdAt, 1);
  EXPECT_EQ(c->updatedAt, 2);

  TChatroomMemberInfo members;
  members.memberCount = 3;
  // Deliberately unsorted: the converted list must keep the core's order, and a conversion that
  // sorted or used a set would fail here.
  members.members = {"u3", "u1", "u2"};
  auto m = QuorvelCoreInfoConversions::chatroomMemberInfo(members);
  EXPECT_EQ(m->memberCount, 3);
  EXPECT_EQ(m->members, (std::vector<std::string>{"u3", "u1", "u2"}));
  // A default record gives a member list that is empty, not absent, so callers can iterate over it
  // directly.
  EXPECT_EQ(QuorvelCoreInfoConversions::chatroomMemberInfo({})->members,
            std::vector<std::string>{});
}

// Gives each test a freshly filled content registry. The registry belongs to a process-wide
// singleton, so entries left by another test would otherwise decide how message contents decode
// here.
class QuorvelCoreInfoConversationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before registering, because registration only adds or replaces single types and
    // would leave foreign ones in place.
    QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({});
    for (const auto& c : QuorvelRegisteredContentClasses()) {
      QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
    }
  }
  // Leaves the singleton empty, so later tests in the same process do not come to depend on the
  // classes registered here.
  void TearDown() override { QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({}); }

  // Builds a stored text message. Content type 1 selects the text class in the registry, and the
  // text itself travels in searchableContent, from where decoding brings it into the content's
  // text field.
  static TMessage TextMessage(const std::string& target, const std::string& text) {
    TMessage m;
    m.conversationType = 1;
    m.target = target;
    m.messageId = 21;
    m.content.type = 1;
    m.content.searchableContent = text;
    return m;
  }
};

TEST_F(QuorvelCoreInfoConversationsTest, ConversationInfo) {
  TConversation r;
  r.conversationType = 1;
  r.target = "g1";
  r.line = 1;
  r.timestamp = 1700000000000;
  r.draft = "unsent";
  // Three different counts, 3, 1 and 0, so a conversion that mixed up two of them would be
  // noticed.
  r.unreadCount.unread = 3;
  r.unreadCount.unreadMention = 1;
  r.unreadCount.unreadMentionAll = 0;
  r.isTop = true;
  r.isSilent = true;
  auto none = QuorvelCoreInfoConversions::conversationInfo(r);
  EXPECT_TRUE(
      none->conversation->isEqual(QuorvelConversation::initWithConversationType(1, "g1", 1).get()));
  EXPECT_EQ(none->lastMessage, nullptr);  // the default record has no message
  EXPECT_EQ(none->draft, "unsent");
  EXPECT_EQ(none->timestamp, 1700000000000);
  ASSERT_NE(none->unreadCount, nullptr);
  EXPECT_EQ(none->unreadCount->unread, 3);
  EXPECT_EQ(none->unreadCount->unreadMention, 1);
  EXPECT_EQ(none->unreadCount->unreadMentionAll, 0);
  EXPECT_TRUE(none->isTop);
  EXPECT_TRUE(none->isSilent);

  // The same conversation record now carries a message, so the only difference from the first
  // conversion is lastMessage.
  r.lastMessage = TextMessage("g1", "latest");
  auto with = QuorvelCoreInfoConversions::conversationInfo(r);
  ASSERT_NE(with->lastMessage, nullptr);
  EXPECT_EQ(with->lastMessage->messageId, 21);
  // The cast succeeds only if the registry supplied the text class. With an unregistered type the
  // content would be a QuorvelUnknownMessageContent and the cast would give null.
  auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(with->lastMessage->content);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "latest");
}

TEST_F(QuorvelCoreInfoConversationsTest, SearchResults) {
  // One match: the record carries the matched message itself, and the keyword comes from the
  // second argument, not from the record.
  TConversationSearchResult one;
  one.conversationType = 1;
  one.targetId = "g1";
  one.line = 0;
  one.matchedMessage = TextMessage("g1", "found it");
  one.matchedCount = 1;
  one.timestamp = 99;
  auto hit = QuorvelCoreInfoConversions::conversationSearchInfo(one, "found");
  EXPECT_EQ(hit->conversation->targetId, "g1");
  ASSERT_NE(hit->matchedMessage, nullptr);
  EXPECT_EQ(hit->matchedMessage->messageId, 21);
  EXPECT_EQ(hit->matchedCount, 1);
  EXPECT_EQ(hit->keyword, "found");

  TConversationSearchResult many = one;
  // With several matches there is a count but no single message. The default TMessage must become
  // a null matchedMessage while the count of 4 survives, so callers have to test the pointer and
  // not the count.
  many.matchedMessage = TMessage();
  many.matchedCount = 4;
  auto hits = QuorvelCoreInfoConversions::conversationSearchInfo(many, "found");
  EXPECT_EQ(hits->matchedMessage, nullptr);
  EXPECT_EQ(hits->matchedCount, 4);

  TGroupSearchResult g;
  g.groupInfo.groupId = "g2";
  g.groupInfo.name = "Readers";
  g.matchType = TGroupSearchResult::kMatchMember;
  // Again out of alphabetical order, to show that the names stay as the core listed them.
  g.matchedMemberNames = {"zoe", "adam"};
  auto group = QuorvelCoreInfoConversions::groupSearchInfo(g, "a");
  ASSERT_NE(group->groupInfo, nullptr);
  EXPECT_EQ(group->groupInfo->groupId, "g2");
  EXPECT_EQ(group->groupInfo->name, "Readers");
  EXPECT_EQ(group->matchType, 1);
  EXPECT_EQ(group->matchedMemberNames, (std::vector<std::string>{"zoe", "adam"}));
  EXPECT_EQ(group->keyword, "a");

  // The record is reused with a name match, no member names and no group id, to check the absent
  // side of each field.
  g.matchType = TGroupSearchResult::kMatchName;
  g.matchedMemberNames.clear();
  g.groupInfo.groupId.clear();
  auto byName = QuorvelCoreInfoConversions::groupSearchInfo(g, "a");
  // An empty name list becomes absent here, unlike the chatroom member list above, which stays
  // present and empty.
  EXPECT_EQ(byName->matchedMemberNames, std::nullopt);
  // The missing group id nulls only the nested group. The search result around it is still
  // returned, so callers must check groupInfo before using it.
  EXPECT_EQ(byName->groupInfo, nullptr);
}

}  // namespace
