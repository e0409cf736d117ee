// A picture message: the file, its size, and a small thumbnail or the server's
// thumbnail parameter instead.
#ifndef QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "platform/uikit/image.h"

class QuorvelImageMessageContent : public QuorvelMediaMessageContent {
 public:
  // The picture scaled into 1024 by 1024 and saved as a JPEG under the
  // user's IMG folder (a new file, never over another message's).
  static std::shared_ptr<QuorvelImageMessageContent> init(
      const std::shared_ptr<platform::uikit::UIImage>& image);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[图片]"; }
  static int64_t getContentType() { return 3; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  // Made from the local file (120 by 120) when none is held.
  std::shared_ptr<platform::uikit::UIImage> thumbnail() const;
  void setThumbnail(std::shared_ptr<platform::uikit::UIImage> image) {
    thumbnail_ = std::move(image);
  }

  platform::uikit::CGSize size;
  std::optional<std::string> thumbParameter;

 private:
  mutable std::shared_ptr<platform::uikit::UIImage> thumbnail_;
};

#endif  // QUORVEL_MODEL_QUORVELIMAGEMESSAGECONTENT_H_
