// A video and a still of it.
#ifndef QUORVEL_MODEL_QUORVELVIDEOMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELVIDEOMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "Quorvel/Model/QuorvelThumbnail.h"
#include "platform/graphics/image.h"

// The path and the rest of the media fields come from the base class; this class adds the still
// and the video's type number.
class QuorvelVideoMessageContent : public QuorvelMediaMessageContent {
 public:
  static std::shared_ptr<QuorvelVideoMessageContent> contentPath(
      std::optional<std::string> path, std::shared_ptr<platform::uikit::UIImage> thumbnail);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  // The message is ignored, as the text is fixed. encode() passes the same literal to
  // makeMediaPayload(), so change both together.
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[视频]"; }
  // Static, so not virtual: encode() writes 6 even for a derived class that hides this method.
  static int64_t getContentType() { return 6; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  // A received still is decoded on the first read.
  std::shared_ptr<platform::uikit::UIImage> thumbnail() const { return thumbnail_.image(); }
  void setThumbnail(std::shared_ptr<platform::uikit::UIImage> image) {
    thumbnail_.setImage(std::move(image));
  }

 private:
  // Filled from two sides: with a ready image by setThumbnail(), or with JPEG bytes by decode().
  QuorvelThumbnail thumbnail_;
};

#endif  // QUORVEL_MODEL_QUORVELVIDEOMESSAGECONTENT_H_
