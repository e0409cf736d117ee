// What a payload of a type this client has no class for becomes: the payload
// is kept whole and encodes back unchanged, so nothing is lost.
#ifndef QUORVEL_MODEL_QUORVELUNKNOWNMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELUNKNOWNMESSAGECONTENT_H_

#include <cstdint>
#include <memory>

#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelUnknownMessageContent : public QuorvelMessageContent {
 public:
  // The very payload that was decoded (not a copy); absent before a decode.
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 0; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  int64_t originalType = 0;
  std::shared_ptr<QuorvelMessagePayload> originalPayload;
};

#endif  // QUORVEL_MODEL_QUORVELUNKNOWNMESSAGECONTENT_H_
