// MD5 digest (RFC 1321) and its lower-case hexadecimal text.
#ifndef CORE_COMM_MD5_H_
#define CORE_COMM_MD5_H_

#include <cstddef>

// Writes the 16-byte digest of |length| bytes at |data| into |digest|.
void MD5Digest(const void* data, size_t length, unsigned char digest[16]);

// Writes 32 hexadecimal characters, high nibble first; no terminator.
void MD5ToHex(const unsigned char digest[16], char hex[32]);

#endif  // CORE_COMM_MD5_H_
