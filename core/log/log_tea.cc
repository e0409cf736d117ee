/*
 * Encrypts and decrypts one 8-byte unit in place with a four-word key. The bytes are loaded as two
 * little-endian words, mixed for 16 rounds and stored back; decryption runs the same steps
 * backwards.
 */
#include "core/log/log_tea.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kRounds = 16;

uint32_t Load(const unsigned char* p) {
  // Widening each byte before the shift keeps the top byte out of an int's sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

void TeaEncrypt16(const uint32_t key[4], unsigned char unit[8]) {
  uint32_t y = Load(unit);
  uint32_t z = Load(unit + 4);
  uint32_t sum = 0;
  for (int i = 0; i < kRounds; ++i) {
    sum += kDelta;
    y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    // Uses the y just updated, so decryption must undo z before y.
    z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
  }
  Store(y, unit);
  Store(z, unit + 4);
}

void TeaDecrypt16(const uint32_t key[4], unsigned char unit[8]) {
  uint32_t y = Load(unit);
  uint32_t z = Load(unit + 4);
  // Starts from the sum encryption ended on, modulo 2^32: 0xE3779B90.
  uint32_t sum = kDelta * static_cast<uint32_t>(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    sum -= kDelta;
  }
  Store(y, unit);
  Store(z, unit + 4);
}

void TeaKeyFromBytes(const unsigned char bytes[16], uint32_t key[4]) {
  for (int i = 0; i < 4; ++i) key[i] = Load(bytes + 4 * i);
}
