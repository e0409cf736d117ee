// A picture message: the file, its size, and a small thumbnail or the server's
// thumbnail parameter instead.
#ifndef QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "Quorvel/Model/QuorvelThumbnail.h"
#include "platform/dispatch/clock.h"
#include "platform/graphics/image.h"

class QuorvelImageMessageContent : public QuorvelMediaMessageContent {
 public:
  // The picture scaled into 1024 by 1024 and saved as a JPEG under the
  // user's IMG folder, in a new file named after |clock|'s time (never over
  // another message's file). Null when every name near that time is taken.
  static std::shared_ptr<QuorvelImageMessageContent> init(
      const std::shared_ptr<platform::uikit::UIImage>& image,
      const platform::dispatch::Clock& clock = platform::dispatch::Clock::Real());

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[图片]"; }
  static int64_t getContentType() { return 3; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  // Received thumbnail bytes are decoded here, on the first read; made from
  // the local file (120 by 120) when none is held.
  std::shared_ptr<platform::uikit::UIImage> thumbnail() const;
  void setThumbnail(std::shared_ptr<platform::uikit::UIImage> image) {
    thumbnail_.setImage(std::move(image));
  }

  platform::uikit::CGSize size;
  std::optional<std::string> thumbParameter;

 private:
  mutable QuorvelThumbnail thumbnail_;
};

#endif  // QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_
