/*
 * Moves a generated text and its stream id through a payload, the text in searchableContent and
 * the id in content. The base class reads and writes for both stages, and the derived classes add
 * their type number and label.
 */
#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"

void QuorvelStreamingTextContentBase::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  // A null payload clears both fields, so nothing stays from an earlier decode.
  text = payload ? payload->searchableContent : std::nullopt;
  streamId = payload ? payload->content : std::nullopt;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelStreamingTextContentBase::encodeAs(
    int64_t type) const {
  auto payload = makePayload(type);
  payload->searchableContent = text;
  payload->content = streamId;
  return payload;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelStreamingTextGeneratingMessageContent::encode()
    const {
  return encodeAs(getContentType());
}

std::optional<std::string> QuorvelStreamingTextGeneratingMessageContent::digest(
    const QuorvelMessage*) const {
  // The label replaces only an absent text; an empty one is shown as it is.
  return text ? *text : std::string("正在生成…");
}

std::shared_ptr<QuorvelMessagePayload> QuorvelStreamingTextGeneratedMessageContent::encode() const {
  return encodeAs(getContentType());
}

std::optional<std::string> QuorvelStreamingTextGeneratedMessageContent::digest(
    const QuorvelMessage*) const {
  return text ? *text : std::string("生成完成");
}
