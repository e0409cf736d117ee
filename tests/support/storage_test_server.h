// A loopback stand-in for the storage service that media uploads go to. It
// listens on 127.0.0.1 and takes one request per connection: a multipart
// POST (the form parts "token", "key" and "file") is answered with
// {"hash":...,"key":<key>}, a PUT with 200 and no body. Every upload it read
// whole is kept. It can be told to close connections after some bytes of the
// body, so that the client's send fails in the middle. Its small receive
// buffer makes a large upload go in pieces.
#ifndef TESTS_SUPPORT_STORAGE_TEST_SERVER_H_
#define TESTS_SUPPORT_STORAGE_TEST_SERVER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

class StorageTestServer {
 public:
  struct Upload {
    std::string method;
    std::string url;
    // Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
    // The form parts of a multipart POST; empty for a PUT.
    std::string token;
    std::string key;
    std::string file;
    // The file part's own content type.
    std::string file_type;
  };

  StorageTestServer();
  // On |address| (IPv4 text) and |port| (0: the kernel chooses); ok() is
  // false when either cannot be used.
  StorageTestServer(const std::string& address, uint16_t port);
  ~StorageTestServer();
  StorageTestServer(const StorageTestServer&) = delete;
  StorageTestServer& operator=(const StorageTestServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }

  // The next |times| connections (-1: all) are closed once |body_bytes| of
  // their body arrived, without an answer.
  void CloseMidBody(size_t body_bytes, int times = -1);
  // Answers with this status and body instead of the usual answer.
  void SetAnswer(int status, const std::string& body);

  std::vector<Upload> uploads() const;
  int closed_mid_body() const;
  int connections() const;
  bool WaitForUploads(size_t count, int timeout_ms = 20000) const;
  bool WaitForClosedMidBody(int count, int timeout_ms = 20000) const;

  // The parts of a multipart body by name; empty when it is not one.
  static std::map<std::string, std::string> FormParts(const std::string& content_type,
                                                      const std::string& body,
                                                      std::string* file_type = nullptr);

 private:
  void Run();
  void Serve(int fd);
  // Reads until |in| holds |size| bytes; false on close, failure or stop.
  bool ReadUntil(int fd, std::string& in, size_t size);
  bool ReadHead(int fd, std::string& in, size_t& head_end);

  int listener_ = -1;
  uint16_t port_ = 0;
  int stop_pipe_[2] = {-1, -1};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Upload> uploads_;
  int close_times_ = 0;
  size_t close_after_ = 0;
  int closed_mid_body_ = 0;
  int connections_ = 0;
  bool custom_answer_ = false;
  int answer_status_ = 200;
  std::string answer_body_;

  std::thread thread_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_STORAGE_TEST_SERVER_H_
