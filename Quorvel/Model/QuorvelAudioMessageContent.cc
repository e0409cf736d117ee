/*
 * Carries the length of a recording as a small JSON object in the payload's content, and leaves
 * the media side to the base class through makeMediaPayload and decodeMedia.
 */
#include "Quorvel/Model/QuorvelAudioMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelText.h"

std::shared_ptr<QuorvelAudioMessageContent> QuorvelAudioMessageContent::initWithFileURL(
    const std::string& filePath, int64_t duration) {
  auto content = std::make_shared<QuorvelAudioMessageContent>();
  content->setLocalPath(filePath);
  content->duration = duration < 2 ? 1 : duration;
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelAudioMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_VOICE, "[语音]");
  payload->content = QuorvelJSON::dump({{"duration", duration}});
  return payload;
}

void QuorvelAudioMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  auto media = decodeMedia(payload);
  // Without a media payload the duration keeps the value it had.
  if (!media) return;
  const QuorvelJSON::Object o = QuorvelJSON::objectFromText(media->content);
  // Content of "12" has no "duration" key and is read by the fallback as 12; absent or unreadable
  // content gives 0.
  if (auto seconds = QuorvelJSON::integerOrBoolean(o, "duration")) {
    duration = *seconds;
  } else {
    // A bare number is accepted as well as the JSON form.
    duration = QuorvelText::wholeInteger(media->content.value_or("0")).value_or(0);
  }
}
