// The signalling of audio and video calls that rides in the message channel:
// one call's record, an invitation into a running call, and the notice that a
// group call is going on.
#ifndef QUORVEL_MODEL_QUORVELCALLCONTENTS_H_
#define QUORVEL_MODEL_QUORVELCALLCONTENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

// Three message contents that share one layout, with the call id in the payload's content and the
// rest as JSON in its binaryContent. The call record and the ongoing notice build directly on
// QuorvelMessageContent, while the invitation goes through the notification base. The first two
// carry the store flag and the notice the transparent one.
class QuorvelCallStartMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 400; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  std::optional<std::string> callId;
  std::optional<std::string> targetId;
  int64_t connectTime = 0;
  int64_t endTime = 0;
  int64_t status = 0;
  bool audioOnly = false;
};

class QuorvelCallAddParticipantMessageContent : public QuorvelNotificationMessageContent {
 public:
  // Has no default constructor, so a new record is built from a dictionary, which may be empty,
  // and then filled in.
  class ParticipantStatus {
   public:
    explicit ParticipantStatus(const QuorvelJSON::Object& dictionary);
    QuorvelJSON::Object toDictionary() const;

    std::optional<std::string> userId;
    int64_t acceptTime = 0;
    int64_t joinTime = 0;
    // The constructor sets this from the dictionary and takes a missing key as true, so the false
    // here doesn't show in a built record.
    bool videoMuted = false;
  };

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 406; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  std::optional<std::string> callId;
  std::optional<std::string> initiator;
  // Plain ids, while existingParticipants holds a record for each user with times and video state.
  std::vector<std::string> participants;
  std::vector<ParticipantStatus> existingParticipants;
  // False in a new object, but decoding a payload that lacks the key gives true.
  bool audioOnly = false;
  std::optional<std::string> pin;
  bool autoAnswer = false;
  std::optional<std::string> clientId;
};

class QuorvelMultiCallOngoingMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 416; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_TRANSPARENT; }

  std::optional<std::string> callId;
  std::optional<std::string> initiatorUserId;
  // Decoding sets this only for a value equal to 1.
  bool audioOnly = false;
  std::vector<std::string> participantUserIds;
};

#endif  // QUORVEL_MODEL_QUORVELCALLCONTENTS_H_
