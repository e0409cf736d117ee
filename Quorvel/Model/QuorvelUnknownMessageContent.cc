/*
 * Shares one payload object between decode and encode, so later changes to it show in what encode
 * returns; decoding null resets the type to 0.
 */
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelUnknownMessageContent::encode() const {
  return originalPayload;
}

void QuorvelUnknownMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  originalType = payload ? payload->contentType : 0;
  originalPayload = payload;
}

std::optional<std::string> QuorvelUnknownMessageContent::digest(const QuorvelMessage*) const {
  return "未知类型消息(" + std::to_string(originalType) + ")";
}
