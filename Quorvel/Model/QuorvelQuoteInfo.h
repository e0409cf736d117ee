// The message a text answers, as it was when the quote was made.
#ifndef QUORVEL_MODEL_QUORVELQUOTEINFO_H_
#define QUORVEL_MODEL_QUORVELQUOTEINFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QuorvelQuoteInfo {
 public:
  QuorvelQuoteInfo(int64_t messageUid, std::optional<std::string> userId,
                   std::optional<std::string> userDisplayName,
                   std::optional<std::string> messageDigest);
  static std::shared_ptr<QuorvelQuoteInfo> initWithMessageUid(
      int64_t messageUid, std::optional<std::string> userId,
      std::optional<std::string> userDisplayName, std::optional<std::string> messageDigest);

  // {"quote":{"u":uid,"i":..,"n":..,"d":..}} as compact JSON bytes; absent
  // when it cannot be written.
  std::optional<std::string> encode() const;
  // Absent unless |bytes| hold a JSON object with an object under "quote".
  static std::shared_ptr<QuorvelQuoteInfo> decodeFrom(const std::optional<std::string>& bytes);

  int64_t messageUid = 0;
  std::optional<std::string> userId;
  std::optional<std::string> userDisplayName;
  std::optional<std::string> messageDigest;
};

#endif  // QUORVEL_MODEL_QUORVELQUOTEINFO_H_
