// The signal that the other side is busy writing, talking, filming...
#ifndef QUORVEL_MODEL_QUORVELTYPINGMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELTYPINGMESSAGECONTENT_H_

#include <memory>

#include "Quorvel/Model/QuorvelMessageContent.h"

enum class QuorvelTypingType : int64_t {
  text = 0,
  voice = 1,
  camera = 2,
  location = 3,
  file = 4,
};

class QuorvelTypingMessageContent : public QuorvelMessageContent {
 public:
  static std::shared_ptr<QuorvelTypingMessageContent> init(QuorvelTypingType typingType);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  // A typing signal has no text of its own.
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 91; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_TRANSPARENT; }

  QuorvelTypingType typingType = QuorvelTypingType::text;
};

#endif  // QUORVEL_MODEL_QUORVELTYPINGMESSAGECONTENT_H_
