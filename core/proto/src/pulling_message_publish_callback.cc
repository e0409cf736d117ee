#include "core/proto/src/pulling_message_publish_callback.h"

#include <algorithm>
#include <memory>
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

// A checked answer, stored now or once the next pull has gone out.
struct PulledBatch {
  StnCallBack* hub;
  int pullType;
  int64_t settingsHead;
  int64_t generation;
  PullMessageResult result;
  // The stream's next pull went out before this batch was stored.
  bool nextUnderWay = false;
};

void FailBatch(const PulledBatch& batch, int errorCode) {
  // The pull under way was asked from the head this batch would have
  // reached: it fails in the batch's place (its answer is refused), so the
  // stream still retries from what the store holds, one pull at a time.
  if (batch.nextUnderWay || !IsCurrentSessionGeneration(batch.generation)) return;
  batch.hub->onPullFailure(errorCode, batch.pullType, batch.settingsHead, batch.generation);
}

void StoreBatch(PulledBatch& batch) {
  if (!IsCurrentSessionGeneration(batch.generation)) return;
  StnCallBack* hub = batch.hub;
  const PullMessageResult& result = batch.result;
  MessageDB* store = MessageDB::Instance();
  bool chatroom = batch.pullType == kPullingMessagePublishCallbackPullTypeChatroom;
  SyncStream& stream = chatroom ? hub->sync_state().chatroom : hub->sync_state().messages;
  // A message batch is stored whole or not at all; chatroom messages are not
  // kept, so their batch needs no transaction.
  std::optional<StoreTransaction> txn;
  if (!result.messages.empty() && !chatroom) {
    txn.emplace(DB2::Instance(), StoreTransaction::kOwn);
    if (!txn->ok()) {
      FailBatch(batch, kErrorCodeDecodeFailure);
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
  for (const Message& message : result.messages) {
    TMessage stored;
    bool error = false;
    if (hub->StoreReceivedMessage(message, stored, true, currentUser, &error, false, &notices,
                                  batchTimes) == 1) {
      received.push_back(std::move(stored));
    }
    if (error) {
      if (txn) txn->Rollback();
      FailBatch(batch, kErrorCodeDecodeFailure);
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
        FailBatch(batch, kErrorCodeDecodeFailure);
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
    FailBatch(batch, kErrorCodeDecodeFailure);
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
      FailBatch(batch, kErrorCodeDecodeFailure);
      return;
    }
    if (!txn->Commit()) {
      FailBatch(batch, kErrorCodeDecodeFailure);
      return;
    }
  }
  hub->NotifyRecalledAndDeleted(notices);
  if (batch.nextUnderWay) {
    hub->onPulledMessagesAhead(received, result.current_version, result.latest_version,
                               batch.generation);
  } else {
    hub->onPulledMessages(received, result.current_version, result.latest_version, batch.pullType,
                          batch.settingsHead, batch.generation);
  }
}

}  // namespace

void PullingMessagePublishCallback::onPublished(const unsigned char* data, size_t len) {
  if (!IsCurrentSessionGeneration(generation_)) {
    delete this;
    return;
  }
  auto batch = std::make_shared<PulledBatch>();
  if (!batch->result.unserializeFromPBData(data, len)) {
    Fail(kErrorCodeUndecodableBatch);
    return;
  }
  const PullMessageResult& result = batch->result;
  bool chatroom = pull_type_ == kPullingMessagePublishCallbackPullTypeChatroom;
  // An answer that does not fit the stream is refused before anything of it
  // is stored: once committed, its messages would be found stored by the
  // retry and never reported. So is one to a pull asked from a head above
  // the stream's: the batch that was to reach it failed.
  SyncStream& stream = chatroom ? hub_->sync_state().chatroom : hub_->sync_state().messages;
  const int64_t local = stream.local_head.load();
  if (from_ > local || !IsUsablePullAnswer(local, result.current_version, result.latest_version,
                                           !result.messages.empty())) {
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  batch->hub = hub_;
  batch->pullType = pull_type_;
  batch->settingsHead = settings_head_;
  batch->generation = generation_;
  // With more to come, the next pull goes out now and the batch is stored
  // and committed while its answer travels.
  const int64_t reached = std::max(local, result.current_version);
  if (!chatroom && !result.messages.empty() &&
      hub_->PullNextAhead(reached, result.latest_version, settings_head_, generation_)) {
    batch->nextUnderWay = true;
    hub_->RunAfterStartedTasks([batch] { StoreBatch(*batch); });
  } else {
    StoreBatch(*batch);
  }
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
