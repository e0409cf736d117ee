/*
 * Holds either a picture or undecoded bytes, never both; image() swaps the bytes for the decoding
 * result, so a failed decode is remembered as null, not retried.
 */
#include "Quorvel/Model/QuorvelThumbnail.h"

#include <utility>

#include "platform/graphics/image_codec.h"

void QuorvelThumbnail::setImage(std::shared_ptr<platform::uikit::UIImage> image) {
  bytes_.reset();
  image_ = std::move(image);
}

void QuorvelThumbnail::setBytes(std::string bytes) {
  image_.reset();
  bytes_ = std::move(bytes);
}

std::shared_ptr<platform::uikit::UIImage> QuorvelThumbnail::image() const {
  if (bytes_) {
    image_ = platform::uikit::ImageWithData(*bytes_, 1.0, kMaxSide);
    bytes_.reset();
  }
  return image_;
}
