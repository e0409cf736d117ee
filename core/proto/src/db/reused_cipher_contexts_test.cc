/*
 * Checks AES-256-CBC and SHA-1 as callers of OpenSSL's built-in objects get them once
 * UseReusedCipherContexts has put its engine in OpenSSL's tables. Cipher output is compared with a
 * reference computed by the low-level AES calls, digests with fixed expected values, and store
 * files and TLS 1.2 records by whether the data comes back. The installation is process-wide and
 * outlasts a test, so a test that needs the default implementations takes the engine out for a
 * scope and puts it back. Each test begins by asking for the installation, which happens once, so
 * they can run in any order or alone.
 */
#include "core/proto/src/db/reused_cipher_contexts.h"

#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/proto/src/db/testing/table_values.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace core::stn::reused_cipher_test {
namespace {

using testing::AddAndRead;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The engine that now serves the built-in AES-256-CBC, or null.
ENGINE* Serving() {
  ENGINE* engine = ENGINE_get_cipher_engine(NID_aes_256_cbc);
  // The look-up returns a functional reference, released at once here; callers only compare the
  // pointer and must not use the engine through it.
  if (engine != nullptr) ENGINE_finish(engine);
  return engine;
}

// Takes the engine out of OpenSSL's tables for the scope, so the default
// implementations serve.
class WithoutIt {
 public:
  // The functional reference taken here is held for the whole scope, so the engine stays alive
  // after the tables let go of it and can be put back. Scopes cannot nest: an inner one would find
  // no engine to hold.
  WithoutIt() : engine_(ENGINE_get_cipher_engine(NID_aes_256_cbc)) {
    EXPECT_NE(engine_, nullptr);
    ENGINE_unregister_ciphers(engine_);
    ENGINE_unregister_digests(engine_);
    EXPECT_EQ(Serving(), nullptr);
  }
  ~WithoutIt() {
    // The engine is registered again before the held reference is released; in the other order
    // that release could be the last one and free it.
    EXPECT_EQ(ENGINE_set_default(engine_, ENGINE_METHOD_CIPHERS | ENGINE_METHOD_DIGESTS), 1);
    ENGINE_finish(engine_);
  }

 private:
  ENGINE* engine_;
};

// A repeatable pattern that depends only on |size| and |seed|: seed 1 begins 10, 141, 16 (272 &
// 0xff). As 131 is odd, 256 successive bytes are all different, so the blocks within that span
// differ and a swapped or repeated block shows. Seeds that differ by a multiple of 256 give the
// same bytes.
std::string Bytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 131 + seed * 7 + 3) & 0xff);
  return out;
}

// The pointer borrows the string's buffer, so the string must outlive the call it is passed to.
const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// CBC with OpenSSL's low-level AES, which no engine reaches.
std::string Reference(const std::string& key, const std::string& iv, const std::string& in,
                      bool encrypt) {
  AES_KEY schedule;
  // AES expands a key differently for each direction, so the schedule has to agree with the mode
  // passed to AES_cbc_encrypt below.
  if (encrypt) {
    AES_set_encrypt_key(U(key), 256, &schedule);
  } else {
    AES_set_decrypt_key(U(key), 256, &schedule);
  }
  // AES_cbc_encrypt advances the IV it is given to the last ciphertext block, so it works on a
  // copy and the caller's |iv| can be used again.
  unsigned char chain[16];
  std::memcpy(chain, iv.data(), 16);
  std::string out(in.size(), '\0');
  AES_cbc_encrypt(U(in), reinterpret_cast<unsigned char*>(out.data()), in.size(), &schedule, chain,
                  encrypt ? AES_ENCRYPT : AES_DECRYPT);
  return out;
}

