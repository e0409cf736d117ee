// The keys of the IM protocol's payload encryption and the wrappers the
// packers, the login and the bridge call. Two keys exist: the deployment's
// built-in key (set once at start-up from configuration, identical on client
// and server) and the session key that a login token carries. The normal
// choice is the session key unless its first five bytes are zero; a caller
// may force the built-in key. Until the built-in key is set, every operation
// that would use it fails.
#ifndef CORE_PROTO_SRC_PAYLOAD_CIPHER_H_
#define CORE_PROTO_SRC_PAYLOAD_CIPHER_H_

#include <cstddef>
#include <memory>
#include <string>

namespace core::proto {

// Both take key material as bytes: padded with zero bytes to 16 or cut to 16.
void SetBuiltinPayloadKey(const std::string& key);
void SetSessionPayloadKey(const std::string& key);
// Forgets both keys (start-up state); for tests and tools.
void ClearPayloadKeys();

// Ciphertext, or null with |out_len| 0 on any failure (empty input included).
std::unique_ptr<unsigned char[]> EncryptPayload(const unsigned char* data, size_t len,
                                                size_t& out_len, bool force_builtin_key);
// Plaintext followed by an uncounted zero byte, or null with |out_len| 0.
std::unique_ptr<unsigned char[]> DecryptPayload(const unsigned char* data, size_t len,
                                                size_t& out_len, bool force_builtin_key,
                                                bool check_clock);

// Normal key choice; the decoding skips the clock check. Empty on failure.
std::string EncodeData(const std::string& data);
std::string DecodeData(const std::string& data);

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_PAYLOAD_CIPHER_H_
