/*
 * Carries a meeting summary through a payload: the text travels as the searchable content, the
 * title as the plain content, and the meeting id inside a small JSON object in the binary content.
 * decode puts the three back.
 */
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelMeetingMinutesMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->searchableContent = text;
  payload->content = title;
  // An empty id is treated like an absent one: no JSON object is written for either.
  if (meetingId && !meetingId->empty()) {
    payload->binaryContent = QuorvelJSON::dump({{"meetingId", *meetingId}});
  }
  return payload;
}

void QuorvelMeetingMinutesMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  text = payload ? payload->searchableContent : std::nullopt;
  title = payload ? payload->content : std::nullopt;
  std::optional<std::string> bytes;
  if (payload && payload->binaryContent && !payload->binaryContent->empty()) {
    const std::string& binary = *payload->binaryContent;
    // Plain JSON is tried first. Parsing runs with exceptions off, so bytes that are not JSON give
    // a value that is no object, and the Base64 reading is used instead.
    bytes = QuorvelJSON::Object::parse(binary, nullptr, false).is_object()
                ? std::optional<std::string>(binary)
                : QuorvelJSON::base64DecodeStrict(binary);
  }
  meetingId = QuorvelJSON::string(QuorvelJSON::objectFromText(bytes), "meetingId");
}

std::optional<std::string> QuorvelMeetingMinutesMessageContent::digest(
    const QuorvelMessage*) const {
  if (title) return title;
  if (text) return text;
  return "[会议纪要]";
}
