/*
 * Changes the shared model and tells the users concerned. The usual path takes a version under the
 * model's lock, releases it, records the change with the test server or its sync service, and
 * pushes the resulting head. Settings live both in the model, which is saved and loaded, and in
 * the sync service, which answers pulls.
 */
#include "tools/dev_im/dev_im.h"

#include <algorithm>
#include <utility>

namespace devserver {

using qtest::im::ImAnswer;
using qtest::im::ImServerState;
using qtest::im::PbMessage;

ImAnswer Ok(const std::string& body) { return ImAnswer{qtest::im::kStatusOk, body}; }

ImAnswer Refuse(uint8_t status) { return ImAnswer{status, ""}; }

// Casting to unsigned first makes the shifts plain bit moves for negative heads too. A head of 258
// becomes six zero bytes, then 1 and 2.
std::string HeadBytes(int64_t head) {
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((static_cast<uint64_t>(head) >> shift) & 0xff));
  }
  return out;
}

// The three services are kept by reference and must outlive this object.
DevIm::DevIm(qtest::im::ImTestServer& server, qtest::im::ImMessageService& messages,
             qtest::im::ImSyncService& sync, std::function<int64_t()> now_ms)
    : server_(server), messages_(messages), sync_(sync), now_ms_(std::move(now_ms)) {}

void DevIm::AnnounceFriends(const std::string& user, int64_t version, int except_connection) {
  AnnounceHead(user, &qtest::im::ImHeads::friends, "FN", version, except_connection);
}

void DevIm::AnnounceFriendRequests(const std::string& user, int64_t version,
                                   int except_connection) {
  AnnounceHead(user, &qtest::im::ImHeads::friend_request, "FRN", version, except_connection);
}

void DevIm::AnnounceHead(const std::string& user, int64_t qtest::im::ImHeads::*field,
                         const char* topic, int64_t version, int except_connection) {
  int64_t head = 0;
  server_.Update([&](ImServerState& state) {
    int64_t& kept = state.heads(user).*field;
    // A head does not go backwards: with 120 kept, a late version 100 leaves it there, and 120 is
    // what gets pushed.
    kept = std::max(kept, version);
    head = kept;
  });
  server_.PushAll(user, topic, HeadBytes(head), except_connection);
}

void DevIm::SetSetting(const std::string& user, int32_t scope, const std::string& key,
                       const std::string& value, int except_connection) {
  int64_t version = Update([&](DevImState& state) {
    // The clock function runs under the lock here, so it must not call Update, whose mutex is not
    // recursive.
    const int64_t v = state.NextVersion(Now());
    state.KeepSetting(DevSetting{user, scope, key, value, v});
    return v;
  });
  int64_t head = sync_.AddSetting(user, scope, key, value, version);
  server_.PushAll(user, "UN", HeadBytes(head), except_connection);
}

void DevIm::AnnounceRead(const std::string& reader, int32_t type, const std::string& target,
                         int32_t line, int64_t read_at, const std::vector<std::string>& senders) {
  for (const std::string& sender : senders) {
    if (sender.empty() || sender == reader) continue;
    // In a private chat the reader's target is the sender. When u1 reads the chat with u2, u2's
    // receipt is therefore filed under u1; a group keeps its own id for everyone.
    const std::string seen_as = type == kPrivateChat ? reader : target;
    const int64_t head = sync_.AddRead(sender, type, seen_as, line, reader, read_at);
    server_.PushAll(sender, "RDN", HeadBytes(head));
  }
}

void DevIm::PostNotice(const std::string& sender, const std::string& group_id,
                       const PbMessage& request, const std::vector<std::string>& keepers,
                       int except_connection) {
  // A client that has no notice to give still sends an empty content (no
  // type): that is no notice, and members would only see an unknown message.
  if (!request.Has("notify_content") || request.Sub("notify_content")->Int("content_type") == 0) {
    return;
  }
  PbMessage conversation("Conversation");
  conversation.Set("conversation_type", kGroupChat)
      .Set("target_id", group_id)
      .Set("conversation_line",
           request.Count("notify_lines") > 0 ? request.IntAt("notify_lines", 0) : int64_t{0});
  PbMessage message("Message");
  message.Set("conversation", conversation)
      .Set("sender_user_id", sender)
      .Set("content", *request.Sub("notify_content"));
  messages_.Post(message, keepers, except_connection);
}

void DevIm::AddProfile(const DevProfile& profile) {
  Update([&](DevImState& state) {
    if (state.profiles.count(profile.user_id) != 0) return;
    DevProfile kept = profile;
    // Zero means no version yet; a version that came with the profile is kept.
    if (kept.updated_at == 0) kept.updated_at = state.NextVersion(Now());
    state.profiles[kept.user_id] = kept;
  });
}

nlohmann::json DevIm::ToJson() {
  return Update([](DevImState& state) { return state.ToJson(); });
}

bool DevIm::Load(const nlohmann::json& json) {
  std::optional<DevImState> loaded = DevImState::FromJson(json);
  if (!loaded) return false;
  // The settings pull serves them again from its own list.
  for (const DevSetting& s : loaded->settings) {
    // Saved versions are passed on unchanged. This has to come before the move below, which
    // empties |loaded|.
    sync_.AddSetting(s.user, static_cast<int32_t>(s.scope), s.key, s.value, s.updated_at);
  }
  Update([&](DevImState& state) { state = std::move(*loaded); });
  return true;
}

}  // namespace devserver
