// The fake protocol's stand-in for its payload cipher: not secret, only shaped
// like the real one (16-byte blocks, a padding length in the last byte, a
// leading 4-byte hour stamp) so that every failure the short link must cope
// with can be produced on purpose.
#ifndef TESTS_SUPPORT_FAKE_PAYLOAD_CIPHER_H_
#define TESTS_SUPPORT_FAKE_PAYLOAD_CIPHER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qtest {

// Hours since 2018-01-01T00:00:00Z, the stamp carried before the plaintext.
uint32_t FakeCipherHoursNow();

// |plaintext| sealed with the stamp FakeCipherHoursNow() + |hour_offset|.
std::string FakeEncryptPayload(const std::string& plaintext, int hour_offset = 0);

// Bytes the decryption always refuses (not a whole number of blocks).
std::string FakeUndecryptablePayload();

// Opens what FakeEncryptPayload sealed: nullopt on an empty input, a length
// that is not a multiple of 16, a bad padding byte or, with |check_clock|, a
// stamp more than 24 hours away from now.
std::optional<std::string> FakeDecryptPayload(const std::string& sealed, bool check_clock);

std::string Base64(const std::string& bytes);
std::string UnBase64(const std::string& text);

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_PAYLOAD_CIPHER_H_
