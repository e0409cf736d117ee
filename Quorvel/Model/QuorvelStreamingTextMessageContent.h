// A text generated piece by piece: the growing text while it is generated
// (never stored) and the whole text once it is complete.
#ifndef QUORVEL_MODEL_QUORVELSTREAMINGTEXTMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELSTREAMINGTEXTMESSAGECONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelStreamingTextContentBase : public QuorvelMessageContent {
 public:
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;

  std::optional<std::string> text;
  std::optional<std::string> streamId;  // ties the pieces of one text together

 protected:
  std::shared_ptr<QuorvelMessagePayload> encodeAs(int64_t type) const;
};

class QuorvelStreamingTextGeneratingMessageContent : public QuorvelStreamingTextContentBase {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 14; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_TRANSPARENT; }
};

class QuorvelStreamingTextGeneratedMessageContent : public QuorvelStreamingTextContentBase {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 15; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }
};

#endif  // QUORVEL_MODEL_QUORVELSTREAMINGTEXTMESSAGECONTENT_H_
