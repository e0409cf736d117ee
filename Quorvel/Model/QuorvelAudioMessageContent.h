// A voice recording and its length in whole seconds.
#ifndef QUORVEL_MODEL_QUORVELAUDIOMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELAUDIOMESSAGECONTENT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"

// Adds a length to what the media base keeps about the recording. A sender gets both set by
// initWithFileURL, and a receiver gets them from decode.
class QuorvelAudioMessageContent : public QuorvelMediaMessageContent {
 public:
  // A duration below 2 is taken as 1.
  static std::shared_ptr<QuorvelAudioMessageContent> initWithFileURL(const std::string& filePath,
                                                                     int64_t duration);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[语音]"; }
  static int64_t getContentType() { return 2; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  // Only initWithFileURL applies the minimum of 1. A value assigned directly is encoded as it
  // stands, and decode can leave 0.
  int64_t duration = 0;
};

#endif  // QUORVEL_MODEL_QUORVELAUDIOMESSAGECONTENT_H_
