// An https server on 127.0.0.1 for tests of peer verification: it presents
// the certificate it is given and answers every request that gets through the
// handshake with 200 and the body "ok", then closes the connection.
#ifndef TESTS_SUPPORT_TLS_TEST_SERVER_H_
#define TESTS_SUPPORT_TLS_TEST_SERVER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/test_certificates.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace qtest {

class TlsTestServer {
 public:
  // Listens on a kernel-chosen port; ok() tells whether it does.
  explicit TlsTestServer(const TestCertificate& certificate);
  ~TlsTestServer();

  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  // Requests that got through the handshake so far.
  int answered() const { return answered_.load(); }

 private:
  void Serve();
  void Answer(int connection);

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_TLS_TEST_SERVER_H_
