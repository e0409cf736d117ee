// Standard Base64 (RFC 4648 alphabet with "=" padding) into caller buffers.
#ifndef CORE_COMM_BASE64_H_
#define CORE_COMM_BASE64_H_

#include <cstddef>

// Encodes |length| bytes; |out| must hold 4 * ceil(length / 3) + 1 bytes.
// Returns the number of characters and ends them with a zero byte; a length
// of 0 returns 0 and writes nothing.
size_t Base64Encode(const unsigned char* in, char* out, size_t length);

// Decodes the complete groups of four characters of a |length|-character text;
// |out| must hold 3 * (length / 4) + 1 bytes. Decoding is lenient: characters
// outside the alphabet count as 0 and anything after the last complete group
// is ignored. Returns 3 * (length / 4) less one for each "=" ending the text,
// never below 0; a zero byte follows the 3 * (length / 4) decoded bytes.
size_t Base64Decode(const char* in, unsigned char* out, size_t length);

#endif  // CORE_COMM_BASE64_H_
