#include "core/proto/src/db/reused_cipher_contexts.h"

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace core::stn {
namespace {

// Engines, the cipher and digest method builders and SHA-1's low-level calls
// are deprecated in OpenSSL 3 but kept; an engine is the only way to reach
// callers (the store's engine) that use the algorithms' built-in objects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

constexpr int kAesKeyBytes = 32;
constexpr int kAesBlockBytes = 16;
// Keys kept per thread: a store's reads and writes (one key, both ways),
// and room for a second store open beside it.
constexpr int kKeptKeys = 4;

// A provider context of AES-256-CBC without a key, made before the engine
// is installed. Each kept context is a copy of it: making one afresh with
// the algorithm named would now ask the engine, that is, this file.
EVP_CIPHER_CTX* unkeyed = nullptr;

// Bumped by DropReusedCipherKeys; a thread's kept contexts made under an
// older value are dropped at its next use.
std::atomic<unsigned> key_generation{0};

// Set as the process exits, before OpenSSL's own clean-up (registered
// earlier, so run later): a thread still running then leaves its kept
// contexts as they are rather than free them into a torn-down library.
std::atomic<bool> exiting{false};

struct KeptKey {
  unsigned char key[kAesKeyBytes];
  int encrypt = -1;  // -1: the slot is free
  EVP_CIPHER_CTX* context = nullptr;
  unsigned long used = 0;

  void Drop() {
    EVP_CIPHER_CTX_free(context);  // wipes its key schedule
    context = nullptr;
    encrypt = -1;
    OPENSSL_cleanse(key, sizeof key);
  }
};

class KeptKeys {
 public:
  ~KeptKeys() {
    if (exiting.load(std::memory_order_acquire)) return;
    for (KeptKey& kept : keys_) kept.Drop();
  }

  // A context keyed with |key| for |encrypt|, its IV still to be set.
  EVP_CIPHER_CTX* For(const unsigned char* key, int encrypt) {
    const unsigned now = key_generation.load(std::memory_order_acquire);
    if (generation_ != now) {
      for (KeptKey& kept : keys_) kept.Drop();
      generation_ = now;
    }
    ++uses_;
    KeptKey* oldest = &keys_[0];
    for (KeptKey& kept : keys_) {
      if (kept.encrypt == encrypt && CRYPTO_memcmp(kept.key, key, kAesKeyBytes) == 0) {
        kept.used = uses_;
        return kept.context;
      }
      if (kept.used < oldest->used) oldest = &kept;
    }
    oldest->Drop();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr || EVP_CIPHER_CTX_copy(context, unkeyed) != 1 ||
        EVP_CipherInit_ex(context, nullptr, nullptr, key, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
      EVP_CIPHER_CTX_free(context);
      return nullptr;
    }
    std::memcpy(oldest->key, key, kAesKeyBytes);
    oldest->encrypt = encrypt;
    oldest->context = context;
    oldest->used = uses_;
    return context;
  }

 private:
  KeptKey keys_[kKeptKeys];
  unsigned long uses_ = 0;
  unsigned generation_ = 0;
};

thread_local KeptKeys kept_keys;

// What a context of this cipher holds: its key and its chaining IV. The
// algorithm's state stays in the kept context, shared by every context of
// the thread with the same key, so each call sets its own IV on it.
struct CbcState {
  unsigned char key[kAesKeyBytes];
  unsigned char iv[kAesBlockBytes];
  bool keyed = false;
  int encrypt = 1;
};

int CbcInit(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) {
  auto* state = static_cast<CbcState*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  if (state == nullptr) return 0;
  if (key != nullptr) {
    std::memcpy(state->key, key, kAesKeyBytes);
    state->keyed = true;
  }
  if (iv != nullptr) std::memcpy(state->iv, iv, kAesBlockBytes);
  state->encrypt = encrypt;
  return 1;
}

int CbcCipher(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, std::size_t size) {
  auto* state = static_cast<CbcState*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  if (state == nullptr || !state->keyed || size % kAesBlockBytes != 0) return 0;
  if (size == 0) return 1;
  EVP_CIPHER_CTX* kept = kept_keys.For(state->key, state->encrypt);
  if (kept == nullptr) return 0;
  // The next IV is the last block of ciphertext; decrypting in place
  // overwrites it, so it is taken first.
  unsigned char next_iv[kAesBlockBytes];
  if (!state->encrypt) std::memcpy(next_iv, in + size - kAesBlockBytes, kAesBlockBytes);
  if (EVP_CipherInit_ex(kept, nullptr, nullptr, nullptr, state->iv, -1) != 1) return 0;
  std::size_t done = 0;
  while (done < size) {
    const int part =
        static_cast<int>(std::min<std::size_t>(size - done, INT_MAX & ~(kAesBlockBytes - 1)));
    int written = 0;
    if (EVP_CipherUpdate(kept, out + done, &written, in + done, part) != 1 || written != part) {
      return 0;
    }
    done += static_cast<std::size_t>(part);
  }
  if (state->encrypt) std::memcpy(next_iv, out + size - kAesBlockBytes, kAesBlockBytes);
  std::memcpy(state->iv, next_iv, kAesBlockBytes);
  return 1;
}

int CbcCleanup(EVP_CIPHER_CTX* ctx) {
  void* state = EVP_CIPHER_CTX_get_cipher_data(ctx);
  if (state != nullptr) OPENSSL_cleanse(state, sizeof(CbcState));
  return 1;
}

int Sha1Init(EVP_MD_CTX* ctx) { return SHA1_Init(static_cast<SHA_CTX*>(EVP_MD_CTX_md_data(ctx))); }

int Sha1Update(EVP_MD_CTX* ctx, const void* data, std::size_t size) {
  return SHA1_Update(static_cast<SHA_CTX*>(EVP_MD_CTX_md_data(ctx)), data, size);
}

int Sha1Final(EVP_MD_CTX* ctx, unsigned char* digest) {
  return SHA1_Final(digest, static_cast<SHA_CTX*>(EVP_MD_CTX_md_data(ctx)));
}

EVP_CIPHER* aes_256_cbc = nullptr;
EVP_MD* sha1 = nullptr;
const int cipher_nids[] = {NID_aes_256_cbc};
const int digest_nids[] = {NID_sha1};

int Ciphers(ENGINE*, const EVP_CIPHER** cipher, const int** nids, int nid) {
  if (cipher == nullptr) {
    *nids = cipher_nids;
    return 1;
  }
  *cipher = nid == NID_aes_256_cbc ? aes_256_cbc : nullptr;
  return *cipher != nullptr;
}

int Digests(ENGINE*, const EVP_MD** digest, const int** nids, int nid) {
  if (digest == nullptr) {
    *nids = digest_nids;
    return 1;
  }
  *digest = nid == NID_sha1 ? sha1 : nullptr;
  return *digest != nullptr;
}

bool MakeCipher() {
  aes_256_cbc = EVP_CIPHER_meth_new(NID_aes_256_cbc, kAesBlockBytes, kAesKeyBytes);
  // The IV is kept in this cipher's own state (the kept context chains it),
  // and the initialisation runs on every call, an IV alone included.
  return aes_256_cbc != nullptr && EVP_CIPHER_meth_set_iv_length(aes_256_cbc, kAesBlockBytes) &&
         EVP_CIPHER_meth_set_flags(
             aes_256_cbc, EVP_CIPH_CBC_MODE | EVP_CIPH_CUSTOM_IV | EVP_CIPH_ALWAYS_CALL_INIT) &&
         EVP_CIPHER_meth_set_init(aes_256_cbc, &CbcInit) &&
         EVP_CIPHER_meth_set_do_cipher(aes_256_cbc, &CbcCipher) &&
         EVP_CIPHER_meth_set_cleanup(aes_256_cbc, &CbcCleanup) &&
         EVP_CIPHER_meth_set_impl_ctx_size(aes_256_cbc, sizeof(CbcState));
}

bool MakeDigest() {
  sha1 = EVP_MD_meth_new(NID_sha1, NID_sha1WithRSAEncryption);
  return sha1 != nullptr && EVP_MD_meth_set_result_size(sha1, SHA_DIGEST_LENGTH) &&
         EVP_MD_meth_set_input_blocksize(sha1, SHA_CBLOCK) &&
         EVP_MD_meth_set_app_datasize(sha1, sizeof(SHA_CTX)) &&
         EVP_MD_meth_set_flags(sha1, EVP_MD_FLAG_DIGALGID_ABSENT) &&
         EVP_MD_meth_set_init(sha1, &Sha1Init) && EVP_MD_meth_set_update(sha1, &Sha1Update) &&
         EVP_MD_meth_set_final(sha1, &Sha1Final);
}

bool MakeUnkeyed() {
  EVP_CIPHER* provided = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  unkeyed = EVP_CIPHER_CTX_new();
  const bool made = provided != nullptr && unkeyed != nullptr &&
                    EVP_CipherInit_ex(unkeyed, provided, nullptr, nullptr, nullptr, 1) == 1;
  EVP_CIPHER_free(provided);  // the context holds its own reference
  return made;
}

bool Install() {
  if (!MakeCipher() || !MakeDigest() || !MakeUnkeyed()) return false;
  ENGINE* engine = ENGINE_new();
  if (engine == nullptr) return false;
  const bool installed = ENGINE_set_id(engine, "quorvel-store-cipher") &&
                         ENGINE_set_name(engine, "store page cipher, contexts kept") &&
                         ENGINE_set_ciphers(engine, &Ciphers) &&
                         ENGINE_set_digests(engine, &Digests) &&
                         ENGINE_set_default(engine, ENGINE_METHOD_CIPHERS | ENGINE_METHOD_DIGESTS);
  ENGINE_free(engine);  // the tables hold it from here on
  std::atexit([] { exiting.store(true, std::memory_order_release); });
  return installed;
}

}  // namespace

bool UseReusedCipherContexts() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = Install(); });
  return installed;
}

void DropReusedCipherKeys() { key_generation.fetch_add(1, std::memory_order_acq_rel); }

#pragma GCC diagnostic pop

}  // namespace core::stn
