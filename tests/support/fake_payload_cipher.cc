/*
 * Seals a payload as a 4-byte hour stamp, the plaintext and 1 to 16 padding bytes, XORed with a
 * mask that depends on the position. XOR undoes itself, so sealing and opening share Mask. The
 * Base64 helpers wrap the core routines with buffers sized in advance.
 */
#include "tests/support/fake_payload_cipher.h"

#include <ctime>
#include <vector>

#include "core/comm/base64.h"

namespace qtest {
namespace {

constexpr time_t kStampEpoch = 1514736000;
constexpr size_t kBlock = 16;
constexpr unsigned char kMask = 0x5A;

std::string Mask(std::string bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The mask byte runs from 0x5A to 0x69 and starts over every 16 bytes.
    bytes[i] = static_cast<char>(bytes[i] ^ (kMask + static_cast<unsigned char>(i % kBlock)));
  }
  return bytes;
}

}  // namespace

uint32_t FakeCipherHoursNow() {
  return static_cast<uint32_t>((time(nullptr) - kStampEpoch) / 3600);
}

std::string FakeEncryptPayload(const std::string& plaintext, int hour_offset) {
  // A negative offset wraps as unsigned, and the sum wraps back: -25 gives a stamp 25 hours
  // earlier.
  uint32_t stamp = FakeCipherHoursNow() + static_cast<uint32_t>(hour_offset);
  std::string clear;
  for (int i = 0; i < 4; ++i) clear.push_back(static_cast<char>((stamp >> (8 * i)) & 0xFF));
  clear += plaintext;
  // Ranges from 1 to 16: "hello" makes 9 bytes and gets 7, while a 12-byte plaintext fills its
  // block and gets 16 more.
  size_t padding = kBlock - clear.size() % kBlock;
  clear.append(padding, static_cast<char>(padding));
  return Mask(clear);
}

std::string FakeUndecryptablePayload() { return std::string(kBlock - 1, 'x'); }

std::optional<std::string> FakeDecryptPayload(const std::string& sealed, bool check_clock) {
  if (sealed.empty() || sealed.size() % kBlock != 0) return std::nullopt;
  std::string clear = Mask(sealed);
  size_t padding = static_cast<unsigned char>(clear.back());
  // The size test keeps the length passed to substr from underflowing: one block with padding 13
  // would need 17 bytes.
  if (padding < 1 || padding > kBlock || clear.size() < 4 + padding) return std::nullopt;
  uint32_t stamp = 0;
  for (int i = 0; i < 4; ++i)
    stamp |= static_cast<uint32_t>(static_cast<unsigned char>(clear[i])) << (8 * i);
  if (check_clock) {
    // Signed 64-bit values let an early stamp give a negative difference.
    int64_t diff = static_cast<int64_t>(stamp) - static_cast<int64_t>(FakeCipherHoursNow());
    if (diff > 24 || diff < -24) return std::nullopt;
  }
  return clear.substr(4, clear.size() - 4 - padding);
}

std::string Base64(const std::string& bytes) {
  // Four characters for each three bytes begun, plus one spare: 5 bytes need 8 + 1.
  std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1);
  size_t n =
      Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), out.data(), bytes.size());
  return std::string(out.data(), n);
}

std::string UnBase64(const std::string& text) {
  std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
  size_t n = Base64Decode(text.data(), out.data(), text.size());
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

}  // namespace qtest
