// The store's engine encrypts each page with AES-256-CBC and signs it with
// HMAC-SHA1 through OpenSSL, making a fresh cipher and three digest contexts
// for every page: each asks OpenSSL to look up the algorithm's provider by
// name and to set up a fresh AES key schedule, which together cost about as
// much as the page's encryption itself. Installed here, for the whole
// process, are AES-256-CBC and SHA-1 of OpenSSL's own implementations, given
// to callers of the algorithms' built-in objects (as the engine is) without
// that look-up: the cipher keeps, per thread, a context set up once for each
// of the last few keys used and only sets each call's IV on it; SHA-1 runs
// OpenSSL's block functions directly. Output is unchanged, byte for byte,
// so files written with and without them read back alike.
#ifndef CORE_PROTO_SRC_DB_REUSED_CIPHER_CONTEXTS_H_
#define CORE_PROTO_SRC_DB_REUSED_CIPHER_CONTEXTS_H_

namespace core::stn {

// Makes both OpenSSL's defaults for their algorithms in the process; once is
// enough, later calls do nothing. False when they could not be installed,
// and OpenSSL's own stay in use.
bool UseReusedCipherContexts();

// Wipes the keys kept so far: each thread drops the contexts it keeps at its
// next encryption, so a closed store's keys do not stay behind in them.
void DropReusedCipherKeys();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_REUSED_CIPHER_CONTEXTS_H_
