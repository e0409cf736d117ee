/*
 * Runs an HTTP server on one background thread, one connection at a time. The constructor binds
 * and listens before it starts the thread; Run then polls the listener and a stop pipe and hands
 * an accepted socket to Serve, which parses the head, reads the body, and either records and
 * answers the upload or resets the connection. Test threads share the settings and counters with
 * it under mutex_, and changed_ wakes waiting callers. Settings are read while a request is
 * served, so tests make them before sending it.
 */
#include "tests/support/storage_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace qtest {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void SendAnswerBytes(int fd, const std::string& bytes) {
  size_t sent = 0;
  // send may take only part of the bytes, so the loop goes on where it stopped. MSG_NOSIGNAL turns
  // a client that has gone into an error return instead of a SIGPIPE, which would end the test
  // process.
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string Answer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The text of |name|="..." in a part's head.
std::string Quoted(const std::string& head, const std::string& name) {
  std::string marker = name + "=\"";
  size_t at = head.find(marker);
  if (at == std::string::npos) return std::string();
  at += marker.size();
  size_t end = head.find('"', at);
  return end == std::string::npos ? std::string() : head.substr(at, end - at);
}

}  // namespace

StorageTestServer::StorageTestServer() : StorageTestServer("127.0.0.1", 0) {}

StorageTestServer::StorageTestServer(const std::string& address, uint16_t port) {
  if (pipe(stop_pipe_) != 0) return;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  // Accepted sockets inherit it: a large upload then arrives in many pieces.
  int receive_buffer = 64 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  socklen_t len = sizeof(addr);
  // getsockname overwrites addr with what was really bound, so a requested port of 0 becomes the
  // kernel's choice before port_ is set from it.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

StorageTestServer::~StorageTestServer() {
  // The byte ends the poll in Run and the one in ReadUntil, so a client stalled in mid-request
  // cannot hold up the join. It is never read, which keeps the pipe readable for later polls. The
  // descriptors stay open until the thread has ended, since it polls them.
  if (stop_pipe_[1] >= 0) {
    char byte = 0;
    (void)!write(stop_pipe_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

// A body is cut only if its declared length is greater than |body_bytes|: with 1000, a body of
// 1000 bytes is served as usual and one of 1001 is cut. Serve counts |times| down to 0 but leaves
// a negative value alone.
void StorageTestServer::CloseMidBody(size_t body_bytes, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  close_after_ = body_bytes;
  close_times_ = times;
}

void StorageTestServer::SetAnswer(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  custom_answer_ = true;
  answer_status_ = status;
  answer_body_ = body;
}

std::vector<StorageTestServer::Upload> StorageTestServer::uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_;
}

int StorageTestServer::closed_mid_body() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_mid_body_;
}

int StorageTestServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool StorageTestServer::WaitForUploads(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return uploads_.size() >= count; });
}

bool StorageTestServer::WaitForClosedMidBody(int count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return closed_mid_body_ >= count; });
}

std::map<std::string, std::string> StorageTestServer::FormParts(const std::string& content_type,
                                                                const std::string& body,
                                                                std::string* file_type) {
  std::map<std::string, std::string> parts;
  static const std::string kMarker = "boundary=";
  size_t at = content_type.find(kMarker);
  if (at == std::string::npos) return parts;
  const std::string delimiter = "--" + content_type.substr(at + kMarker.size());
  // With the delimiter --X, the body --X\r\nA\r\n\r\nv\r\n--X-- goes like this: the head A is at
  // 5, head_end is 6 and next is 11, so the value is the one byte at 10, and from moves to 13,
  // where the closing delimiter ends the loop.
  size_t from = body.find(delimiter);
  while (from != std::string::npos) {
    size_t head_begin = from + delimiter.size();
    if (body.compare(head_begin, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(head_begin, 2, "\r\n") != 0) break;
    head_begin += 2;
    size_t head_end = body.find("\r\n\r\n", head_begin);
    if (head_end == std::string::npos) break;
    // The line break before a delimiter belongs to the delimiter, so the value ends ahead of it
    // and may hold line breaks of its own. A part with no delimiter after it is dropped.
    size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string::npos) break;
    std::string head = body.substr(head_begin, head_end - head_begin);
    std::string name = Quoted(head, "name");
    parts[name] = body.substr(head_end + 4, next - head_end - 4);
    if (name == "file" && file_type != nullptr) {
      size_t type = head.find("Content-Type: ");
      if (type != std::string::npos) *file_type = head.substr(type + 14);
    }
    from = next + 2;
  }
  return parts;
}

void StorageTestServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    Serve(fd);
    close(fd);
  }
}

bool StorageTestServer::ReadUntil(int fd, std::string& in, size_t size) {
  char buf[65536];
  while (in.size() < size) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return false;
    ssize_t n = recv(fd, buf, std::min(sizeof(buf), size - in.size()), 0);
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool StorageTestServer::ReadHead(int fd, std::string& in, size_t& head_end) {
  for (;;) {
    head_end = in.find("\r\n\r\n");
    if (head_end != std::string::npos) return true;
    // Asking for one byte more than is held makes ReadUntil receive a single byte, so reading
    // stops right after the blank line and leaves the body in the socket.
    if (!ReadUntil(fd, in, in.size() + 1)) return false;
  }
}

void StorageTestServer::Serve(int fd) {
  std::string in;
  size_t head_end = 0;
  if (!ReadHead(fd, in, head_end)) return;
  Upload upload;
  std::string head = in.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t space = request_line.find(' ');
  upload.method = request_line.substr(0, space);
  upload.url = request_line.substr(space + 1, request_line.rfind(' ') - space - 1);
  size_t line = line_end == std::string::npos ? head.size() : line_end + 2;
  while (line < head.size()) {
    size_t next = head.find("\r\n", line);
    if (next == std::string::npos) next = head.size();
    std::string text = head.substr(line, next - line);
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      size_t value = text.find_first_not_of(' ', colon + 1);
      upload.headers[Lower(text.substr(0, colon))] =
          value == std::string::npos ? std::string() : text.substr(value);
    }
    line = next + 2;
  }
  // A missing or non-numeric length gives 0, and the upload then has an empty body.
  size_t length = std::strtoul(upload.headers["content-length"].c_str(), nullptr, 10);
  std::string body = in.substr(head_end + 4);

  // The settings are copied out and the lock released before the body is read, as that read can
  // block and the test's getters need the lock.
  size_t close_after = 0;
  bool close_mid_body = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (close_times_ != 0 && close_after_ < length) {
      close_mid_body = true;
      close_after = close_after_;
      if (close_times_ > 0) --close_times_;
    }
  }
  if (close_mid_body) {
    if (body.size() < close_after) ReadUntil(fd, body, close_after);
    // A reset, not an orderly close: the client is still sending.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    std::lock_guard<std::mutex> lock(mutex_);
    // The reset itself goes out when Run closes the socket after this return, so a waiter may wake
    // shortly before the client sees its send fail.
    ++closed_mid_body_;
    changed_.notify_all();
    return;
  }
  if (!ReadUntil(fd, body, length)) return;
  upload.body = body.substr(0, length);
  if (upload.method == "POST") {
    std::map<std::string, std::string> parts =
        FormParts(upload.headers["content-type"], upload.body, &upload.file_type);
    upload.token = parts["token"];
    upload.key = parts["key"];
    upload.file = parts["file"];
  } else {
    upload.file = upload.body;
  }

  int status = 200;
  std::string answer_body;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (custom_answer_) {
      status = answer_status_;
      answer_body = answer_body_;
    } else if (upload.method == "POST") {
      // The hash carries the number of uploads kept before this one, so the first upload, if a
      // POST, gets h0.
      answer_body =
          "{\"hash\":\"h" + std::to_string(uploads_.size()) + "\",\"key\":\"" + upload.key + "\"}";
    }
    // Kept before the answer goes out, so a client that has its answer can already find the upload
    // in uploads().
    uploads_.push_back(upload);
    changed_.notify_all();
  }
  // The whole body was read, so the close after the answer is an orderly one.
  SendAnswerBytes(fd, Answer(status, answer_body));
}

}  // namespace qtest
