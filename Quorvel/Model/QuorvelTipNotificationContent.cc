/*
 * Carries the tip in the payload's content field; a null payload, or one without content, leaves
 * the tip absent after decoding.
 */
#include "Quorvel/Model/QuorvelTipNotificationContent.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelTipNotificationContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = tip;
  return payload;
}

void QuorvelTipNotificationContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelNotificationMessageContent::decode(payload);
  tip = payload ? payload->content : std::nullopt;
}
