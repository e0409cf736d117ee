/*
 * Builds a sticker from a local picture file and carries its size through the payload as JSON,
 * with "x" for the width and "y" for the height.
 */
#include "Quorvel/Model/QuorvelStickerMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"
#include "platform/graphics/image_codec.h"

std::shared_ptr<QuorvelStickerMessageContent> QuorvelStickerMessageContent::initFrom(
    const std::optional<std::string>& path) {
  auto content = std::make_shared<QuorvelStickerMessageContent>();
  content->setLocalPath(path);
  if (path && !path->empty()) {
    if (auto picture = platform::uikit::ImageForScreenWithContentsOfFile(*path))
      content->size = picture->size();
  }
  return content;
}

// Because each side is narrowed to a float, a size may come back slightly changed: 0.1 returns as
// about 0.1000000015.
std::shared_ptr<QuorvelMessagePayload> QuorvelStickerMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_STICKER, "[动态表情]");
  // The sizes travel as 32-bit floats.
  payload->binaryContent =
      QuorvelJSON::dump({{"x", double(float(size.width))}, {"y", double(float(size.height))}});
  return payload;
}

void QuorvelStickerMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMediaMessageContent::decodeMedia(payload);
  // The size lies in binaryContent, so it is read from any payload.
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  // A side that cannot be read becomes 0 on its own, so {"x":120} gives 120 by 0.
  size = {QuorvelJSON::numberOrBoolean(o, "x").value_or(0),
          QuorvelJSON::numberOrBoolean(o, "y").value_or(0)};
}
