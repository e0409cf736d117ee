/*
 * Checks the text that group notices give their viewer and the JSON they are stored as. A fixture
 * logs in a fixed user and sets alias lookups on shared services before each test, then clears
 * them again. One test runs a table of notices, built by a small helper, through digest() and
 * formatNotification(); the others look at the logged-out case, at key names and at values of the
 * wrong kind.
 */
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelJSON.h"

namespace {

// The viewer is "me"; ben is 小明 in group g1, amy has no alias, O is the
// friend alias of own.
class QuorvelGroupNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    QuorvelNetworkService::sharedInstance().setUserId("me");
    QuorvelIMService::sharedQuorvelIMService().setAliasLookups(
        [](const std::string& user, const std::string& group) -> std::optional<std::string> {
          // Matches on both user and group, so "小明" appears only if the notice hands its groupId
          // to the lookup.
          if (user == "ben" && group == "g1") return "小明";
          return std::nullopt;
        },
        [](const std::string& user, const std::string&) -> std::optional<std::string> {
          if (user == "own") return "O";
          return std::nullopt;
        });
  }
  // The services are shared by the whole test program, so a user or lookup left behind would reach
  // later tests.
  void TearDown() override {
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
    QuorvelIMService::sharedQuorvelIMService().setAliasLookups(nullptr, nullptr);
  }
};

// T is named at the call, which lets a lambda taking auto& convert to the std::function. fill runs
// last, so it could replace the groupId set here.
template <class T>
std::shared_ptr<T> Notice(std::function<void(T&)> fill) {
  auto n = std::make_shared<T>();
  n->groupId = "g1";
  fill(*n);
  return n;
}

using Ids = std::vector<std::string>;

TEST_F(QuorvelGroupNotices, Digests) {
  struct Case {
    std::shared_ptr<QuorvelGroupNotificationContent> notice;
    std::optional<std::string> digest;
  } cases[] = {
      {Notice<QuorvelAddGroupMemberNotificationContent>([](auto& n) { n.operatorUserId = "me"; }),
       std::nullopt},
      {Notice<QuorvelAddGroupMemberNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         n.memberUserIds = Ids{"ben"};
       }),
       "你邀请 小明加入了群聊"},
      {Notice<QuorvelAddGroupMemberNotificationContent>([](auto& n) {
         n.operatorUserId = "amy";
         // Ids keep their order, and the viewer is "你" inside a list too.
         n.memberUserIds = Ids{"ben", "me"};
       }),
       "amy邀请 小明 你加入了群聊"},
      {Notice<QuorvelAddGroupMemberNotificationContent>([](auto& n) {
         // The friend alias "O" applies in any group, as its lookup ignores the group.
         n.operatorUserId = "own";
         n.memberUserIds = Ids{"amy"};
       }),
       "O邀请 amy加入了群聊"},
      {Notice<QuorvelAddGroupMemberNotificationContent>([](auto& n) {
         n.operatorUserId = "ivy";
         n.memberUserIds = Ids{"ivy"};
       }),
       "ivy加入了群聊"},
      {Notice<QuorvelKickoffGroupMemberNotificationContent>([](auto& n) {
         n.operatorUserId = "amy";
         // The viewer and a person without an alias in one list: each name follows a space of its
         // own.
         n.kickedMemberUserIds = Ids{"me", "cal"};
       }),
       "用户<amy>把 你 用户<cal>移出群聊"},
      {Notice<QuorvelKickoffGroupMemberNotificationContent>(
           [](auto& n) { n.operatorUserId = "me"; }),
       "你把移出群聊"},
      {Notice<QuorvelQuitGroupNotificationContent>([](auto& n) { n.operatorUserId = "dan"; }),
       "用户<dan>退出了群聊"},
      {Notice<QuorvelQuitGroupNotificationContent>([](auto&) {}), "用户<>退出了群聊"},
      {Notice<QuorvelDismissGroupNotificationContent>([](auto& n) { n.operatorUserId = "me"; }),
       "你解散了群聊"},
      {Notice<QuorvelGroupJoinTypeNotificationContent>([](auto& n) {
         n.operatorUserId = "eve";
         n.joinType = "1";
       }),
       "管理员<eve>仅允许群成员邀请加入群组"},
      {Notice<QuorvelGroupJoinTypeNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         // "2" has no case of its own and takes the closed wording.
         n.joinType = "2";
       }),
       "你关闭了加入群组功能"},
      {Notice<QuorvelGroupMuteNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         n.muteState = "0";
       }),
       "你关闭了全员禁言"},
      {Notice<QuorvelGroupMuteNotificationContent>([](auto& n) {
         n.operatorUserId = "ben";
         n.muteState = "1";
       }),
       "小明开启了全员禁言"},
      {Notice<QuorvelGroupPrivateChatNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         // "0" opens private chat here, while in the mute case above "0" switches muting off. The
         // next case leaves the state absent, which reads as closed.
         n.privateChatState = "0";
       }),
       "你开启了成员私聊"},
      {Notice<QuorvelGroupPrivateChatNotificationContent>(
           [](auto& n) { n.operatorUserId = "amy"; }),
       "用户<amy>关闭了成员私聊"},
      {Notice<QuorvelGroupSetManagerNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         n.managerState = "1";
         n.memberUserIds = Ids{"bob", "cal"};
       }),
       "你 设置 用户<bob>,用户<cal> 为管理员"},
      {Notice<QuorvelGroupSetManagerNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         n.managerState = "0";
         n.memberUserIds = Ids{"bob", "cal"};
       }),
       "你 取消 用户<bob>,用户<cal> 管理员权限"},
      {Notice<QuorvelGroupSetManagerNotificationContent>([](auto& n) { n.operatorUserId = "me"; }),
       std::nullopt},
      {Notice<QuorvelCreateGroupNotificationContent>([](auto& n) {
         n.creatorUserId = "fay";
         n.groupName = "周末";
       }),
       "用户<fay>创建了群\"周末\""},
      {Notice<QuorvelCreateGroupNotificationContent>([](auto& n) { n.creatorUserId = "me"; }),
       "你创建了群\"\""},
      {Notice<QuorvelChangeGroupNameNotificationContent>([](auto& n) {
         n.operatorUserId = "gus";
         n.groupName = "新群";
       }),
       "gus修改群名称为：新群"},
      {Notice<QuorvelModifyGroupAliasNotificationContent>([](auto& n) {
         n.operatorUserId = "me";
         n.groupAlias = "老王";
       }),
       "你修改群名片为：老王"},
      {Notice<QuorvelChangeGroupAvatarNotificationContent>(
           [](auto& n) { n.operatorUserId = "amy"; }),
       "用户<amy>更新了群头像"},
      {Notice<QuorvelTransferGroupOwnerNotificationContent>([](auto& n) {
         // The viewer is the operator here and the target in the next case, so both places where
         // "你" can stand are covered.
         n.operatorUserId = "me";
         n.targetUserId = "hal";
       }),
       "你把群主转让给了hal"},
      {Notice<QuorvelTransferGroupOwnerNotificationContent>([](auto& n) {
         n.operatorUserId = "hal";
         n.targetUserId = "me";
       }),
       "hal把群主转让给了你"},
  };
  for (const Case& c : cases) {
    // Encoding each notice here gives a failed check the JSON that tells which case it was.
    const std::string json = c.notice->encode()->binaryContent.value_or("");
    EXPECT_EQ(c.notice->digest(nullptr), c.digest) << json;
    EXPECT_EQ(c.notice->formatNotification(nullptr), c.digest) << json;
  }
}

