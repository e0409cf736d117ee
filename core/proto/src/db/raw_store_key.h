// The key the engine derives from a passphrase for an existing store file,
// in the engine's raw key form: a connection keyed with it reads and writes
// the file exactly as one keyed with the passphrase, without deriving the
// key again. The derivation is the engine's own for a passphrase (PBKDF2
// with HMAC-SHA1 over the 16-byte salt at the head of the file, a 256-bit
// key); the raw form names the salt too, so the file is left as it is.
#ifndef CORE_PROTO_SRC_DB_RAW_STORE_KEY_H_
#define CORE_PROTO_SRC_DB_RAW_STORE_KEY_H_

#include <string>

namespace core::stn {

// The engine's rounds of key derivation for a passphrase.
constexpr int kStoreKeyDerivationRounds = 64000;

// "x'<the key, 64 hex digits><the file's salt, 32 hex digits>'" for the file
// at |path| and |passphrase| with |rounds| rounds (0: the engine's); empty
// when the file holds no salt yet (missing or shorter than its salt). The
// result is as secret as the passphrase.
std::string RawStoreKey(const std::string& path, const std::string& passphrase, int rounds);

// The same form for a file not made yet, over a salt drawn here as the
// engine draws one: the file it makes with this key takes that salt, and is
// then the file |passphrase| makes, read by either key. Empty when no salt
// can be drawn.
std::string NewStoreKey(const std::string& passphrase, int rounds);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_RAW_STORE_KEY_H_
