// TEA with 16 rounds over one 8-byte unit: the log cipher. Each unit stands
// alone (no chaining); words are little-endian.
#ifndef CORE_LOG_LOG_TEA_H_
#define CORE_LOG_LOG_TEA_H_

#include <cstdint>

void TeaEncrypt16(const uint32_t key[4], unsigned char unit[8]);
void TeaDecrypt16(const uint32_t key[4], unsigned char unit[8]);

// The four key words k0..k3 from 16 bytes, each read little-endian.
void TeaKeyFromBytes(const unsigned char bytes[16], uint32_t key[4]);

#endif  // CORE_LOG_LOG_TEA_H_
