/*
 * Carries a place in a payload: the title as searchable text, the map picture as JPEG bytes in
 * binaryContent and the coordinate as JSON in content. encode leaves out a picture or coordinate
 * that is absent.
 */
#include "Quorvel/Model/QuorvelLocationMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "platform/graphics/image_codec.h"

QuorvelLocationMessageContent::QuorvelLocationMessageContent(
    QuorvelCoordinate where, std::optional<std::string> name,
    const std::shared_ptr<platform::uikit::UIImage>& image)
    : coordinate(where), title(std::move(name)) {
  setThumbnail(QuorvelUtilities::generateThumbnail(image, 180, 120));
}

std::shared_ptr<QuorvelMessagePayload> QuorvelLocationMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->searchableContent = title;
  if (auto picture = thumbnail())
    payload->binaryContent = platform::uikit::UIImageJPEGRepresentation(*picture, 0.67);
  if (coordinate) {
    // Pairs that begin with a string make the JSON library build an object here, not an array.
    payload->content =
        QuorvelJSON::dump({{"lat", coordinate->latitude}, {"long", coordinate->longitude}});
  }
  return payload;
}

void QuorvelLocationMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  title = payload ? payload->searchableContent : std::nullopt;
  // Absent bytes leave the thumbnail held before in place; present ones replace it, even when
  // empty.
  if (payload && payload->binaryContent) {
    thumbnail_.setBytes(*payload->binaryContent);
  }
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->content : std::nullopt);
  // The coordinate is set after every decode: an absent content, or a key that holds no number,
  // counts as 0.
  coordinate = QuorvelCoordinate{QuorvelJSON::number(o, "lat").value_or(0),
                                 QuorvelJSON::number(o, "long").value_or(0)};
}
