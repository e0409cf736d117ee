/*
 * Reads a message in the protobuf wire format by hand. The decode loop takes one key at a time
 * from a WireReader, stores the value of a known field at once and steps over an unknown one by
 * its wire type.
 */
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"

#include "Quorvel/Model/QuorvelText.h"

namespace {

// Refers to the caller's bytes without copying them, so they must outlive the reader. A failed
// varint may already have moved the position, so reading should end there.
class WireReader {
 public:
  explicit WireReader(const std::string& bytes) : bytes_(bytes) {}

  bool done() const { return pos_ >= bytes_.size(); }

  // At most ten bytes; the tenth may only be 0 or 1, so the value fits 64 bits.
  bool varint(uint64_t* value) {
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= bytes_.size()) return false;
      const uint8_t b = uint8_t(bytes_[pos_++]);
      if (i == 9 && b > 1) return false;
      // Each byte adds seven bits, lowest group first: AC 02 gives 44 + (2 << 7) = 300.
      v |= uint64_t(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) {
        *value = v;
        return true;
      }
    }
    return false;
  }

  bool bytes(std::string* out) {
    uint64_t len;
    // The length is compared with what is left, since adding a huge one to pos_ could wrap around.
    if (!varint(&len) || len > bytes_.size() - pos_) return false;
    *out = bytes_.substr(pos_, size_t(len));
    pos_ += size_t(len);
    return true;
  }

  bool skip(size_t n) {
    if (n > bytes_.size() - pos_) return false;
    pos_ += n;
    return true;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

}  // namespace

void QuorvelBusinessNotificationMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  if (!payload || !payload->binaryContent || payload->binaryContent->empty()) return;
  WireReader in(*payload->binaryContent);
  while (!in.done()) {
    uint64_t key;
    if (!in.varint(&key)) return;
    // A key of 0x12 is 18, which gives field 2 with wire type 2.
    const uint64_t field = key >> 3;
    const int wire = int(key & 7);
    if (field == 1 || field == 2 || field == 4) {
      std::string text;
      // A known field with an unexpected wire type ends the reading; it is not skipped as an
      // unknown one would be.
      if (wire != 2 || !in.bytes(&text) || !QuorvelText::isValidUTF8(text)) return;
      (field == 1 ? eventId : field == 2 ? eventKey : data) = std::move(text);
    } else if (field == 3 || field == 5 || field == 6) {
      uint64_t v;
      if (wire != 0 || !in.varint(&v)) return;
      // A value past the signed range ends the reading like any malformed field.
      if (field != 6 && v > uint64_t(INT64_MAX)) return;
      // Versions start at 1, so a sent 0 becomes 1.
      if (field == 3) eventVersion = int64_t(v) > 1 ? int64_t(v) : 1;
      if (field == 5) reliabilityLevel = int64_t(v);
      if (field == 6) sendMessage = v != 0;
    } else {
      uint64_t v;
      std::string skipped;
      switch (wire) {
        case 0:
          if (!in.varint(&v)) return;
          break;
        case 1:
          if (!in.skip(8)) return;
          break;
        case 2:
          if (!in.bytes(&skipped)) return;
          break;
        case 5:
          if (!in.skip(4)) return;
          break;
        default:
          return;
      }
    }
  }
}

std::optional<std::string> QuorvelBusinessNotificationMessageContent::digest(
    const QuorvelMessage*) const {
  return eventKey.empty() ? std::string("[业务通知]") : eventKey;
}
