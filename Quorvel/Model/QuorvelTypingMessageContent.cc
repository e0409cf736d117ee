/*
 * Sends the typing kind as decimal text in the payload's content, so camera travels as "2", and
 * turns that text back into the enum.
 */
#include "Quorvel/Model/QuorvelTypingMessageContent.h"

#include <cstdlib>

std::shared_ptr<QuorvelTypingMessageContent> QuorvelTypingMessageContent::init(
    QuorvelTypingType typingType) {
  auto content = std::make_shared<QuorvelTypingMessageContent>();
  content->typingType = typingType;
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelTypingMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = std::to_string(static_cast<int64_t>(typingType));
  return payload;
}

void QuorvelTypingMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  // A null payload or absent content reads as "0", which is text.
  const std::string text = payload && payload->content ? *payload->content : "0";
  // The leading decimal number, read as C's strtol reads it, within 32 bits.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  // The range is checked before the cast, so typingType holds only declared values; strtoll clamps
  // on overflow, which also ends up as text.
  typingType =
      value >= 0 && value <= 4 ? static_cast<QuorvelTypingType>(value) : QuorvelTypingType::text;
}

std::optional<std::string> QuorvelTypingMessageContent::digest(const QuorvelMessage*) const {
  return std::nullopt;
}
