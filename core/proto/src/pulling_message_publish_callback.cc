#include "core/proto/src/pulling_message_publish_callback.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/conversation_times.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/pull_version_check.h"
#include "core/proto/src/stn_callback.h"
#include "core/proto/src/unstored_uids.h"

namespace core::stn {
namespace {

constexpr int kPullingMessagePublishCallbackPullTypeChatroom = 1;
constexpr int kErrorCodeUndecodableBatch = -1;

// Group notices whose group changed on the server.
bool RefreshesGroupInfo(int32_t type) {
  return type == 104 || (type >= 109 && type <= 116) || type == 120 || type == 121 || type == 122 ||
         type == 124;
}

bool RefreshesGroupMembers(int32_t type) {
  switch (type) {
    case 104:
    case 105:
    case 106:
    case 109:
    case 111:
    case 117:
    case 118:
    case 119:
    case 120:
    case 121:
    case 123:
      return true;
    default:
      return false;
  }
}

constexpr int32_t kContentTypeQuitGroup = 107;
constexpr int32_t kContentTypeDismissGroup = 108;

}  // namespace

void PullingMessagePublishCallback::onPublished(const unsigned char* data, size_t len) {
  if (!IsCurrentSessionGeneration(generation_)) {
    delete this;
    return;
  }
  PullMessageResult result;
  if (!result.unserializeFromPBData(data, len)) {
    Fail(kErrorCodeUndecodableBatch);
    return;
  }
  MessageDB* store = MessageDB::Instance();
  bool chatroom = pull_type_ == kPullingMessagePublishCallbackPullTypeChatroom;
  // An answer that does not fit the stream is refused before anything of it
  // is stored: once committed, its messages would be found stored by the
  // retry and never reported.
  SyncStream& stream = chatroom ? hub_->sync_state().chatroom : hub_->sync_state().messages;
  if (!IsUsablePullAnswer(stream.local_head.load(), result.current_version, result.latest_version,
                          !result.messages.empty())) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  // A message batch is stored whole or not at all; chatroom messages are not
  // kept, so their batch needs no transaction.
  std::optional<StoreTransaction> txn;
  if (!result.messages.empty() && !chatroom) {
    txn.emplace(DB2::Instance(), StoreTransaction::kOwn);
    if (!txn->ok()) {
      Fail(kErrorCodeDecodeFailure);
      return;
    }
  }

  std::string currentUser = core::app::GetAccountUserName();
  std::vector<TMessage> received;
  received.reserve(result.messages.size());
  std::vector<MessageNotice> notices;
  std::set<std::string> infoGroups;
  std::set<std::string> memberGroups;
  // Each conversation's time moves once per batch, with its newest message.
  ConversationTimes times;
  ConversationTimes* batchTimes = txn ? &times : nullptr;
  // Nearly every pulled message is new: one statement for the batch tells so
  // instead of one a message.
  UnstoredUids unstored;
  if (txn) {
    std::vector<int64_t> uids;
    uids.reserve(result.messages.size());
    for (const Message& message : result.messages) uids.push_back(message.message_id);
    unstored.Load(*store, std::move(uids));
  }
  for (const Message& message : result.messages) {
    TMessage stored;
    bool error = false;
    if (hub_->StoreReceivedMessage(message, stored, true, currentUser, &error, false, &notices,
                                   batchTimes, txn ? &unstored : nullptr) == 1) {
      received.push_back(std::move(stored));
    }
    if (error) {
      if (txn) txn->Rollback();
      Fail(kErrorCodeDecodeFailure);
      return;
    }
    if (message.conversation.conversation_type != kConversationTypeGroup) continue;
    const std::string& groupId = message.conversation.target_id;
    int32_t type = message.content.content_type;
    if (RefreshesGroupInfo(type)) infoGroups.insert(groupId);
    if (RefreshesGroupMembers(type)) memberGroups.insert(groupId);
    if (type == kContentTypeDismissGroup ||
        (type == kContentTypeQuitGroup && message.sender_user_id == currentUser)) {
      // The conversation goes after the times of the messages before.
      if (!times.Write(*store)) {
        if (txn) txn->Rollback();
        Fail(kErrorCodeDecodeFailure);
        return;
      }
      int32_t line = message.conversation.conversation_line;
      store->RemoveGroupAndMembers(groupId);
      store->ClearUnreadStatus(kConversationTypeGroup, groupId, line);
      store->RemoveConversation(kConversationTypeGroup, groupId, line, false);
    }
  }
  if (!times.Write(*store)) {
    if (txn) txn->Rollback();
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  for (const std::string& groupId : infoGroups) store->GetGroupInfo(groupId, true);
  for (const std::string& groupId : memberGroups) store->GetGroupMembers(groupId, true);
  if (txn) {
    // The head the batch reaches commits with it: a batch kept without its
    // head would be pulled again, found stored and never reported, and a
    // head kept without its batch would skip it.
    int64_t reached = std::max(stream.local_head.load(), result.current_version);
    if (!store->UpdateMessageTimeline(reached)) {
      txn->Rollback();
      Fail(kErrorCodeDecodeFailure);
      return;
    }
    if (!txn->Commit()) {
      Fail(kErrorCodeDecodeFailure);
      return;
    }
    stream.committed_head.store(reached);
  }
  hub_->NotifyRecalledAndDeleted(notices);
  hub_->onPulledMessages(received, result.current_version, result.latest_version, pull_type_,
                         settings_head_, generation_);
  delete this;
}

void PullingMessagePublishCallback::onPublishFailure(int errorCode) { Fail(errorCode); }

void PullingMessagePublishCallback::Fail(int errorCode) {
  if (IsCurrentSessionGeneration(generation_)) {
    hub_->onPullFailure(errorCode, pull_type_, settings_head_, generation_);
  }
  delete this;
}

}  // namespace core::stn
