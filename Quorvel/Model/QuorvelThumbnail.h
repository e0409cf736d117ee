// The small picture a message carries (of an image, a video, a place): either
// one made here, or the bytes that came with the message, decoded only when
// the picture is first asked for and only when it is as small as a thumbnail
// is. Received bytes are outside input: a picture that claims to be huge is
// no thumbnail, so it costs no memory and no decoding time.
#ifndef QUORVEL_MODEL_QUORVELTHUMBNAIL_H_
#define QUORVEL_MODEL_QUORVELTHUMBNAIL_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

class QuorvelThumbnail {
 public:
  // The largest side, in pixels, of a thumbnail decoded from bytes; no
  // thumbnail this client makes is larger (a long picture's strip is 240 px).
  static constexpr int kMaxSide = 240;

  // Holds |image| as it is (null: no thumbnail).
  void setImage(std::shared_ptr<platform::uikit::UIImage> image);
  // Holds |bytes| to be decoded on the first image() call.
  void setBytes(std::string bytes);
  // The held picture; bytes not yet decoded are decoded now (null when they
  // are no picture or one larger than kMaxSide a side).
  std::shared_ptr<platform::uikit::UIImage> image() const;

 private:
  mutable std::optional<std::string> bytes_;
  mutable std::shared_ptr<platform::uikit::UIImage> image_;
};

#endif  // QUORVEL_MODEL_QUORVELTHUMBNAIL_H_
