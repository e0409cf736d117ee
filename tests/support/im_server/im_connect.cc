/*
 * Decodes a CONNECT body by moving one cursor over it from front to back. Each read checks the
 * remaining length first, and the first one that fails ends the parse with nullopt.
 */
#include "tests/support/im_server/im_connect.h"

namespace qtest::im {
namespace {

constexpr uint8_t kUserNameFlag = 0x80;
constexpr uint8_t kPasswordFlag = 0x40;

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool U8(uint8_t& value) {
    if (pos_ + 1 > bytes_.size()) return false;
    value = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U16(uint16_t& value) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!U8(high) || !U8(low)) return false;
    value = static_cast<uint16_t>((high << 8) | low);
    return true;
  }
  // A field is a two-byte big-endian length and then that many bytes: 00 02 68 69 reads as "hi". A
  // length of 0 gives an empty string.
  bool Field(std::string& value) {
    uint16_t size = 0;
    if (!U16(size) || pos_ + size > bytes_.size()) return false;
    value = bytes_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  // Held by reference, so the bytes must outlive the reader.
  const std::string& bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<ConnectPacket> ReadConnectPacket(const std::string& remaining) {
  Reader reader(remaining);
  ConnectPacket packet;
  if (!reader.Field(packet.protocol) || !reader.U8(packet.level) || !reader.U8(packet.flags) ||
      !reader.U16(packet.keep_alive) || !reader.Field(packet.client_id)) {
    return std::nullopt;
  }
  // The user name comes before the password on the wire, so these two reads cannot be swapped.
  if ((packet.flags & kUserNameFlag) != 0 && !reader.Field(packet.user_name)) return std::nullopt;
  if ((packet.flags & kPasswordFlag) != 0 && !reader.Field(packet.password)) return std::nullopt;
  if (!reader.AtEnd()) return std::nullopt;
  return packet;
}

}  // namespace qtest::im
