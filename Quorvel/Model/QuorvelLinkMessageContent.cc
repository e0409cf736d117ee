/*
 * Carries a link in a payload: the title as searchable text, the other fields as a JSON object in
 * binaryContent. encode leaves out empty values, and decode accepts that object either as plain
 * JSON or as strict Base64.
 */
#include "Quorvel/Model/QuorvelLinkMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"

std::shared_ptr<QuorvelLinkMessageContent> QuorvelLinkMessageContent::initWithTitle(
    const std::string& title, const std::string& url) {
  auto content = std::make_shared<QuorvelLinkMessageContent>();
  content->title = title;
  content->url = url;
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelLinkMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->searchableContent = title;
  QuorvelJSON::Object o = QuorvelJSON::Object::object();
  if (contentDigest && !contentDigest->empty()) o["d"] = *contentDigest;
  if (url && !url->empty()) o["u"] = *url;
  if (thumbnailURL && !thumbnailURL->empty()) o["t"] = *thumbnailURL;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelLinkMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  // Every field below is assigned even for a null payload, so nothing from an earlier decode
  // stays.
  QuorvelMessageContent::decode(payload);
  title = payload ? payload->searchableContent : std::nullopt;
  std::optional<std::string> bytes;
  if (payload && payload->binaryContent && !payload->binaryContent->empty()) {
    const std::string& binary = *payload->binaryContent;
    // Plain JSON is tried first; only bytes that are not an object are treated as Base64, and a
    // failed decoding leaves the three JSON fields absent.
    if (QuorvelJSON::Object::parse(binary, nullptr, false).is_object()) {
      bytes = binary;
    } else {
      bytes = QuorvelJSON::base64DecodeStrict(binary);
    }
  }
  const QuorvelJSON::Object o = QuorvelJSON::objectFromText(bytes);
  contentDigest = QuorvelJSON::string(o, "d");
  url = QuorvelJSON::string(o, "u");
  thumbnailURL = QuorvelJSON::string(o, "t");
}

std::optional<std::string> QuorvelLinkMessageContent::digest(const QuorvelMessage*) const {
  // Presence decides, not length: an empty title is returned as it is.
  if (title) return title;
  if (url) return url;
  return "[链接]";
}
