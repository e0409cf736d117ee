// The IM service's conversations: the list and single reads, removal,
// drafts, the pinned and silent settings, unread counts and their clearing,
// the read-time sync and the delivery and read receipts.
#include <string>

#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "core/proto/src/db/conversation_changes.h"
#include "core/proto/src/db/message_db.h"

namespace {

using quorvel_service::Clamp32;
using quorvel_service::TargetOf;

core::stn::MessageDB& ConversationsStore() { return *core::stn::MessageDB::Instance(); }

QuorvelIMService::ReceiptTimes Receipts(const std::map<std::string, int64_t>& times) {
  QuorvelIMService::ReceiptTimes out;
  for (const auto& [user, time] : times) {
    if (!user.empty()) out.emplace(user, time);
  }
  return out;
}

}  // namespace

std::string QuorvelIMService::conversationSettingKey(const QuorvelConversation& conversation) {
  return std::to_string(conversation.conversationType) + "-" + std::to_string(conversation.line) +
         "-" + conversation.targetId.value_or("");
}

QuorvelIMService::ConversationInfos QuorvelIMService::getConversationInfos(
    const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines) {
  ConversationInfos infos;
  for (const auto& record :
       ConversationsStore().GetConversationList(Clamp32(conversationTypes), Clamp32(lines))) {
    infos.push_back(QuorvelCoreInfoConversions::conversationInfo(record));
  }
  return infos;
}

QuorvelIMService::ConversationInfos QuorvelIMService::getConversationInfos(
    const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines,
    const std::vector<std::shared_ptr<QuorvelConversation>>& only) {
  std::vector<core::stn::ConversationRef> refs;
  for (const auto& conversation : only) {
    if (conversation == nullptr) continue;
    const auto t = TargetOf(conversation);
    refs.push_back({t.type, t.line, t.target});
  }
  ConversationInfos infos;
  for (const auto& record : ConversationsStore().GetConversationList(
           Clamp32(conversationTypes), Clamp32(lines), std::move(refs))) {
    infos.push_back(QuorvelCoreInfoConversions::conversationInfo(record));
  }
  return infos;
}

uint64_t QuorvelIMService::conversationChangeMark() {
  return core::stn::ConversationChanges::Instance().Generation();
}

std::optional<std::vector<std::shared_ptr<QuorvelConversation>>>
QuorvelIMService::conversationsChangedSince(uint64_t mark) {
  std::optional<std::vector<core::stn::ConversationRef>> changed =
      core::stn::ConversationChanges::Instance().ChangedSince(mark);
  if (!changed) return std::nullopt;
  std::vector<std::shared_ptr<QuorvelConversation>> conversations;
  conversations.reserve(changed->size());
  for (const core::stn::ConversationRef& c : *changed) {
    conversations.push_back(
        QuorvelConversation::initWithConversationType(c.type, c.target, c.line));
  }
  return conversations;
}

std::shared_ptr<QuorvelConversationInfo> QuorvelIMService::getConversationInfo(
    const std::shared_ptr<QuorvelConversation>& conversation) {
  const auto t = TargetOf(conversation);
  return QuorvelCoreInfoConversions::conversationInfo(
      ConversationsStore().GetConversation(t.type, t.target, t.line));
}

bool QuorvelIMService::removeConversation(const std::shared_ptr<QuorvelConversation>& conversation,
                                          bool clearMessage) {
  const auto t = TargetOf(conversation);
  return ConversationsStore().RemoveConversation(t.type, t.target, t.line, clearMessage);
}

bool QuorvelIMService::setConversationDraft(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::optional<std::string>& draft) {
  const auto t = TargetOf(conversation);
  return ConversationsStore().UpdateConversationDraft(t.type, t.target, t.line, draft.value_or(""));
}

void QuorvelIMService::setConversationTop(const std::shared_ptr<QuorvelConversation>& conversation,
                                          bool top, SuccessBlock success, ErrorBlock error) {
  const std::string key = conversation ? conversationSettingKey(*conversation) : "0-0-";
  setUserSetting(kScopeConversationTop, key, top ? "1" : "0", std::move(success), std::move(error));
}

void QuorvelIMService::setConversationSilent(
    const std::shared_ptr<QuorvelConversation>& conversation, bool silent, SuccessBlock success,
    ErrorBlock error) {
  const std::string key = conversation ? conversationSettingKey(*conversation) : "0-0-";
  setUserSetting(kScopeConversationSilent, key, silent ? "1" : "0", std::move(success),
                 std::move(error));
}

std::shared_ptr<QuorvelUnreadCount> QuorvelIMService::getUnreadCount(
    const std::shared_ptr<QuorvelConversation>& conversation) {
  const auto t = TargetOf(conversation);
  return QuorvelCoreInfoConversions::unreadCount(
      ConversationsStore().GetUnreadCount(t.type, t.target, t.line));
}

std::shared_ptr<QuorvelUnreadCount> QuorvelIMService::getUnreadCount(
    const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines) {
  return QuorvelCoreInfoConversions::unreadCount(
      ConversationsStore().GetUnreadCountByTypes(Clamp32(conversationTypes), Clamp32(lines)));
}

bool QuorvelIMService::clearUnreadStatus(const std::shared_ptr<QuorvelConversation>& conversation) {
  const auto t = TargetOf(conversation);
  return ConversationsStore().ClearUnreadStatus(t.type, t.target, t.line);
}

bool QuorvelIMService::clearUnreadStatus(const std::vector<int64_t>& conversationTypes,
                                         const std::vector<int64_t>& lines) {
  return ConversationsStore().ClearUnreadStatusByTypes(Clamp32(conversationTypes), Clamp32(lines));
}

bool QuorvelIMService::clearAllUnreadStatus() {
  return ConversationsStore().ClearAllUnreadStatus();
}

void QuorvelIMService::syncConversationReadStatus(int64_t type,
                                                  const std::optional<std::string>& target,
                                                  int64_t line, int64_t readDt) {
  QuorvelCore::current().SyncConversationReadDt(Clamp32(type), target.value_or(""), Clamp32(line),
                                                readDt);
}

int64_t QuorvelIMService::getConversationReadMaxDt(int64_t type,
                                                   const std::optional<std::string>& target,
                                                   int64_t line) {
  return ConversationsStore().GetConversationReadMaxDt(Clamp32(type), target.value_or(""),
                                                       Clamp32(line));
}

QuorvelIMService::ReceiptTimes QuorvelIMService::getMessageDelivery(
    int64_t type, const std::optional<std::string>& target) {
  return Receipts(ConversationsStore().GetMessageDelivery(Clamp32(type), target.value_or("")));
}

QuorvelIMService::ReceiptTimes QuorvelIMService::getConversationRead(
    int64_t type, const std::optional<std::string>& target, int64_t line) {
  return Receipts(
      ConversationsStore().GetConversationRead(Clamp32(type), target.value_or(""), Clamp32(line)));
}
