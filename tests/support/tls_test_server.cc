/*
 * Runs a one-thread TLS server that serves connections in turn. The constructor loads the
 * certificate and key, listens on loopback and starts the thread; Serve accepts, and Answer does
 * the handshake, reads up to the blank line and replies. The destructor sets stopping_ before it
 * wakes the accept, then joins before it frees what the thread uses.
 */
#include "tests/support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qtest {
namespace {

bool LoadIdentity(SSL_CTX* context, const TestCertificate& certificate) {
  BIO* cert_bio =
      BIO_new_mem_buf(certificate.certificatePem.data(), int(certificate.certificatePem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(certificate.privateKeyPem.data(), int(certificate.privateKeyPem.size()));
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  // The context takes its own references to the certificate and key, so both are freed below
  // whether loading worked or not.
  bool loaded = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(context, cert) == 1 &&
                SSL_CTX_use_PrivateKey(context, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return loaded;
}

}  // namespace

TlsTestServer::TlsTestServer(const TestCertificate& certificate) {
  context_ = SSL_CTX_new(TLS_server_method());
  // A context that was made stays in context_ for the destructor to free, even when the server
  // never starts.
  if (context_ == nullptr || !LoadIdentity(context_, certificate)) return;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer() {
  // Set before the shutdown below: Serve could otherwise see the failed accept, find no stop
  // request and call accept again.
  stopping_.store(true);
  // Wakes the accept with an error.
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  SSL_CTX_free(context_);
}

void TlsTestServer::Serve() {
  // A client that refuses the certificate closes while the handshake is still being written;
  // with SIGPIPE blocked on this thread the write fails with EPIPE instead of ending the test.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopping_.load()) {
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (stopping_.load()) return;
      continue;
    }
    Answer(connection);
    close(connection);
  }
}

void TlsTestServer::Answer(int connection) {
  SSL* ssl = SSL_new(context_);
  if (ssl == nullptr) return;
  SSL_set_fd(ssl, connection);
  // A client that refuses the certificate ends the handshake here.
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof(buffer));
      if (n <= 0) break;
      head.append(buffer, size_t(n));
    }
    // A client that leaves before its head is complete gets no answer and is not counted.
    if (head.find("\r\n\r\n") != std::string::npos) {
      static const char kAnswer[] =
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      // Counted before the write, so a test whose client has the answer already sees it in
      // answered().
      answered_.fetch_add(1);
      SSL_write(ssl, kAnswer, int(sizeof(kAnswer) - 1));
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
}

}  // namespace qtest
