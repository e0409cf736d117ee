// The transcript of one spoken passage of a meeting.
#ifndef QUORVEL_MODEL_QUORVELTRANSCRIPTIONMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELTRANSCRIPTIONMESSAGECONTENT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

// All fields below travel as one JSON object in the payload's content, not in payload fields of
// their own.
class QuorvelTranscriptionMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 26; }
  // The same flag as the typing signal.
  static int64_t getContentFlags() { return QUORVEL_PERSIST_TRANSPARENT; }

  int64_t transcriptionId = 0;
  std::optional<std::string> meetingId;
  // Stored under the JSON key "userId", so renaming the member must not change the key.
  std::optional<std::string> speakerUserId;
  int64_t timestamp = 0;
  int64_t duration = 0;
  // Stored under the key "content"; while absent, digest() shows a placeholder.
  std::optional<std::string> transcriptionText;
};

#endif  // QUORVEL_MODEL_QUORVELTRANSCRIPTIONMESSAGECONTENT_H_
