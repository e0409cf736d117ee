/*
 * Packs a delivery failure report into one JSON object with short keys, held in the payload's
 * binary content, and reads it back from JSON or its Base64 form. Decoding replaces each field
 * that travels, using zero, false, an empty list or an absent text where the key gives nothing
 * usable. failedMessageType takes no part in either direction.
 */
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelNotDeliveredMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  QuorvelJSON::Object o = {{"mid", messageId},
                           {"all", allFailed},
                           {"lme", localIMErrorCode},
                           {"lbe", localBridgeErrorCode},
                           {"rbe", remoteBridgeErrorCode},
                           {"rme", remoteServerErrorCode},
                           {"us", recipientUserIds}};
  // The key is left out when there is no message, so decoding can tell an absent text from an
  // empty one.
  if (errorMessage) o["em"] = *errorMessage;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelNotDeliveredMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromBytesOrBase64(payload ? payload->binaryContent : std::nullopt);
  // The numeric fields also admit a JSON boolean: "lme":true is read as 1.
  messageId = QuorvelJSON::integerOrBoolean(o, "mid").value_or(0);
  localIMErrorCode = QuorvelJSON::integerOrBoolean(o, "lme").value_or(0);
  localBridgeErrorCode = QuorvelJSON::integerOrBoolean(o, "lbe").value_or(0);
  remoteBridgeErrorCode = QuorvelJSON::integerOrBoolean(o, "rbe").value_or(0);
  remoteServerErrorCode = QuorvelJSON::integerOrBoolean(o, "rme").value_or(0);
  // The flag may come as a boolean or as a number, where non-zero means true: "all":1 gives true,
  // and a missing key gives 0 and so false.
  if (std::optional<bool> flag = QuorvelJSON::boolean(o, "all")) {
    allFailed = *flag;
  } else {
    allFailed = QuorvelJSON::number(o, "all").value_or(0) != 0;
  }
  recipientUserIds = QuorvelJSON::stringArray(o, "us").value_or(std::vector<std::string>{});
  errorMessage = QuorvelJSON::string(o, "em");
}

std::optional<std::string> QuorvelNotDeliveredMessageContent::digest(const QuorvelMessage*) const {
  // An empty error text counts as none, so the fixed line is shown instead of a blank one.
  return errorMessage && !errorMessage->empty() ? *errorMessage : std::string("消息未送达");
}