TEST_F(QuorvelGroupNotices, NobodyLoggedInReadsAsTheViewer) {
  // Undoes the login of SetUp. The notice has no operator either, so absent equals absent and the
  // line starts with "你".
  QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
  EXPECT_EQ(QuorvelQuitGroupNotificationContent().digest(nullptr), "你退出了群聊");
}

TEST_F(QuorvelGroupNotices, JsonKeysAndWrongKinds) {
  QuorvelQuitGroupNotificationContent quit;
  quit.groupId = "g1";
  // The unset operatorUserId must not appear, not even as null.
  EXPECT_EQ(quit.encode()->binaryContent, R"({"groupId":"g1"})");
  EXPECT_EQ(quit.encode()->contentType, 107);
  // The two are tested for presence, so even an empty text in either would fail.
  EXPECT_FALSE(quit.encode()->searchableContent || quit.encode()->content);

  QuorvelKickoffGroupMemberNotificationContent kick;
  kick.kickedMemberUserIds = Ids{"a"};
  kick.operatorUserId = "op";
  auto p = kick.encode();
  auto o = QuorvelJSON::objectFromText(p->binaryContent);
  EXPECT_EQ(o["memberUserIds"], nlohmann::json(Ids{"a"}));
  QuorvelKickoffGroupMemberNotificationContent back;
  back.decode(p);
  EXPECT_EQ(back.kickedMemberUserIds, Ids{"a"});
  EXPECT_EQ(back.operatorUserId, "op");

  auto wrong = std::make_shared<QuorvelMessagePayload>();
  wrong->binaryContent = R"({"operatorUserId":5,"muteState":1,"memberUserIds":["a",2]})";
  QuorvelGroupMuteNotificationContent mute;
  // Set beforehand to show that decode() clears a field it can't read rather than keeping the old
  // value.
  mute.muteState = "1";
  mute.decode(wrong);
  EXPECT_EQ(mute.muteState, std::nullopt);
  // The operator is absent but "me" is logged in, so this is not the viewer; the cleared state
  // reads as off.
  EXPECT_EQ(mute.digest(nullptr), "用户<>关闭了全员禁言");
  QuorvelAddGroupMemberNotificationContent add;
  add.decode(wrong);
  EXPECT_EQ(add.memberUserIds, std::nullopt);  // an element is no string

  // A notice with nothing set still writes an object, not an absent or empty text.
  EXPECT_EQ(QuorvelCreateGroupNotificationContent().encode()->binaryContent, "{}");
}

}  // namespace
