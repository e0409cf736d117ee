// The IM service's stored messages: paging, reads, searches, played marks and
// local deletes over the store, and the history load, recall and remote
// delete that go to the server.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/IMLoadRemoteMessagesCallback.h"
#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/RecallMessageCallback.h"
#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "core/log/qlogger.h"
#include "core/proto/src/db/message_db.h"
#include "platform/dispatch/global_queues.h"

namespace {

using quorvel_service::Clamp32;
using quorvel_service::TargetOf;

constexpr char kTag[] = "QuorvelIMService";
// The status setMediaMessagePlayed writes to a received media message.
constexpr int32_t kStatusPlayed = 7;
constexpr int64_t kDirectionSend = 0;
// Given to the error block when a call is turned down here, before anything reaches the core.
constexpr int kErrorRefused = -1;

core::stn::MessageDB& MessagesStore() { return *core::stn::MessageDB::Instance(); }

// An anchor beyond the signed range means none, as the largest one does.
int64_t Anchor(uint64_t from) {
  // The clamp has to come before the cast: UINT64_MAX becomes the largest int64_t, while a bare
  // cast would make it -1.
  return int64_t(std::min<uint64_t>(from, uint64_t(std::numeric_limits<int64_t>::max())));
}

// The rows a count asks for; its sign is the direction.
int32_t RowsAsked(int64_t count) {
  // The lowest value has no positive counterpart, so negating it on the next line would overflow.
  // It is answered first, with the largest row count.
  if (count == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int32_t>::max();
  // A count of -99 asks for 99 rows, and one beyond 32 bits is held at the largest int32_t.
  return Clamp32(count < 0 ? -count : count);
}

// Turns the order of the store's records around after converting them. The store gives pages
// oldest first, so callers see the newest first; search matches come the other way round and end
// up oldest first.
QuorvelIMService::Messages Reversed(const std::vector<core::stn::TMessage>& records) {
  QuorvelIMService::Messages messages = QuorvelCoreConversions::messages(records);
  std::reverse(messages.begin(), messages.end());
  return messages;
}

}  // namespace

// Splits the signed count into a direction flag and a number of rows. From 241, a count of 5 gives
// 240 down to 236, and -99 reads upwards and gives 250 down to 242 when 250 is the newest. The
// anchor itself is left out, and the result is newest first in both directions.
QuorvelIMService::Messages QuorvelIMService::getMessages(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::vector<int64_t>& contentTypes, uint64_t from, int64_t count,
    const std::optional<std::string>& withUser) {
  const int32_t rows = RowsAsked(count);
  // The store reads a count below 1 as no limit.
  if (rows == 0) return {};
  const auto t = TargetOf(conversation);
  return Reversed(MessagesStore().GetMessages(t.type, t.target, t.line, Clamp32(contentTypes),
                                              count >= 0, rows, Anchor(from), withUser.value_or(""),
                                              true));
}

// Pages across conversations. An empty list of types, lines or content types puts no condition on
// the rows, so three empty lists read the whole store.
QuorvelIMService::Messages QuorvelIMService::getMessages(
    const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines,
    const std::vector<int64_t>& contentTypes, uint64_t from, int64_t count,
    const std::optional<std::string>& withUser) {
  const int32_t rows = RowsAsked(count);
  // The same guard as in the paging of one conversation: passing 0 on would lift the limit and
  // return everything.
  if (rows == 0) return {};
  return Reversed(MessagesStore().GetMessagesByTypes(Clamp32(conversationTypes), Clamp32(lines),
                                                     Clamp32(contentTypes), count >= 0, rows,
                                                     Anchor(from), withUser.value_or("")));
}

// The status is clamped, not truncated: 2^32 + 5 becomes the largest int32_t and matches nothing,
// where cutting it to 32 bits would give 5 and match the unread messages.
QuorvelIMService::Messages QuorvelIMService::getMessagesMessageStatus(
    const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines,
    int64_t messageStatus, uint64_t from, int64_t count,
    const std::optional<std::string>& withUser) {
  const int32_t rows = RowsAsked(count);
  if (rows == 0) return {};
  return Reversed(MessagesStore().GetMessagesByStatus(Clamp32(conversationTypes), Clamp32(lines),
                                                      Clamp32(messageStatus), count >= 0, rows,
                                                      Anchor(from), withUser.value_or("")));
}

// An id that is not stored gives null; setMediaMessagePlayed relies on this to refuse unknown ids.
std::shared_ptr<QuorvelMessage> QuorvelIMService::getMessage(int64_t messageId) {
  return QuorvelCoreConversions::message(MessagesStore().GetMessageById(messageId));
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::getMessageByUid(int64_t messageUid) {
  return QuorvelCoreConversions::message(MessagesStore().GetMessageByUid(messageUid));
}

int64_t QuorvelIMService::getFirstUnreadMessageId(
    const std::shared_ptr<QuorvelConversation>& conversation) {
  // Without a conversation or a target the store is not asked. The 0 is also what a conversation
  // with nothing unread gives, so callers can't tell the two apart.
  if (!conversation || conversation->targetId.value_or("").empty()) return 0;
  const auto t = TargetOf(conversation);
  return MessagesStore().GetFirstUnreadMessageId(t.type, t.target, t.line);
}

std::optional<QuorvelIMService::Messages> QuorvelIMService::searchMessage(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::optional<std::string>& keyword) {
  // A missing or empty keyword gives no value at all, while a keyword without matches gives an
  // empty list.
  if (!keyword || keyword->empty()) return std::nullopt;
  const auto t = TargetOf(conversation);
  return Reversed(
      MessagesStore().SearchMessages(t.type, t.target, t.line, *keyword, kMessageSearchLimit));
}

std::optional<std::vector<std::shared_ptr<QuorvelConversationSearchInfo>>>
QuorvelIMService::searchConversation(const std::optional<std::string>& keyword,
                                     const std::vector<int64_t>& conversationTypes,
                                     const std::vector<int64_t>& lines) {
  if (!keyword || keyword->empty()) return std::nullopt;
  std::vector<int32_t> searched_lines = Clamp32(lines);
  if (searched_lines.empty()) searched_lines.push_back(0);
  std::vector<std::shared_ptr<QuorvelConversationSearchInfo>> infos;
  for (const auto& hit : MessagesStore().SearchConversations(
           Clamp32(conversationTypes), searched_lines, *keyword, kConversationSearchLimit)) {
    // The hits keep the order the store gave them; they don't go through Reversed.
    infos.push_back(QuorvelCoreInfoConversions::conversationSearchInfo(hit, *keyword));
  }
  return infos;
}

bool QuorvelIMService::setMediaMessagePlayed(int64_t messageId) {
  std::shared_ptr<QuorvelMessage> message = getMessage(messageId);
  // Sent messages and those without media content are refused. The cast also gives null for a
  // message that has no content, so that case ends here too.
  if (!message || message->direction == kDirectionSend ||
      !std::dynamic_pointer_cast<QuorvelMediaMessageContent>(message->content)) {
    return false;
  }
  return MessagesStore().UpdateMessageStatus(messageId, kStatusPlayed);
}

bool QuorvelIMService::deleteMessage(int64_t messageId) {
  return MessagesStore().DeleteMessage(messageId);
}

int64_t QuorvelIMService::deleteMessages(const std::vector<int64_t>& messageIds,
                                         int64_t maxDeleteCount) {
  // Has to come before the cast below, which would turn -5 into a huge unsigned number and let the
  // whole list be deleted.
  if (maxDeleteCount <= 0) return 0;
  int64_t deleted = 0;
  // The limit is on the ids tried, not on the rows deleted: with a limit of 2, the ids {1, 999999,
  // 2} give 1 when 999999 is not stored, and 2 is left alone.
  const size_t n = size_t(std::min<uint64_t>(uint64_t(maxDeleteCount), messageIds.size()));
  for (size_t i = 0; i < n; ++i) deleted += deleteMessage(messageIds[i]) ? 1 : 0;
  return deleted;
}

bool QuorvelIMService::clearMessages(const std::shared_ptr<QuorvelConversation>& conversation) {
  // No sender and a zero start and end put no condition on the rows, so the whole conversation is
  // cleared.
  return clearMessages(conversation, std::nullopt, 0, 0);
}

bool QuorvelIMService::clearMessages(const std::shared_ptr<QuorvelConversation>& conversation,
                                     const std::optional<std::string>& senderUserId,
                                     int64_t startTime, int64_t endTime) {
  const auto t = TargetOf(conversation);
  return MessagesStore().ClearMessages(t.type, t.target, t.line, senderUserId.value_or(""),
                                       startTime, endTime);
}

void QuorvelIMService::getRemoteMessages(const std::shared_ptr<QuorvelConversation>& conversation,
                                         int64_t beforeUid, uint64_t count,
                                         LoadSuccessBlock success, ErrorBlock error) {
  const auto t = TargetOf(conversation);
  // A count of UINT64_MAX is sent as 2147483647. Zero is passed on as it is; there is no early
  // return as in the local paging.
  const int rows = int(std::min<uint64_t>(count, uint64_t(std::numeric_limits<int32_t>::max())));
  auto* adapter = new IMLoadRemoteMessagesCallback(std::move(success), std::move(error));
  QuorvelCore::current().LoadRemoteMessages(t.type, t.target, t.line, beforeUid, rows, adapter);
}

void QuorvelIMService::recall(const std::shared_ptr<QuorvelMessage>& message, SuccessBlock success,
                              ErrorBlock error) {
  if (!message) {
    // The refusal is queued, not called from inside recall, so the caller gets it after recall has
    // returned, on the main queue like the core's results. The block is moved into the closure,
    // which has to outlive this call, and it may be empty.
    platform::dispatch::MainQueue().Async([error = std::move(error)] {
      qwarn(kTag) << "recall msg failure, message not exist";
      if (error) error(kErrorRefused);
    });
    return;
  }
  // The adapter gets the message as well as the blocks, because a successful recall replaces the
  // content of that very object with the recall notice.
  auto* adapter = new RecallMessageCallback(std::move(success), std::move(error), message);
  QuorvelCore::current().RecallMessage(message->messageUid, adapter);
}

void QuorvelIMService::deleteMessage(const std::shared_ptr<QuorvelMessage>& message,
                                     SuccessBlock success, ErrorBlock error) {
  // The server's copy is found by its uid, so a message whose uid is 0 or below is refused in the
  // same queued way as a null one, and nothing is sent.
  if (!message || message->messageUid <= 0) {
    platform::dispatch::MainQueue().Async([error = std::move(error)] {
      if (error) error(kErrorRefused);
    });
    return;
  }
  // Unlike the recall's adapter, this one is given just the blocks, so it has no hold on the
  // message.
  auto* adapter = new IMGeneralOperationCallback(std::move(success), std::move(error));
  QuorvelCore::current().DeleteRemoteMessage(message->messageUid, adapter);
}