// As the store's engine calls it: the built-in cipher named, padding off,
// then key and IV; |parts| are the sizes of successive updates.
std::string ThroughEvp(const std::string& key, const std::string& iv, const std::string& in,
                       bool encrypt, const std::vector<std::size_t>& parts, bool in_place = false) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Naming the built-in object without an engine makes OpenSSL take the process's default one,
  // which is how the call reaches CbcInit. No key is given yet, so the state stays unkeyed until
  // the second initialisation, which names no cipher and so keeps this one.
  EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, nullptr, nullptr, encrypt), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_set_padding(ctx, 0), 1);
  EXPECT_EQ(EVP_CipherInit_ex(ctx, nullptr, nullptr, U(key), U(iv), encrypt), 1);
  std::string out = in_place ? in : std::string(in.size(), '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  const unsigned char* from = in_place ? to : U(in);
  std::size_t at = 0;
  int written = 0;
  for (const std::size_t part : parts) {
    // The output pointer is computed from the old |written| before the call stores its own count
    // there. In place, output trails input by the bytes EVP has buffered, so input not yet read is
    // not overwritten.
    EXPECT_EQ(EVP_CipherUpdate(ctx, to + written, &written, from + at, static_cast<int>(part)), 1);
    at += part;
    // Replaces the call's own count with the total so far, rounded down to whole blocks. Parts 5,
    // 16, 300, 1, 702 bring |at| to 5, 21, 321, 322, 1024 and |written| to 0, 16, 320, 320, 1024.
    // This holds for decryption too only because padding is off; with it on, EVP would hold back
    // the last block.
    written = static_cast<int>(at) - (static_cast<int>(at) % 16);
  }
  int tail = 0;
  // With padding off this adds no bytes, and it fails if a partial block is left, so the parts
  // must add up to a multiple of 16.
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, to + written, &tail), 1);
  EXPECT_EQ(written + tail, static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TEST(ReusedCipherContexts, TheCipherMatchesPlainAesHoweverItIsCalled) {
  ASSERT_TRUE(UseReusedCipherContexts());
  ASSERT_NE(Serving(), nullptr);
  const std::string key = Bytes(32, 1), iv = Bytes(16, 2);
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> parts;
    bool in_place;
  };
  const Case cases[] = {
      {"one block", 16, {16}, false},
      {"a page", 1024, {1024}, false},
      {"a page in place", 1024, {1024}, true},
      {"a large page", 4096, {4096}, false},
      {"updates off the block size", 1024, {5, 16, 300, 1, 702}, false},
      {"updates off the block size, in place", 1024, {5, 16, 300, 1, 702}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = Bytes(c.size, 3);
    const std::string sealed = Reference(key, iv, plain, true);
    EXPECT_EQ(ThroughEvp(key, iv, plain, true, c.parts, c.in_place), sealed);
    // Decryption starts from the reference's ciphertext rather than the engine's, so matching
    // errors in the two directions cannot cancel out.
    EXPECT_EQ(ThroughEvp(key, iv, sealed, false, c.parts, c.in_place), plain);
  }
  // With padding on, the final block is the cipher's own PKCS#7 padding.
  const std::string odd = Bytes(1000, 4);
  // 1000 bytes are 62 blocks and 8 bytes over, so PKCS#7 adds eight bytes of value 8, making 1008,
  // or 63 blocks.
  const std::string padded = odd + std::string(8, '\x08');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, U(key), U(iv)), 1);
  std::string out(1008, '\0');
  int written = 0, tail = 0;
  ASSERT_EQ(
      EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written, U(odd), 1000),
      1);
  ASSERT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &tail),
            1);
  EXPECT_EQ(written + tail, 1008);
  EXPECT_EQ(out, Reference(key, iv, padded, true));
  EVP_CIPHER_CTX_free(ctx);
}

