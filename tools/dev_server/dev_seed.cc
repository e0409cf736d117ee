/*
 * Fills a fresh dev server with sample accounts, friendships, a group, a channel, a chatroom and
 * some messages, and later links new users to them. Plant looks up the sample accounts, runs Make
 * unless the state is already marked as seeded, and then publishes their ids in people_ for
 * Welcome. Make and Welcome both build on Befriend and Say. The mutex guards people_, while the IM
 * state is changed through im_.Update.
 */
#include "tools/dev_server/dev_seed.h"

#include <algorithm>

#include "tests/support/im_server/im_schema.h"

namespace devserver {
namespace {

using qtest::im::ImServerState;
using qtest::im::PbMessage;

constexpr int64_t kText = 1;
// Matched by index with kSeedMobiles, so both lists need the same length and order.
const char* const kNames[] = {"林晓", "周航", "陈雨"};

}  // namespace

DevSeed::DevSeed(DevIm& im, AppApiService& api) : im_(im), api_(api) {}

void DevSeed::Plant() {
  std::vector<std::string> people;
  const AppApiState accounts = api_.state();
  for (const char* mobile : kSeedMobiles) {
    const DevAccount* known = accounts.FindByMobile(mobile);
    // An empty string stands for a mobile without an account yet and keeps the later positions
    // aligned; Make fills the gap.
    people.push_back(known != nullptr ? known->user_id : std::string());
  }
  // The flag is part of the saved state, so a restart with that state does not plant everything
  // again.
  if (!im_.Update([](DevImState& state) { return state.seeded; })) Make(people);
  // Set last, because Welcome takes an empty people_ to mean that planting is still going on.
  std::lock_guard<std::mutex> lock(mutex_);
  people_ = people;
}

void DevSeed::Make(std::vector<std::string>& people) {
  for (size_t i = 0; i < people.size(); ++i) {
    // Writes into Plant's own vector, which is how the new ids get into people_ afterwards.
    if (people[i].empty()) people[i] = api_.AddAccount(kSeedMobiles[i]);
  }
  const std::string& lin = people[0];
  const std::string& zhou = people[1];
  const std::string& chen = people[2];
  im_.Update([&](DevImState& state) {
    // One version covers all the records made in this update.
    const int64_t version = state.NextVersion(im_.Now());
    for (size_t i = 0; i < people.size(); ++i) {
      // Creates the profile if there is none; in an existing one, fields other than the name and
      // update time stay as they are.
      DevProfile& p = state.profiles[people[i]];
      p.display_name = kNames[i];
      p.updated_at = version;
    }
    DevGroup group;
    group.id = kSeedGroup;
    group.name = "周末徒步";
    group.owner = lin;
    group.updated_at = version;
    group.members_updated_at = version;
    // The values follow DevMember's field order: user id, alias, type, muted, created, updated.
    // Moving a field in the struct would shift them.
    group.members.push_back(DevMember{lin, "", kMemberOwner, false, version, version});
    group.members.push_back(DevMember{zhou, "", kMemberManager, false, version, version});
    group.members.push_back(DevMember{chen, "", kMemberNormal, false, version, version});
    state.groups[group.id] = group;

    DevChannel channel;
    channel.id = kSeedChannel;
    channel.name = "Quorvel 开发日志";
    channel.description = "每周的新功能和修复";
    channel.owner = lin;
    channel.listeners = {zhou, chen};
    channel.updated_at = version;
    state.channels[channel.id] = channel;

    DevChatroom room;
    room.id = kSeedChatroom;
    room.title = "大厅";
    room.description = "谁都可以进来聊聊";
    room.created_at = version;
    room.updated_at = version;
    room.members = {zhou};
    state.chatrooms[room.id] = room;
    state.seeded = true;
  });
  // These calls open an im_.Update of their own, so they come after the one above has ended.
  Befriend(lin, zhou);
  Befriend(lin, chen);
  Befriend(zhou, chen);
  im_.SetSetting(lin, kScopeMyChannel, kSeedChannel, "1");
  // Gives the same users the listener setting that the channel lists as its listeners.
  for (const std::string& user : {zhou, chen}) {
    im_.SetSetting(user, kScopeListenedChannel, kSeedChannel, "1");
  }

  Say(lin, kPrivateChat, zhou, "周六早上八点地铁站见？", {lin, zhou});
  Say(zhou, kPrivateChat, lin, "好，我带水和地图。", {lin, zhou});
  Say(lin, kGroupChat, kSeedGroup, "这周六去香山，大家有空吗？", {lin, zhou, chen});
  Say(chen, kGroupChat, kSeedGroup, "我可以！", {lin, zhou, chen});
  Say(lin, kChannelChat, kSeedChannel, "本周：好友申请、群管理和频道都能用了。", {lin, zhou, chen});
  // Needs the chatroom stored above, or Say would drop the message. The keepers are empty because
  // Say does not use them for a chatroom.
  Say(zhou, kChatroomChat, kSeedChatroom, "大家好，这里是大厅。", {});
}

void DevSeed::Welcome(const std::string& user) {
  std::vector<std::string> people;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works on a copy, so the mutex is not held during the calls into im_ below.
    people = people_;
  }
  // Nothing while the seed is still being planted, nor for its own people.
  if (people.empty() || std::find(people.begin(), people.end(), user) != people.end()) return;
  for (const std::string& person : people) Befriend(person, user);
  std::vector<std::string> members = im_.Update([&](DevImState& state) {
    const int64_t version = state.NextVersion(im_.Now());
    std::vector<std::string> ids;
    auto group = state.groups.find(kSeedGroup);
    // Find also returns removed members, so someone taken out of the group is not put back, and
    // the group greeting is skipped for them.
    if (group != state.groups.end() && group->second.Find(user) == nullptr) {
      group->second.members.push_back(DevMember{user, "", kMemberNormal, false, version, version});
      group->second.members_updated_at = version;
      // Read after the newcomer was added, so they are among the keepers of the greeting. The list
      // stays empty when nobody joined.
      ids = group->second.MemberIds();
    }
    auto channel = state.channels.find(kSeedChannel);
    if (channel != state.channels.end()) channel->second.listeners.push_back(user);
    return ids;
  });
  im_.SetSetting(user, kScopeListenedChannel, kSeedChannel, "1");
  const std::string& lin = people[0];
  Say(lin, kPrivateChat, user, "你好！我是林晓，欢迎来到 Quorvel。", {lin, user});
  if (!members.empty()) Say(lin, kGroupChat, kSeedGroup, "欢迎新朋友加入！", members);
}

