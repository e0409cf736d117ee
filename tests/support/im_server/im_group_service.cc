/*
 * Keeps group membership in memory and turns membership changes into stored messages and pushes.
 * Each topic handler parses its request, checks the requester, changes the member list under the
 * mutex and then hands a copy of the list to PostNotice. PostNotice stores the message through the
 * server's Update and afterwards pushes to each keeper. The mutex is not recursive and PostNotice
 * takes it for the clock, so handlers must release it before they call it.
 */
#include "tests/support/im_server/im_group_service.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {
namespace {

constexpr int64_t kGroupConversation = 1;

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ImAnswer Refused() { return ImAnswer{kStatusGroupRefused, ""}; }

// Keeps the list in joining order and drops empty ids and repeats: adding bob, alice, bob to
// {alice} gives {alice, bob}.
void AddOnce(std::vector<std::string>& list, const std::string& user) {
  if (!user.empty() && std::find(list.begin(), list.end(), user) == list.end()) {
    list.push_back(user);
  }
}

}  // namespace

// The handlers capture this, so the service must stay alive for as long as the server may call
// them.
ImGroupService::ImGroupService(ImTestServer& server) : server_(server), now_ms_(WallClockMs) {
  server_.Handle("GC", [this](const ImRequest& r) { return OnCreate(r); });
  server_.Handle("GAM", [this](const ImRequest& r) { return OnAdd(r); });
  server_.Handle("GKM", [this](const ImRequest& r) { return OnKickoff(r); });
}

std::vector<std::string> ImGroupService::members(const std::string& group_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = groups_.find(group_id);
  return it == groups_.end() ? std::vector<std::string>() : it->second;
}

void ImGroupService::SetClock(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty function restores the wall clock, so now_ms_ can be called without a check.
  now_ms_ = now_ms ? std::move(now_ms) : WallClockMs;
}

// Goes through members(), which locks the mutex, so it must not be called with the mutex held.
bool ImGroupService::IsMember(const std::string& group_id, const std::string& user) const {
  std::vector<std::string> list = members(group_id);
  return std::find(list.begin(), list.end(), user) != list.end();
}

ImAnswer ImGroupService::OnCreate(const ImRequest& request) {
  std::unique_ptr<PbMessage> create = PbMessage::Parse("CreateGroupRequest", request.payload);
  if (!create || request.user.empty()) return Refused();
  std::unique_ptr<PbMessage> group = create->Sub("group");
  std::unique_ptr<PbMessage> info = group->Sub("group_info");
  std::string group_id = info->Str("group_id");
  // The creator goes in first, so a request that also lists the creator as a member does not add a
  // second entry.
  std::vector<std::string> list{request.user};
  for (int i = 0; i < group->Count("members"); ++i) {
    AddOnce(list, group->MessageAt("members", i)->Str("member_user_id"));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (group_id.empty()) group_id = "group-" + std::to_string(++last_group_);
    // An id already in use is refused before anything is written, so a repeated create cannot
    // replace the existing members.
    if (groups_.count(group_id) != 0) return Refused();
    groups_[group_id] = list;
  }
  PostNotice(request.user, group_id, *create, list);
  return ImAnswer{kStatusOk, group_id};
}

ImAnswer ImGroupService::OnAdd(const ImRequest& request) {
  std::unique_ptr<PbMessage> add = PbMessage::Parse("AddGroupMemberRequest", request.payload);
  if (!add) return Refused();
  const std::string group_id = add->Str("group_id");
  // An unknown group has no members, so it is refused here too, and the lookup with [] below does
  // not create a group by accident.
  if (!IsMember(group_id, request.user)) return Refused();
  std::vector<std::string> list;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string>& kept = groups_[group_id];
    for (int i = 0; i < add->Count("added_members"); ++i) {
      AddOnce(kept, add->MessageAt("added_members", i)->Str("member_user_id"));
    }
    // Copied after the additions, so the new members also get the notice.
    list = kept;
  }
  PostNotice(request.user, group_id, *add, list);
  return ImAnswer{kStatusOk, ""};
}

ImAnswer ImGroupService::OnKickoff(const ImRequest& request) {
  std::unique_ptr<PbMessage> kick = PbMessage::Parse("RemoveGroupMemberRequest", request.payload);
  if (!kick) return Refused();
  const std::string group_id = kick->Str("group_id");
  if (!IsMember(group_id, request.user)) return Refused();
  std::vector<std::string> before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string>& kept = groups_[group_id];
    // Copied before the removals, so those who are removed still get the notice.
    before = kept;
    for (int i = 0; i < kick->Count("removed_member_ids"); ++i) {
      const std::string removed = kick->StrAt("removed_member_ids", i);
      // An id that is not in the group changes nothing. A group that loses its last member stays
      // in the map with an empty list, so its id remains taken.
      kept.erase(std::remove(kept.begin(), kept.end(), removed), kept.end());
    }
  }
  PostNotice(request.user, group_id, *kick, before);
  return ImAnswer{kStatusOk, ""};
}

void ImGroupService::PostNotice(const std::string& operator_id, const std::string& group_id,
                                const PbMessage& request, const std::vector<std::string>& keepers) {
  // Without a notice content the membership change stays silent: no message is stored and no push
  // is sent.
  if (!request.Has("notify_content")) return;
  PbMessage conversation("Conversation");
  conversation.Set("conversation_type", kGroupConversation)
      .Set("target_id", group_id)
      .Set("conversation_line",
           request.Count("notify_lines") > 0 ? request.IntAt("notify_lines", 0) : int64_t{0});
  int64_t now = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock is read under its own short lock, so the mutex is not held while the server is
    // called below.
    now = now_ms_();
  }
  PbMessage message("Message");
  message.Set("conversation", conversation)
      .Set("sender_user_id", operator_id)
      .Set("content", *request.Sub("notify_content"))
      .Set("server_timestamp", now);
  // The uid is taken and the message stored within one Update, and the id is set first so that the
  // stored message carries it.
  server_.Update([&](ImServerState& state) {
    const int64_t uid = state.NextUid();
    message.Set("message_id", uid);
    state.AddMessage(keepers, uid, message);
  });
  // The requester did not send this message, so it hears of it like the rest.
  for (const std::string& user : keepers) {
    PbMessage notice("DataUpdateNotification");
    // The head is looked up for each user, after the message was stored, because the users' heads
    // can differ.
    notice.Set("pull_type", int64_t{0}).Set("latest_version", server_.heads(user).message);
    server_.Push(user, "MN", notice.Bytes());
  }
}

}  // namespace qtest::im
