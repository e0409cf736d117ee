/*
 * Packs a transcript into one JSON object in the payload's content and reads it back. Decoding
 * assigns each field from that object, so missing or mistyped keys fall back to 0 or absent.
 */
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelTranscriptionMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  QuorvelJSON::Object o = {
      {"id", transcriptionId}, {"timestamp", timestamp}, {"duration", duration}};
  // The three numbers above are written even when 0; optional fields get a key only when set.
  if (meetingId) o["meetingId"] = *meetingId;
  if (speakerUserId) o["userId"] = *speakerUserId;
  if (transcriptionText) o["content"] = *transcriptionText;
  // dump gives nothing for strings that are not UTF-8; content is then empty rather than absent.
  payload->content = QuorvelJSON::dump(o).value_or("");
  return payload;
}

void QuorvelTranscriptionMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->content : std::nullopt);
  transcriptionId = QuorvelJSON::integerOr(o, "id");
  timestamp = QuorvelJSON::integerOr(o, "timestamp");
  duration = QuorvelJSON::integerOr(o, "duration");
  meetingId = QuorvelJSON::string(o, "meetingId");
  speakerUserId = QuorvelJSON::string(o, "userId");
  transcriptionText = QuorvelJSON::string(o, "content");
}

std::optional<std::string> QuorvelTranscriptionMessageContent::digest(const QuorvelMessage*) const {
  // An empty transcript is returned as it is; only an absent one gets the placeholder.
  return transcriptionText ? *transcriptionText : std::string("语音转写");
}
