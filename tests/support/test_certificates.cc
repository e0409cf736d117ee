/*
 * Builds a throwaway certificate authority and server certificates with OpenSSL, all in memory.
 * The constructor makes a self-signed authority and keeps it as PEM text; Issue parses that text
 * anew on each call, makes a fresh key, and signs a certificate for it. MakeCertificate fills in
 * the fields both kinds share, AddExtension then adds what sets them apart, and signing comes last
 * because the signature covers everything before it.
 */
#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>

namespace qtest {
namespace {

struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;
using Bio = std::unique_ptr<BIO, Deleter>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer refers to the BIO's own memory, so the text is copied out before the caller frees
  // the BIO.
  long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, size_t(length)) : std::string();
}

std::string KeyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return "";
  return BioText(bio.get());
}

std::string CertPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
  return BioText(bio.get());
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells "hash" and "keyid" where to look: "hash" uses the subject's public key,
  // "keyid" the issuer's subject key identifier, so both must be in place before those extensions
  // are added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool added = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
  return added;
}

// An unsigned certificate for |key| named |common_name|, issued by |issuer|
// (by itself when that is null).
Cert MakeCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // Version numbers count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

}  // namespace

TestCertificates::TestCertificates() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) return;
  Cert cert = MakeCertificate(key.get(), "Quorvel test authority", nullptr, 1);
  if (!cert || !AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    return;
  }
  TestCertificate made{CertPem(cert.get()), KeyPem(key.get())};
  // authority_ is set only when both texts were made, so ok() vouches for the key as well.
  if (!made.certificatePem.empty() && !made.privateKeyPem.empty()) authority_ = std::move(made);
}

TestCertificate TestCertificates::Issue(const std::string& subjectAltNames) const {
  if (!ok()) return {};
  Bio ca_bio(
      BIO_new_mem_buf(authority_.certificatePem.data(), int(authority_.certificatePem.size())));
  Bio ca_key_bio(
      BIO_new_mem_buf(authority_.privateKeyPem.data(), int(authority_.privateKeyPem.size())));
  if (!ca_bio || !ca_key_bio) return {};
  Cert ca(PEM_read_bio_X509(ca_bio.get(), nullptr, nullptr, nullptr));
  Key ca_key(PEM_read_bio_PrivateKey(ca_key_bio.get(), nullptr, nullptr, nullptr));
  Key key(EVP_EC_gen("P-256"));
  if (!ca || !ca_key || !key) return {};
  // Shared by all instances and atomic, so parallel calls get different serials; the first is 101,
  // clear of the authority's 1.
  static std::atomic<long> serial{100};
  Cert cert = MakeCertificate(key.get(), "Quorvel test server", ca.get(), ++serial);
  if (!cert || !AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, subjectAltNames.c_str()) ||
      !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0) {
    return {};
  }
  return {CertPem(cert.get()), KeyPem(key.get())};
}

}  // namespace qtest
