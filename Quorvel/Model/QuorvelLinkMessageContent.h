// A web link with the preview fetched before sending.
#ifndef QUORVEL_MODEL_QUORVELLINKMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELLINKMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

// Holds a link and its preview as four optional texts that encode writes to a payload and decode
// replaces from one. The title also serves as the message's digest, with the url and then a fixed
// label as fallbacks.
class QuorvelLinkMessageContent : public QuorvelMessageContent {
 public:
  static std::shared_ptr<QuorvelLinkMessageContent> initWithTitle(const std::string& title,
                                                                  const std::string& url);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 8; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<std::string> title;
  // Sent with the link under the key "d"; digest() does not read it.
  std::optional<std::string> contentDigest;
  std::optional<std::string> url;
  std::optional<std::string> thumbnailURL;
};

#endif  // QUORVEL_MODEL_QUORVELLINKMESSAGECONTENT_H_
