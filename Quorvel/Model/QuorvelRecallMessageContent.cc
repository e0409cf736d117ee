/*
 * Carries the recalled message's uid as decimal text in binaryContent and the operator's id in
 * content, and reads both back from there.
 */
#include "Quorvel/Model/QuorvelRecallMessageContent.h"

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
  const std::string& text = *payload->binaryContent;
  // Text that is not valid UTF-8 or not one whole number gives 0: "42" is read as 42, "42x" as 0.
  messageUid = QuorvelText::isValidUTF8(text) ? QuorvelText::wholeInteger(text).value_or(0) : 0;
}

std::optional<std::string> QuorvelRecallMessageContent::digest(const QuorvelMessage*) const {
  return "消息已被撤回";
}

std::optional<std::string> QuorvelRecallMessageContent::formatNotification(
    const QuorvelMessage* message) const {
  return digest(message);
}
