/*
 * Translates messages between the model's classes and the core's flat records, in both directions.
 * Going out, messageRecordForSending fills the envelope and contentRecord encodes the content,
 * clamping wide numbers and turning absent texts into empty strings. Coming in, message first
 * rebuilds a payload from the record and then lets the IM service choose the content class for it.
 * Nothing is stored here, but results depend on two shared services: the classes registered with
 * the IM service and the user id held by the network service.
 */
#include "LegacyIM/Service/QuorvelCoreConversions.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelText.h"

std::optional<std::string> QuorvelCoreConversions::modelText(const std::string& bytes) {
  // Malformed bytes drop the whole text; nothing is repaired or cut short.
  if (!QuorvelText::isValidUTF8(bytes)) return std::nullopt;
  return bytes;
}

int32_t QuorvelCoreConversions::clamp32(int64_t value) {
  // Out-of-range values stick to the nearest limit: 1 << 40 gives 2147483647, where a plain cast
  // would keep the low 32 bits and give 0.
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

core::stn::TMessageContent QuorvelCoreConversions::contentRecord(
    const QuorvelMessageContent& content) {
  core::stn::TMessageContent record;
  // Set before encoding, so it survives the early return below.
  record.extra = content.extra.value_or("");
  // The unknown content hands back the payload it keeps, so the payload is
  // only read here, never changed.
  const std::shared_ptr<QuorvelMessagePayload> payload = content.encode();
  if (!payload) return record;
  // Without an extra of its own the content keeps the one its encoding made.
  if (!content.extra && payload->extra) record.extra = *payload->extra;
  record.type = clamp32(payload->contentType);
  record.searchableContent = payload->searchableContent.value_or("");
  record.pushContent = payload->pushContent.value_or("");
  record.pushData = payload->pushData.value_or("");
  record.content = payload->content.value_or("");
  record.binaryContent = payload->binaryContent.value_or("");
  record.localContent = payload->localContent.value_or("");
  // For other payloads the cast gives null and the media fields keep the record's defaults.
  if (auto media = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(payload)) {
    record.mediaType = clamp32(media->mediaType);
    record.remoteMediaUrl = media->remoteMediaUrl.value_or("");
    record.localMediaPath = media->localMediaPath.value_or("");
  }
  record.mentionedType = clamp32(payload->mentionedType);
  if (payload->mentionedTargets) record.mentionedTargets = *payload->mentionedTargets;
  return record;
}

core::stn::TMessage QuorvelCoreConversions::messageRecordForSending(const QuorvelMessage& message,
                                                                    const std::string& fromUserId,
                                                                    int64_t nowMs) {
  core::stn::TMessage record;
  if (message.conversation) {
    record.conversationType = clamp32(message.conversation->conversationType);
    record.target = message.conversation->targetId.value_or("");
    record.line = clamp32(message.conversation->line);
  }
  record.from = fromUserId;
  if (message.toUsers) record.to = *message.toUsers;
  if (message.content) record.content = contentRecord(*message.content);
  // Must follow the content assignment, which replaces the whole content record and would wipe the
  // duration.
  record.content.expireDuration = clamp32(message.expireDuration);
  // Direction and status are fixed, not copied, so sending a loaded message again starts afresh.
  record.direction = core::stn::kMessageDirectionSend;
  record.status = core::stn::kMessageStatusSending;
  record.timestamp = nowMs;
  return record;
}

core::stn::TMessage QuorvelCoreConversions::messageRecordForSending(const QuorvelMessage& message) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // With no current user the sender becomes an empty string.
  return messageRecordForSending(
      message, QuorvelNetworkService::sharedInstance().userId().value_or(""), now);
}

std::shared_ptr<QuorvelMediaMessagePayload> QuorvelCoreConversions::payload(
    const core::stn::TMessageContent& record) {
  // A media payload fits every record, so unknown content that keeps it can give the media fields
  // back to contentRecord.
  auto payload = std::make_shared<QuorvelMediaMessagePayload>();
  payload->contentType = record.type;
  payload->searchableContent = modelText(record.searchableContent);
  payload->pushContent = modelText(record.pushContent);
  payload->pushData = modelText(record.pushData);
  payload->content = modelText(record.content);
  // Raw bytes skip modelText, which would drop whatever is not UTF-8.
  payload->binaryContent = record.binaryContent;
  payload->localContent = modelText(record.localContent);
  payload->mentionedType = record.mentionedType;
  payload->mentionedTargets = record.mentionedTargets;
  payload->extra = modelText(record.extra);
  payload->mediaType = record.mediaType;
  payload->remoteMediaUrl = modelText(record.remoteMediaUrl);
  payload->localMediaPath = modelText(record.localMediaPath);
  return payload;
}

std::shared_ptr<QuorvelMessage> QuorvelCoreConversions::message(const core::stn::TMessage& record) {
  // Tests the raw bytes: a target that is not UTF-8 still makes a message, with an absent target
  // id.
  if (record.target.empty()) return nullptr;
  auto message = std::make_shared<QuorvelMessage>();
  message->fromUser = modelText(record.from);
  message->conversation = QuorvelConversation::initWithConversationType(
      record.conversationType, modelText(record.target), record.line);
  message->messageId = record.messageId;
  message->messageUid = record.messageUid;
  message->serverTime = record.timestamp;
  message->expireDuration = record.content.expireDuration;
  message->toUsers = record.to;
  message->direction = record.direction;
  message->status = record.status;
  std::shared_ptr<QuorvelMediaMessagePayload> content = payload(record.content);
  message->content = QuorvelIMService::sharedQuorvelIMService().messageContentFromPayload(content);
  // Read from the payload, so it is there whichever content class was chosen.
  message->localExtra = content->localContent;
  return message;
}

std::vector<std::shared_ptr<QuorvelMessage>> QuorvelCoreConversions::messages(
    const std::vector<core::stn::TMessage>& records) {
  std::vector<std::shared_ptr<QuorvelMessage>> out;
  out.reserve(records.size());
  for (const core::stn::TMessage& record : records) {
    // Null messages are skipped, so positions in the result may not match those in the records.
    if (auto m = message(record)) out.push_back(std::move(m));
  }
  return out;
}
