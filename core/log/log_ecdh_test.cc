/*
 * Tests the key agreement against a published multiple of the curve's base point, between two
 * fresh key pairs, and with points and scalars that must be refused. Results are compared as hex
 * text, so a mismatch prints readably.
 */
#include "core/log/log_ecdh.h"

#include <gtest/gtest.h>

#include <string>

#include "core/comm/strutil.h"

namespace {

// Two digits make one byte, and |out| needs room for half the digits; an odd last digit is
// ignored.
void FromHex(const std::string& hex, unsigned char* out) {
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out[i / 2] = static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
}

// The curve's base point G; the X coordinate of 2G is the published value.
const char kGx[] = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const char kGy[] = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
const char k2Gx[] = "c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5";

TEST(LogEcdh, SharedSecretMatchesKnownMultiple) {
  unsigned char g[64];
  FromHex(std::string(kGx) + kGy, g);
  unsigned char two[32] = {0};
  // Keys are big-endian, so the last byte makes the scalar 2 and the secret must be the X of 2G.
  two[31] = 2;
  unsigned char secret[32];
  ASSERT_TRUE(EccSharedSecret(g, two, secret));
  EXPECT_EQ(k2Gx, strutil::HexText(secret, 32));
}

TEST(LogEcdh, BothSidesAgreeAndPairsDiffer) {
  unsigned char pub_a[64], priv_a[32], pub_b[64], priv_b[32];
  ASSERT_TRUE(EccMakeKey(pub_a, priv_a));
  ASSERT_TRUE(EccMakeKey(pub_b, priv_b));
  EXPECT_NE(strutil::HexText(pub_a, 64), strutil::HexText(pub_b, 64));
  unsigned char s1[32], s2[32];
  // Each side uses its own private key and the other's public key; a*(bG) and b*(aG) are the same
  // point.
  ASSERT_TRUE(EccSharedSecret(pub_b, priv_a, s1));
  ASSERT_TRUE(EccSharedSecret(pub_a, priv_b, s2));
  EXPECT_EQ(strutil::HexText(s1, 32), strutil::HexText(s2, 32));
}

TEST(LogEcdh, RejectsBadPointsAndKeys) {
  unsigned char pub[64], priv[32], secret[32];
  ASSERT_TRUE(EccMakeKey(pub, priv));
  unsigned char off_curve[64];
  memcpy(off_curve, pub, 64);
  off_curve[63] ^= 1;
  EXPECT_FALSE(EccSharedSecret(off_curve, priv, secret));
  // X = 0 and Y = 0 do not satisfy y^2 = x^3 + 7, so this is no point of the curve.
  unsigned char zeros[64] = {0};
  EXPECT_FALSE(EccSharedSecret(zeros, priv, secret));
  unsigned char zero_key[32] = {0};
  EXPECT_FALSE(EccSharedSecret(pub, zero_key, secret));
  unsigned char big_key[32];
  memset(big_key, 0xff, sizeof(big_key));  // above the group order
  EXPECT_FALSE(EccSharedSecret(pub, big_key, secret));
}

}  // namespace
