// The dev server's HTTP/1.1 listener: one thread polls every connection,
// reads requests one after another (keep-alive), hands each to the handler
// and writes its answer. An answer that opens an event stream keeps its
// connection; Publish writes one event to every stream of that name. Bytes
// that are no request get the rejecter's answer and the connection ends.
#ifndef TOOLS_DEV_API_HTTP_SERVER_H_
#define TOOLS_DEV_API_HTTP_SERVER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/dev_api/http_request.h"
#include "tools/dev_api/http_response.h"

namespace devserver {

class HttpServer {
 public:
  // What the request log is told of one exchange.
  struct Exchange {
    std::string peer;
    std::string method;  // empty when the bytes were no request
    std::string path;
    int status = 0;
    int envelope_code = -1;
    size_t in_bytes = 0;
    size_t out_bytes = 0;
  };
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  using Rejecter = std::function<HttpResponse(HttpReadStatus)>;
  using Observer = std::function<void(const Exchange&)>;

  // Listens on |address| (IPv4 text) and |port| (0: the kernel chooses). The
  // callbacks run on the server's thread, the handler with no lock held.
  HttpServer(const std::string& address, uint16_t port, Handler handler, Rejecter rejecter,
             Observer observer);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  uint16_t port() const { return port_; }
  // Ends the thread and every connection.
  void Stop();

  // Sends |data| (lines joined by "\n") as one event on every open stream
  // named |stream|; returns how many there were.
  size_t Publish(const std::string& stream, const std::string& data);
  size_t listeners(const std::string& stream) const;
  // Waits, with a generous bound, for that many open streams of the name.
  bool WaitForListeners(const std::string& stream, size_t count, int timeout_ms = 20000) const;

 private:
  struct Connection {
    int fd = -1;
    std::string peer;
    std::string in;
    std::string out;
    std::string stream;
    bool close_after_flush = false;
  };

  void Run();
  void Wake();
  void Accept();
  // Serves what |conn| has to read; false drops it.
  bool Read(Connection& conn, std::unique_lock<std::mutex>& lock);
  bool Flush(Connection& conn);

  Handler handler_;
  Rejecter rejecter_;
  Observer observer_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  std::map<int, Connection> open_;  // by fd
  std::thread thread_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_API_HTTP_SERVER_H_