TEST(ReusedCipherContexts, ContextsSharingAKeptKeyKeepTheirOwnChains) {
  ASSERT_TRUE(UseReusedCipherContexts());
  // Two contexts of one key interleaved block by block, then more keys in
  // turn than a thread keeps, then keys dropped between pages: each still
  // chains from its own IV and key.
  const std::string key = Bytes(32, 5), iv_a = Bytes(16, 6), iv_b = Bytes(16, 7);
  const std::string plain_a = Bytes(256, 8), plain_b = Bytes(256, 9);
  EVP_CIPHER_CTX* a = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* b = EVP_CIPHER_CTX_new();
  ASSERT_EQ(EVP_EncryptInit_ex(a, EVP_aes_256_cbc(), nullptr, U(key), U(iv_a)), 1);
  ASSERT_EQ(EVP_EncryptInit_ex(b, EVP_aes_256_cbc(), nullptr, U(key), U(iv_b)), 1);
  EVP_CIPHER_CTX_set_padding(a, 0);
  EVP_CIPHER_CTX_set_padding(b, 0);
  std::string out_a(256, '\0'), out_b(256, '\0');
  // Both contexts encrypt under one key on one thread, so both use the same kept context. Were the
  // IV not set again on each call, every block of b would chain from a's last ciphertext.
  for (int at = 0; at < 256; at += 16) {
    int written = 0;
    ASSERT_EQ(EVP_EncryptUpdate(a, reinterpret_cast<unsigned char*>(out_a.data()) + at, &written,
                                U(plain_a) + at, 16),
              1);
    ASSERT_EQ(EVP_EncryptUpdate(b, reinterpret_cast<unsigned char*>(out_b.data()) + at, &written,
                                U(plain_b) + at, 16),
              1);
  }
  EXPECT_EQ(out_a, Reference(key, iv_a, plain_a, true));
  EXPECT_EQ(out_b, Reference(key, iv_b, plain_b, true));
  // The same context keyed again with another key.
  const std::string other = Bytes(32, 10);
  // Without a cipher named, the context keeps its own and only the key and IV change; the next
  // update then looks up a kept context by the new key.
  ASSERT_EQ(EVP_EncryptInit_ex(a, nullptr, nullptr, U(other), U(iv_a)), 1);
  int written = 0;
  ASSERT_EQ(EVP_EncryptUpdate(a, reinterpret_cast<unsigned char*>(out_a.data()), &written,
                              U(plain_a), 256),
            1);
  EXPECT_EQ(out_a, Reference(other, iv_a, plain_a, true));
  EVP_CIPHER_CTX_free(a);
  EVP_CIPHER_CTX_free(b);

  const std::string page = Bytes(1024, 11), iv = Bytes(16, 12);
  for (int round = 0; round < 3; ++round) {
    // Seven keys in two directions need 14 contexts, while a thread keeps four and gives up the
    // least recently used, so each call here sets its context up afresh. In the last round the
    // drop also empties the slots between one key and the next.
    for (unsigned k = 0; k < 7; ++k) {
      SCOPED_TRACE("key " + std::to_string(k));
      const std::string each = Bytes(32, 20 + k);
      const std::string sealed = Reference(each, iv, page, true);
      EXPECT_EQ(ThroughEvp(each, iv, page, true, {1024}), sealed);
      EXPECT_EQ(ThroughEvp(each, iv, sealed, false, {1024}), page);
      if (round == 2) DropReusedCipherKeys();
    }
  }
}

