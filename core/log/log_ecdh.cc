/*
 * Makes secp256k1 key pairs and computes shared secrets with OpenSSL, converting between its key
 * objects and fixed-size big-endian arrays. EccMakeKey generates a key and exports its numbers
 * through BnToBytes. EccSharedSecret goes the other way: KeyFromParams rebuilds the peer's point
 * and the own scalar as keys, both are validated, and then the secret is derived. The OpenSSL
 * objects are held by owning pointers, so the early returns release them too.
 */
#include "core/log/log_ecdh.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <string.h>

#include <memory>

namespace {

const char kCurve[] = "secp256k1";

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
// Clears the number before freeing it, because it may be a private scalar.
struct BnFree {
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct BldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

bool BnToBytes(EVP_PKEY* key, const char* name, unsigned char out[32]) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
  Bn bn(raw);
  // Pads with leading zeros to 32 bytes. A number that needs only 31 would otherwise come out
  // shorter and shift its bytes in the fixed layout.
  return BN_bn2binpad(bn.get(), out, 32) == 32;
}

// Builds a key from parameters: the peer's public point or our private scalar.
Pkey KeyFromParams(int selection, const unsigned char* point65, const BIGNUM* priv) {
  std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld) return nullptr;
  if (OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) != 1) {
    return nullptr;
  }
  if (point65 != nullptr &&
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point65, 65) != 1) {
    return nullptr;
  }
  if (priv != nullptr && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv) != 1) {
    return nullptr;
  }
  // The builder refers to the pushed values without copying them, so |point65| and |priv| must
  // stay valid up to this call.
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &raw, selection, params.get()) != 1) return nullptr;
  return Pkey(raw);
}

}  // namespace

bool EccMakeKey(unsigned char public_key[64], unsigned char private_key[32]) {
  Pkey key(EVP_EC_gen(kCurve));
  if (!key) return false;
  // The private scalar is exported first, so a failure on either coordinate has to wipe it again;
  // |public_key| may then be partly written.
  if (!BnToBytes(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, private_key) ||
      !BnToBytes(key.get(), OSSL_PKEY_PARAM_EC_PUB_X, public_key) ||
      !BnToBytes(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y, public_key + 32)) {
    OPENSSL_cleanse(private_key, 32);
    return false;
  }
  return true;
}

bool EccSharedSecret(const unsigned char peer_public_key[64], const unsigned char private_key[32],
                     unsigned char secret[32]) {
  unsigned char point[65];
  point[0] = 0x04;  // uncompressed
  memcpy(point + 1, peer_public_key, 64);
  Pkey peer = KeyFromParams(EVP_PKEY_PUBLIC_KEY, point, nullptr);
  if (!peer) return false;

  Bn priv(BN_secure_new());
  if (!priv || BN_bin2bn(private_key, 32, priv.get()) == nullptr || BN_is_zero(priv.get())) {
    return false;
  }
  // Built from the scalar alone, without a public point; the derivation needs only the scalar and
  // the peer's point.
  Pkey own = KeyFromParams(EVP_PKEY_KEYPAIR, nullptr, priv.get());
  if (!own) return false;

  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
  // Refuses a scalar outside 1..n-1, such as 32 bytes of 0xff, before it is used.
  if (!ctx || EVP_PKEY_private_check(ctx.get()) != 1) return false;
  if (EVP_PKEY_derive_init(ctx.get()) != 1) return false;
  // Validating the peer rejects points off the curve (and the point at infinity).
  if (EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 1) != 1) return false;
  // Goes in as the room in |secret| and comes back as the size written; anything but 32 counts as
  // failure.
  size_t length = 32;
  if (EVP_PKEY_derive(ctx.get(), secret, &length) != 1 || length != 32) {
    OPENSSL_cleanse(secret, 32);
    return false;
  }
  return true;
}
