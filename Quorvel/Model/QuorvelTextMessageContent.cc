/*
 * Moves a text message to and from its payload: the text in searchableContent, the mention in
 * mentionedType and mentionedTargets, the quote as bytes in binaryContent. Decoding assigns all of
 * these, with or without a payload, so a reused object keeps nothing of an earlier message.
 */
#include "Quorvel/Model/QuorvelTextMessageContent.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelTextMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->searchableContent = text;
  payload->mentionedType = static_cast<int64_t>(mentionType);
  if (mentionType == QuorvelMentionType::users) payload->mentionedTargets = mentionedUserIds;
  if (quoteInfo) payload->binaryContent = quoteInfo->encode();
  return payload;
}

void QuorvelTextMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  if (!payload) {
    text.reset();
    mentionType = QuorvelMentionType::none;
    mentionedUserIds.clear();
    quoteInfo.reset();
    return;
  }
  text = payload->searchableContent;
  switch (payload->mentionedType) {
    case 2:
      mentionType = QuorvelMentionType::all;
      break;
    case 1:
      mentionType = QuorvelMentionType::users;
      break;
    // Numbers outside the enum, such as 7 or -1, count as no mention.
    default:
      mentionType = QuorvelMentionType::none;
      break;
  }
  // Tests the raw type again so that a list sent with type 2 is dropped.
  mentionedUserIds = payload->mentionedType == 1 && payload->mentionedTargets
                         ? *payload->mentionedTargets
                         : std::vector<std::string>{};
  quoteInfo = QuorvelQuoteInfo::decodeFrom(payload->binaryContent);
}

std::optional<std::string> QuorvelTextMessageContent::digest(const QuorvelMessage*) const {
  return text;
}
