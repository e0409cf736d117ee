// Certificates made on the spot for TLS tests: an authority of its own and
// server certificates it signs, so that no test depends on (or adds to) the
// machine's trust. Keys are P-256, certificates valid from an hour ago for a
// day.
#ifndef TESTS_SUPPORT_TEST_CERTIFICATES_H_
#define TESTS_SUPPORT_TEST_CERTIFICATES_H_

#include <string>

namespace qtest {

struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

class TestCertificates {
 public:
  // Makes a new authority; ok() tells whether it could be made.
  TestCertificates();

  bool ok() const { return !authority_.certificatePem.empty(); }
  // The authority's certificate, to be trusted by the client under test.
  const std::string& authorityPem() const { return authority_.certificatePem; }

  // A server certificate signed by this authority for the names in
  // |subjectAltNames| (as in "DNS:localhost,IP:127.0.0.1"); empty when it
  // could not be made.
  TestCertificate Issue(const std::string& subjectAltNames) const;

 private:
  TestCertificate authority_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_TEST_CERTIFICATES_H_