// Kept contexts are per thread, so even the shared key has a separate context in each; what the
// threads share is the key generation counter.
TEST(ReusedCipherContextsThreads, EncryptingAtOnceGivesPlainAesResults) {
  ASSERT_TRUE(UseReusedCipherContexts());
  const std::string shared = Bytes(32, 30), iv = Bytes(16, 31);
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<int> wrong(4, 0);
  for (unsigned t = 0; t < 4; ++t) {
    // |t| is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      const std::string own = Bytes(32, 40 + t);
      for (unsigned i = 0; i < 200; ++i) {
        const std::string page = Bytes(1024, t * 1000 + i);
        const std::string& key = i % 2 == 0 ? shared : own;
        if (ThroughEvp(key, iv, page, true, {1024}) != Reference(key, iv, page, true)) ++wrong[t];
        // One thread raises the generation while the others may be in mid-page; each drops its
        // contexts at the start of its next cipher call, not during one.
        if (i == 100 && t == 0) DropReusedCipherKeys();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

std::string Hex(const unsigned char* bytes, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    // The high half of the byte goes first, so 0x0b becomes "0b".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

TEST(ReusedCipherContexts, Sha1AndItsHmacGiveTheStandardsVectors) {
  ASSERT_TRUE(UseReusedCipherContexts());
  ENGINE* digests = ENGINE_get_digest_engine(NID_sha1);
  ASSERT_EQ(digests, Serving());
  ENGINE_finish(digests);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // A million a's, in updates of a size off the block's.
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestInit_ex(md, EVP_sha1(), nullptr), 1);
  const std::string chunk(1000, 'a');
  // SHA-1 works on 64-byte blocks: the first update leaves 40 bytes over, and the second makes
  // 1040 of them, or 16 blocks and 16 bytes, so the digest's state must carry the remainder
  // between calls.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(EVP_DigestUpdate(md, chunk.data(), chunk.size()), 1);
  ASSERT_EQ(EVP_DigestFinal_ex(md, out, &size), 1);
  EXPECT_EQ(Hex(out, size), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EVP_MD_CTX_free(md);

  struct Case {
    std::string key, data, mac;
  };
  // The last key, 80 bytes, is longer than SHA-1's 64-byte block, so HMAC hashes it first; the
  // shorter two are padded with zeros instead.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  HMAC_CTX* hmac = HMAC_CTX_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Twice: keyed, then again on the key it keeps.
    for (int again = 0; again < 2; ++again) {
      // HMAC keeps digest contexts prepared from the key and copies them for each message, so the
      // second pass is right only if the SHA-1 state survives being copied.
      ASSERT_EQ(again == 0 ? HMAC_Init_ex(hmac, c.key.data(), static_cast<int>(c.key.size()),
                                          EVP_sha1(), nullptr)
                           : HMAC_Init_ex(hmac, nullptr, 0, nullptr, nullptr),
                1);
      ASSERT_EQ(HMAC_Update(hmac, U(c.data), c.data.size()), 1);
      ASSERT_EQ(HMAC_Final(hmac, out, &size), 1);
      EXPECT_EQ(Hex(out, size), c.mac);
    }
  }
  HMAC_CTX_free(hmac);
}

TEST(ReusedCipherContexts, StoreFilesWrittenWithAndWithoutThemReadBackBothWays) {
  ASSERT_TRUE(UseReusedCipherContexts());
  qtest::TempDir dir("reused-cipher");
  const std::string path = dir.path() + "/data";
  EXPECT_EQ(AddAndRead(path, "a"), (std::vector<std::string>{"a"}));
  {
    // The inner scope matters: its end puts the engine back before the next value is added, so the
    // two implementations take turns on one file.
    WithoutIt without;
    EXPECT_EQ(AddAndRead(path, "b"), (std::vector<std::string>{"a", "b"}));
  }
  EXPECT_EQ(AddAndRead(path, "c"), (std::vector<std::string>{"a", "b", "c"}));
  {
    WithoutIt without;
    EXPECT_EQ(AddAndRead(path, "d"), (std::vector<std::string>{"a", "b", "c", "d"}));
  }
  // And one made without them from the start.
  const std::string other = dir.path() + "/other";
  {
    WithoutIt without;
    EXPECT_EQ(AddAndRead(other, "x"), (std::vector<std::string>{"x"}));
  }
  EXPECT_EQ(AddAndRead(other, "y"), (std::vector<std::string>{"x", "y"}));
}

// What the process's TLS gets when a peer picks a TLS 1.2 suite of exactly
// the two served algorithms (AES-256-CBC records with HMAC-SHA1).
SSL_CTX* TlsContext(bool server, const qtest::TestCertificate& certificate) {
  SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (context == nullptr) return nullptr;
  // The suite below exists only up to TLS 1.2, and TLS 1.3 suites are not governed by the cipher
  // list, so a higher version would bypass the choice.
  SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES256-SHA");
  // Only the server presents a certificate. The client keeps OpenSSL's default of not verifying
  // its peer, so it needs no trust store for the issuer.
  if (server) {
    BIO* cert_bio = BIO_new_mem_buf(certificate.certificatePem.data(),
                                    static_cast<int>(certificate.certificatePem.size()));
    BIO* key_bio = BIO_new_mem_buf(certificate.privateKeyPem.data(),
                                   static_cast<int>(certificate.privateKeyPem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    const bool loaded = cert != nullptr && key != nullptr &&
                        SSL_CTX_use_certificate(context, cert) == 1 &&
                        SSL_CTX_use_PrivateKey(context, key) == 1;
    // The context takes its own references to the certificate and key, so these are released
    // whether or not loading succeeded.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!loaded) {
      SSL_CTX_free(context);
      return nullptr;
    }
  }
  return context;
}

TEST(ReusedCipherContexts, ATlsConnectionOverTheServedAlgorithmsCarriesData) {
  ASSERT_TRUE(UseReusedCipherContexts());
  qtest::TestCertificates authority;
  ASSERT_TRUE(authority.ok());
  const qtest::TestCertificate certificate = authority.Issue("DNS:localhost");
  SSL_CTX* server_context = TlsContext(true, certificate);
  SSL_CTX* client_context = TlsContext(false, certificate);
  ASSERT_NE(server_context, nullptr);
  ASSERT_NE(client_context, nullptr);
  SSL* server = SSL_new(server_context);
  SSL* client = SSL_new(client_context);
  BIO* server_end = nullptr;
  BIO* client_end = nullptr;
  // An in-memory pair: what one end writes the other reads, so both sides run on this thread
  // without sockets. Size 0 asks for the default buffer, which has room for a full TLS record.
  ASSERT_EQ(BIO_new_bio_pair(&server_end, 0, &client_end, 0), 1);
  // One BIO serves for both reading and writing, and the connection takes ownership of it, so
  // SSL_free releases it too.
  SSL_set_bio(server, server_end, server_end);
  SSL_set_bio(client, client_end, client_end);
  SSL_set_accept_state(server);
  SSL_set_connect_state(client);
  bool connected = false;
  // Neither side blocks: a call returns without success when it needs the peer's next flight, so
  // the two alternate, and a side already done returns 1 again. The bound of 20 rounds makes a
  // failed handshake end rather than loop for ever.
  for (int round = 0; round < 20 && !connected; ++round) {
    const int client_done = SSL_do_handshake(client);
    const int server_done = SSL_do_handshake(server);
    connected = client_done == 1 && server_done == 1;
  }
  ASSERT_TRUE(connected);
  EXPECT_STREQ(SSL_CIPHER_get_name(SSL_get_current_cipher(client)), "ECDHE-ECDSA-AES256-SHA");
  // Records of several sizes each way, each chained from the one before.
  for (const std::size_t size : {1u, 15u, 16u, 1000u, 5000u}) {
    const std::string sent = Bytes(size, static_cast<unsigned>(size));
    std::string received(size, '\0');
    // Even 5000 bytes fit in one record and in the pair's buffer, so a write completes before the
    // peer reads and a single read returns it whole.
    ASSERT_EQ(SSL_write(client, sent.data(), static_cast<int>(size)), static_cast<int>(size));
    ASSERT_EQ(SSL_read(server, received.data(), static_cast<int>(size)), static_cast<int>(size));
    EXPECT_EQ(received, sent);
    ASSERT_EQ(SSL_write(server, sent.data(), static_cast<int>(size)), static_cast<int>(size));
    ASSERT_EQ(SSL_read(client, received.data(), static_cast<int>(size)), static_cast<int>(size));
    EXPECT_EQ(received, sent);
  }
  SSL_free(server);
  SSL_free(client);
  SSL_CTX_free(server_context);
  SSL_CTX_free(client_context);
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace core::stn::reused_cipher_test
