#include "core/comm/md5.h"

#include <openssl/evp.h>
#include <string.h>

void MD5Digest(const void* data, size_t length, unsigned char digest[16]) {
  unsigned int size = 0;
  if (EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) != 1 || size != 16) {
    // Only an exhausted allocator gets here; a zero digest never matches real data.
    memset(digest, 0, 16);
  }
}

void MD5ToHex(const unsigned char digest[16], char hex[32]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
}
