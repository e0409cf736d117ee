// A place on the map with a small picture of it.
#ifndef QUORVEL_MODEL_QUORVELLOCATIONMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELLOCATIONMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelThumbnail.h"
#include "platform/graphics/image.h"

struct QuorvelCoordinate {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
};

class QuorvelLocationMessageContent : public QuorvelMessageContent {
 public:
  QuorvelLocationMessageContent() = default;
  // The map picture is |image| scaled into 180 by 120.
  QuorvelLocationMessageContent(QuorvelCoordinate coordinate, std::optional<std::string> title,
                                const std::shared_ptr<platform::uikit::UIImage>& image);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[位置]"; }
  static int64_t getContentType() { return 4; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<QuorvelCoordinate> coordinate;
  std::optional<std::string> title;
  // A received map picture is decoded on the first read.
  std::shared_ptr<platform::uikit::UIImage> thumbnail() const { return thumbnail_.image(); }
  void setThumbnail(std::shared_ptr<platform::uikit::UIImage> image) {
    thumbnail_.setImage(std::move(image));
  }

 private:
  QuorvelThumbnail thumbnail_;
};

#endif  // QUORVEL_MODEL_QUORVELLOCATIONMESSAGECONTENT_H_
