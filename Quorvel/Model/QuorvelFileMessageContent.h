// A document: its name as shown and its length in bytes.
#ifndef QUORVEL_MODEL_QUORVELFILEMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELFILEMESSAGECONTENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"

class QuorvelFileMessageContent : public QuorvelMediaMessageContent {
 public:
  // The file at |path| with its last path component as name and its length;
  // an absent or empty path gives a content with the defaults.
  static std::shared_ptr<QuorvelFileMessageContent> initFromPath(
      const std::optional<std::string>& path);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override {
    return "[文件]:" + name.value_or("");
  }
  static int64_t getContentType() { return 5; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<std::string> name;
  int64_t size = 0;
};

#endif  // QUORVEL_MODEL_QUORVELFILEMESSAGECONTENT_H_
