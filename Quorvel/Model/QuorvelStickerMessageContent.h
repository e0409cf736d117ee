// An animated sticker and its size.
#ifndef QUORVEL_MODEL_QUORVELSTICKERMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELSTICKERMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "platform/graphics/image.h"

class QuorvelStickerMessageContent : public QuorvelMediaMessageContent {
 public:
  // The sticker picture at |path|, measured (0 by 0 when it is no picture).
  static std::shared_ptr<QuorvelStickerMessageContent> initFrom(
      const std::optional<std::string>& path);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[动态表情]"; }
  static int64_t getContentType() { return 7; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  platform::uikit::CGSize size;
};

#endif  // QUORVEL_MODEL_QUORVELSTICKERMESSAGECONTENT_H_
