/*
 * Builds a video message and carries its still through a payload: encode() writes the still as
 * JPEG into binaryContent, and decode() gives those bytes to thumbnail_, which makes an image of
 * them when it is first read.
 */
#include "Quorvel/Model/QuorvelVideoMessageContent.h"

#include "platform/graphics/image_codec.h"

std::shared_ptr<QuorvelVideoMessageContent> QuorvelVideoMessageContent::contentPath(
    std::optional<std::string> path, std::shared_ptr<platform::uikit::UIImage> thumbnail) {
  auto content = std::make_shared<QuorvelVideoMessageContent>();
  content->setLocalPath(std::move(path));
  content->setThumbnail(std::move(thumbnail));
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelVideoMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_VIDEO, "[视频]");
  // Without a still nothing is written to binaryContent here. The 0.45 is a JPEG quality between 0
  // and 1: fewer bytes, less detail.
  if (auto still = thumbnail())
    payload->binaryContent = platform::uikit::UIImageJPEGRepresentation(*still, 0.45);
  return payload;
}

void QuorvelVideoMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  auto media = decodeMedia(payload);
  // decodeMedia() may return null. In that case, or without bytes, thumbnail_ keeps what it held.
  if (media && media->binaryContent) {
    thumbnail_.setBytes(*media->binaryContent);
  }
}