void DevSeed::Befriend(const std::string& a, const std::string& b) {
  const int64_t version = im_.Update([&](DevImState& state) {
    const int64_t v = state.NextVersion(im_.Now());
    // Friendship is stored once per side, so both directions are written, under the same version.
    // An alias or black-list mark already there is left alone.
    for (auto [owner, other] : {std::pair(a, b), std::pair(b, a)}) {
      DevRelation& relation = state.Relation(owner, other);
      relation.is_friend = true;
      relation.updated_at = v;
    }
    return v;
  });
  // Announced after the update, with the version it returned, to each side separately.
  im_.AnnounceFriends(a, version, -1);
  im_.AnnounceFriends(b, version, -1);
}

void DevSeed::Say(const std::string& sender, int64_t type, const std::string& target,
                  const std::string& text, const std::vector<std::string>& keepers) {
  PbMessage conversation("Conversation");
  conversation.Set("conversation_type", type)
      .Set("target_id", target)
      .Set("conversation_line", int64_t{0});
  PbMessage content("MessageContent");
  content.Set("content_type", kText).Set("searchable_content", text);
  PbMessage message("Message");
  message.Set("conversation", conversation).Set("sender_user_id", sender).Set("content", content);
  // The message service takes everything but chatroom messages, which are given their uid and time
  // here and stored in the room itself.
  if (type != kChatroomChat) {
    im_.messages().Post(message, keepers);
    return;
  }
  int64_t uid = 0;
  // Taken in a separate update of the server's state, before the IM state is opened below.
  im_.server().Update([&](ImServerState& state) { uid = state.NextUid(); });
  message.Set("message_id", uid).Set("server_timestamp", im_.Now());
  im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(target);
    // Serialised after the id and time were set, and appended at the end to keep the room's
    // messages oldest first. An unknown room stores nothing.
    if (room != state.chatrooms.end()) room->second.messages.emplace_back(uid, message.Bytes());
  });
}

}  // namespace devserver
