// The common ground of the dev server's IM topic families: the model of
// users, friends, groups, chatrooms and channels under one lock, and the ways
// a change reaches people: a head pushed on a notify topic, a notice message
// posted to a group's members, a user setting that the settings pull serves.
// Every change is announced to each connection of the users it concerns
// except the one whose request made it (that one learns from its answer).
//
// Each family is a class of its own that installs one handler per topic on
// the IM test server; they share one DevIm, which must outlive them.
#ifndef TOOLS_DEV_IM_DEV_IM_H_
#define TOOLS_DEV_IM_DEV_IM_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/im_server/im_group_service.h"
#include "tests/support/im_server/im_message_service.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/im_server/im_test_server.h"
#include "tools/dev_im/dev_im_state.h"

namespace devserver {

// Status bytes of refusals. A request about a group, chatroom or channel the
// user may not act on gets kStatusNotAllowed, the code the IM test server's
// groups refuse with.
inline constexpr uint8_t kStatusBadRequest = qtest::im::kStatusRejected;  // 245
inline constexpr uint8_t kStatusBlacklisted = 246;
inline constexpr uint8_t kStatusNotAllowed = qtest::im::kStatusGroupRefused;  // 250
inline constexpr uint8_t kStatusNotFound = 253;

// Conversation types.
inline constexpr int64_t kPrivateChat = 0;
inline constexpr int64_t kGroupChat = 1;
inline constexpr int64_t kChatroomChat = 2;
inline constexpr int64_t kChannelChat = 3;

// User-setting scopes the server keeps for the client.
inline constexpr int32_t kScopeConversationRead = 7;
inline constexpr int32_t kScopeMyChannel = 8;
inline constexpr int32_t kScopeListenedChannel = 9;

class DevIm {
 public:
  DevIm(qtest::im::ImTestServer& server, qtest::im::ImMessageService& messages,
        qtest::im::ImSyncService& sync, std::function<int64_t()> now_ms);
  DevIm(const DevIm&) = delete;
  DevIm& operator=(const DevIm&) = delete;

  // Runs |change| on the model under the lock and gives its result. Nothing
  // that pushes or posts may run inside it.
  template <typename F>
  auto Update(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    return change(state_);
  }

  qtest::im::ImTestServer& server() { return server_; }
  qtest::im::ImMessageService& messages() { return messages_; }
  qtest::im::ImSyncService& sync() { return sync_; }
  int64_t Now() const { return now_ms_(); }

  // Raises the user's friend (or friend-request) head to |version| and
  // pushes it on "FN" (or "FRN").
  void AnnounceFriends(const std::string& user, int64_t version, int except_connection);
  void AnnounceFriendRequests(const std::string& user, int64_t version, int except_connection);
  // Keeps (scope, key) = value for the user's settings pull and pushes the
  // new head on "UN" to every connection of the user but |except_connection|.
  void SetSetting(const std::string& user, int32_t scope, const std::string& key,
                  const std::string& value, int except_connection = -1);
  // |reader| read the conversation (type, target, line) up to |read_at|: a
  // read receipt for each of |senders|, pushed on "RDN". A sender sees a
  // private conversation under the reader's id.
  void AnnounceRead(const std::string& reader, int32_t type, const std::string& target,
                    int32_t line, int64_t read_at, const std::vector<std::string>& senders);
  // Posts |request|'s notice (when it carries one) in the group's
  // conversation as a message from |sender| to |keepers|.
  void PostNotice(const std::string& sender, const std::string& group_id,
                  const qtest::im::PbMessage& request, const std::vector<std::string>& keepers,
                  int except_connection);

  // A profile for a user the server learns of; a known one stays as it is.
  void AddProfile(const DevProfile& profile);

  nlohmann::json ToJson();
  // False when |json| is no state ToJson wrote; the model stays as it was.
  bool Load(const nlohmann::json& json);

 private:
  // Raises the user's head |field| to |version| and pushes it on |topic|.
  void AnnounceHead(const std::string& user, int64_t qtest::im::ImHeads::*field, const char* topic,
                    int64_t version, int except_connection);

  qtest::im::ImTestServer& server_;
  qtest::im::ImMessageService& messages_;
  qtest::im::ImSyncService& sync_;
  std::function<int64_t()> now_ms_;
  std::mutex mutex_;
  DevImState state_;
};

// Helpers of the topic handlers.
qtest::im::ImAnswer Ok(const std::string& body = std::string());
qtest::im::ImAnswer Refuse(uint8_t status);
// The 8-byte big-endian form heads travel in.
std::string HeadBytes(int64_t head);

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_IM_H_
