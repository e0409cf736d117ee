// Adler-32 checksum (RFC 1950).
#ifndef CORE_COMM_ADLER32_H_
#define CORE_COMM_ADLER32_H_

#include <cstddef>
#include <cstdint>

// Continues |adler| (start with 1) over |length| bytes; a null buffer gives 1.
uint32_t Adler32(uint32_t adler, const void* data, size_t length);

#endif  // CORE_COMM_ADLER32_H_
