// A small HTTP/1.x message layer for the core's own sockets: start lines, an
// ordered header map, a builder that writes a message head into a buffer and
// an incremental parser that hands the body to a receiver as bytes arrive.
#ifndef CORE_COMM_HTTP_H_
#define CORE_COMM_HTTP_H_

#include <stddef.h>
#include <stdint.h>
#include <strings.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/comm/autobuffer.h"

// Position of |sfind| within the first |n| bytes of |src| (stopping at a NUL
// byte), or nullptr. An empty |sfind| gives |src|.
const char* string_strnstr(const char* src, const char* sfind, size_t n);

namespace http {

// Codes index the texts "UNKNOWN", "GET", ... "CONNECT".
enum THttpMethod {
  kMethodUnknown = 0,
  kGet = 1,
  kPost = 2,
  kOptions = 3,
  kHead = 4,
  kPut = 5,
  kDelete = 6,
  kTrace = 7,
  kConnect = 8,
};

// Codes index the texts "HTTP/0.9", "HTTP/1.0", "HTTP/1.1", "HTTP/2".
enum THttpVersion {
  kVersion0_9 = 0,
  kVersion1_0 = 1,
  kVersion1_1 = 2,
  kVersion2 = 3,
  kVersionUnknown = 4,
};

const char* MethodText(int method);
const char* VersionText(int version);

class RequestLine {
 public:
  RequestLine() = default;
  RequestLine(int method, const std::string& url, int version)
      : method_(method), url_(url), version_(version) {}

  void SetMethod(int method) { method_ = method; }
  void SetUrl(const std::string& url) { url_ = url; }
  void SetVersion(int version) { version_ = version; }

  int Method() const { return method_; }
  const std::string& Url() const { return url_; }
  int Version() const { return version_; }

  std::string ToString() const;
  // Parses the text before the first CRLF; false leaves a partly filled line.
  bool FromString(const std::string& line);

 private:
  int method_ = kGet;
  std::string url_;
  int version_ = kVersion1_0;
};

class StatusLine {
 public:
  StatusLine() = default;

  int StatusCode() const { return status_code_; }
  int Version() const { return version_; }
  const std::string& Reason() const { return reason_; }

  std::string ToString() const;
  bool FromString(const std::string& line);

 private:
  int version_ = kVersion1_0;
  int status_code_ = 0;
  std::string reason_;
};

// Header names compare without regard to case; the first value of a name stays.
class HeaderFields {
 public:
  struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
  };
  using Map = std::map<std::string, std::string, CaseLess>;
  using Pair = std::pair<std::string, std::string>;

  static Pair MakeConnectionClose() { return {"Connection", "close"}; }
  static Pair MakeAcceptAll() { return {"Accept", "*/*"}; }
  static Pair MakeCacheControlNoCache() { return {"Cache-Control", "no-cache"}; }
  static Pair MakeContentTypeOctetStream() { return {"Content-Type", "application/octet-stream"}; }

  void Insert(const std::string& name, const std::string& value);
  void InsertPair(const Pair& pair) { Insert(pair.first, pair.second); }

  std::optional<std::string> Get(const std::string& name) const;
  bool IsChunked() const;
  // "Content-Length" as a decimal number, 0 when absent.
  int64_t ContentLength() const;

  std::string ToString() const;
  // Adds the "name: value" lines of a head block, each ended by CRLF.
  void ParseFromString(const std::string& block);

  const Map& GetMap() const { return fields_; }
  bool Empty() const { return fields_.empty(); }

 private:
  Map fields_;
};

class Builder {
 public:
  enum Kind { kRequest = 0, kResponse = 1 };

  explicit Builder(int kind) : kind_(kind) {}

  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  RequestLine& Request() { return request_; }
  HeaderFields& Fields() { return fields_; }

  // Writes start line, headers and the empty line at the buffer's cursor.
  // False (nothing written) when the start line or the header text is empty.
  bool HeaderToBuffer(AutoBuffer& buffer) const;

 private:
  int kind_;
  StatusLine status_;
  RequestLine request_;
  HeaderFields fields_;
};

// Receives a message body. Overrides of OnData call the base, which keeps the
// count of body bytes the parser relies on.
class BodyReceiver {
 public:
  virtual ~BodyReceiver() = default;
  virtual void OnData(const void* /*data*/, size_t length) { total_length_ += length; }
  virtual void OnEnd() {}

  size_t Length() const { return total_length_; }

 private:
  size_t total_length_ = 0;
};

// Collects the body at the cursor of a caller's buffer.
class MemoryBodyReceiver : public BodyReceiver {
 public:
  explicit MemoryBodyReceiver(AutoBuffer& body) : body_(body) {}
  void OnData(const void* data, size_t length) override;
  void OnEnd() override {}

 private:
  AutoBuffer& body_;
};

enum class TRecvStatus {
  Start = 0,
  FirstLine = 1,
  FirstLineError = 2,
  HeaderFields = 3,
  HeaderFieldsError = 4,
  Body = 5,
  BodyError = 6,
  End = 7,
};

// Parses one message from bytes given in any pieces. End and the error
// statuses are final; bytes after the message stay unread.
class Parser {
 public:
  static constexpr size_t kMaxFirstLine = 8 * 1024;
  static constexpr size_t kMaxHead = 128 * 1024;

  explicit Parser(BodyReceiver* receiver = nullptr, bool own_receiver = false)
      : receiver_(receiver), own_receiver_(own_receiver) {}
  ~Parser();

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  TRecvStatus Recv(const void* data, size_t length);

  TRecvStatus RecvStatus() const { return status_; }
  const StatusLine& Status() const { return status_line_; }
  const RequestLine& Request() const { return request_line_; }
  const HeaderFields& Fields() const { return fields_; }
  bool IsResponse() const { return is_response_; }
  bool FirstLineReady() const { return status_ > TRecvStatus::FirstLineError; }

 private:
  bool ParseFirstLine();
  bool ParseHeaderFields();
  bool ParseBody();
  bool ParseChunked();
  bool ParseContentLength();
  void Drop(size_t count);

  TRecvStatus status_ = TRecvStatus::Start;
  AutoBuffer buffer_{128};
  bool is_response_ = false;
  StatusLine status_line_;
  RequestLine request_line_;
  HeaderFields fields_;
  BodyReceiver* receiver_;
  bool own_receiver_;
};

}  // namespace http

#endif  // CORE_COMM_HTTP_H_
