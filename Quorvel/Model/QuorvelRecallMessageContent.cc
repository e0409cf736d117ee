#include "Quorvel/Model/QuorvelRecallMessageContent.h"

#include <charconv>

#include "Quorvel/Model/QuorvelText.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelRecallMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = operatorUserId;
  payload->binaryContent = std::to_string(messageUid);
  return payload;
}

void QuorvelRecallMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelNotificationMessageContent::decode(payload);
  operatorUserId = payload ? payload->content : std::nullopt;
  if (!payload || !payload->binaryContent) return;
  std::string text = *payload->binaryContent;
  if (!QuorvelText::isValidUTF8(text)) text.clear();
  // The whole text must be one decimal number: an optional sign, then digits.
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') begin = end;  // "+-5" is no number
  }
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  messageUid = (begin != end && ec == std::errc() && ptr == end) ? value : 0;
}

std::optional<std::string> QuorvelRecallMessageContent::digest(const QuorvelMessage*) const {
  return "消息已被撤回";
}

std::optional<std::string> QuorvelRecallMessageContent::formatNotification(
    const QuorvelMessage* message) const {
  return digest(message);
}
