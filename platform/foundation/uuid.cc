/*
 * Makes UUIDs from 16 random bytes and checks the text form. NewUuidString fills the bytes, stamps
 * version and variant over six of the bits, and prints them.
 */
#include "platform/foundation/uuid.h"

#include <errno.h>
#include <sys/random.h>

#include <cctype>
#include <cstdint>
#include <random>

namespace platform::foundation {
namespace {

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from |got|. Any other error leaves the rest to the fallback.
void FillRandom(uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < size) {
    // Without the kernel's source (very old kernels, seccomp) the device's
    // random number generator still gives distinct ids.
    std::random_device device;
    for (size_t i = got; i < size; ++i) bytes[i] = static_cast<uint8_t>(device());
  }
}

}  // namespace

std::string NewUuidString() {
  uint8_t bytes[16];
  FillRandom(bytes, sizeof(bytes));
  // Only the high half changes: 0xAB becomes 0x4B, so the third group starts with 4.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes land at text positions 8, 13, 18 and 23, which IsUuidString
    // expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

// Version and variant digits are not examined.
bool IsUuidString(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (dash ? c != '-' : !std::isxdigit(c)) return false;
  }
  return true;
}

}  // namespace platform::foundation
