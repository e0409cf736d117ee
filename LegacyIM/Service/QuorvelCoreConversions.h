// Conversions between the model's messages and the core's message records:
// what a send or a content update hands to the core, and what every message
// handed to the app layer is made of.
#ifndef LEGACYIM_SERVICE_QUORVELCORECONVERSIONS_H_
#define LEGACYIM_SERVICE_QUORVELCORECONVERSIONS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"
#include "core/proto/src/im_records.h"

class QuorvelCoreConversions {
 public:
  // A core text as the model holds it: present (empty stays empty), absent
  // only when the bytes are not well-formed UTF-8.
  static std::optional<std::string> modelText(const std::string& bytes);
  // Clamped to the signed 32-bit range, as the core's numbers are.
  static int32_t clamp32(int64_t value);

  // Encodes |content|; its own extra, when it has one, wins over whatever
  // encode put in the payload. Absent texts become empty, the media fields come only from a
  // media payload, and the expire duration stays 0 (the message carries it).
  static core::stn::TMessageContent contentRecord(const QuorvelMessageContent& content);

  // The record of an outgoing message: the conversation, the recipients and
  // the content of |message|, sent by |fromUserId| at |nowMs|, direction 0,
  // status 0.
  static core::stn::TMessage messageRecordForSending(const QuorvelMessage& message,
                                                     const std::string& fromUserId, int64_t nowMs);
  // The same from the network service's current user at the local clock.
  static core::stn::TMessage messageRecordForSending(const QuorvelMessage& message);

  // The payload of a stored or received content: always a media payload,
  // every text present unless it is not UTF-8, the bytes always present.
  static std::shared_ptr<QuorvelMediaMessagePayload> payload(
      const core::stn::TMessageContent& record);
  // The message the app layer sees, its content resolved through the IM
  // service's registry; null when the record has no conversation target.
  static std::shared_ptr<QuorvelMessage> message(const core::stn::TMessage& record);
  // Every record that makes a message, in order.
  static std::vector<std::shared_ptr<QuorvelMessage>> messages(
      const std::vector<core::stn::TMessage>& records);
};

#endif  // LEGACYIM_SERVICE_QUORVELCORECONVERSIONS_H_
