/*
 * Gives a deleted message one fixed text for payload, digest and notification alike; the message
 * argument is not read, so a null one gives the same text.
 */
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"

namespace {
const char kDeleted[] = "消息已被删除";
}

std::shared_ptr<QuorvelMessagePayload> QuorvelDeletedMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = kDeleted;
  return payload;
}

std::optional<std::string> QuorvelDeletedMessageContent::digest(const QuorvelMessage*) const {
  return kDeleted;
}

std::optional<std::string> QuorvelDeletedMessageContent::formatNotification(
    const QuorvelMessage* message) const {
  return digest(message);
}
