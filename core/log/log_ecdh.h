// ECDH on secp256k1 for the log cipher. Points travel as 64 bytes (X then Y,
// each 32 bytes big-endian), private keys as 32 bytes big-endian.
#ifndef CORE_LOG_LOG_ECDH_H_
#define CORE_LOG_LOG_ECDH_H_

// Makes a fresh key pair.
bool EccMakeKey(unsigned char public_key[64], unsigned char private_key[32]);

// The X coordinate of private_key * peer_public_key. False for a peer point
// that is not on the curve or a private key outside 1..n-1.
bool EccSharedSecret(const unsigned char peer_public_key[64], const unsigned char private_key[32],
                     unsigned char secret[32]);

#endif  // CORE_LOG_LOG_ECDH_H_
