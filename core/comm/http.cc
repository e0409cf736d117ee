/*
 * Converts HTTP start lines and header fields between text and objects, and parses one message
 * from bytes that arrive in arbitrary pieces. Recv appends input to buffer_ and lets status_
 * choose the stage: start line, header fields, then a chunked or counted body. A finished stage
 * removes its bytes with Drop, advances status_ and, when another stage can follow, returns true
 * so that the loop goes straight on. Body bytes go to the receiver, whose running count tells the
 * counted path how much is still due.
 */
#include "core/comm/http.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/comm/strutil.h"
#include "core/log/qlogger.h"

namespace {

constexpr const char* kHttpTag = "core::comm";

// Indexed by THttpMethod, so the order must follow that enum; entry 0 also serves codes out of
// range.
const char* const kMethodTexts[] = {"UNKNOWN", "GET",    "POST",  "OPTIONS", "HEAD",
                                    "PUT",     "DELETE", "TRACE", "CONNECT"};
const char* const kVersionTexts[] = {"HTTP/0.9", "HTTP/1.0", "HTTP/1.1", "HTTP/2",
                                     "version_unknown"};
constexpr int kMethodCount = sizeof(kMethodTexts) / sizeof(kMethodTexts[0]);
constexpr int kVersionCount = sizeof(kVersionTexts) / sizeof(kVersionTexts[0]);

// Exact, case-sensitive lookup. The loop stops before kVersionUnknown, so the text
// "version_unknown" is not a match; "HTTP/2.0" fails because the table holds "HTTP/2".
int __GetHttpVersion(const std::string& text) {
  for (int i = 0; i < http::kVersionUnknown; ++i) {
    if (text == kVersionTexts[i]) return i;
  }
  qerror(kHttpTag).TSF("invalid httpversion:%_", text);
  return http::kVersionUnknown;
}

// Position of |what| within the first |length| bytes of |data|; works on
// binary data and never looks past |length|.
const char* FindBytes(const char* data, size_t length, const char* what, size_t what_length) {
  if (data == nullptr || what_length > length) return nullptr;
  const void* p = memmem(data, length, what, what_length);
  return static_cast<const char*>(p);
}

// The text before the first CRLF, or nothing when there is none.
bool FirstLineOf(const std::string& text, std::string& line) {
  size_t end = text.find("\r\n");
  if (end == std::string::npos) return false;
  line = text.substr(0, end);
  return true;
}

}  // namespace

const char* string_strnstr(const char* src, const char* sfind, size_t n) {
  if (src == nullptr || sfind == nullptr) {
    QASSERT_TEXT("src != NULL && sfind != NULL");
    return nullptr;
  }
  size_t find_length = strlen(sfind);
  if (find_length == 0) return src;
  // strnlen ends the range at n or at the first NUL, whichever comes first, so src needs no
  // terminator within those n bytes.
  return FindBytes(src, strnlen(src, n), sfind, find_length);
}

namespace http {

const char* MethodText(int method) {
  return (method >= 0 && method < kMethodCount) ? kMethodTexts[method] : kMethodTexts[0];
}

const char* VersionText(int version) {
  return (version >= 0 && version < kVersionCount) ? kVersionTexts[version]
                                                   : kVersionTexts[kVersionUnknown];
}

std::string RequestLine::ToString() const {
  std::string text = MethodText(method_);
  text += " ";
  text += url_;
  text += " ";
  text += VersionText(version_);
  text += "\r\n";
  return text;
}

bool RequestLine::FromString(const std::string& text) {
  std::string line;
  if (!FirstLineOf(text, line)) return false;
  std::vector<std::string> parts;
  strutil::SplitToken(line, " ", parts);
  if (parts.size() < 3) {
    QASSERT_TEXT("strVer.size() >= 3");
    qfatal(kHttpTag)("requestline:%s, strver:%d", line.c_str(), static_cast<int>(parts.size()));
    return false;
  }
  int method = kMethodUnknown;
  // Starts at kGet so that the word "UNKNOWN" in the input is refused instead of matching entry 0.
  for (int i = kGet; i < kMethodCount; ++i) {
    if (parts[0] == kMethodTexts[i]) method = i;
  }
  if (method == kMethodUnknown) {
    qerror(kHttpTag).TSF("invalid http method:%_", parts[0]);
    return false;
  }
  // Members are written before the version is judged: "POST /im HTTP/3" returns false yet leaves
  // kPost, "/im" and kVersionUnknown behind.
  method_ = method;
  url_ = parts[1];
  version_ = __GetHttpVersion(parts[2]);
  return version_ != kVersionUnknown;
}

std::string StatusLine::ToString() const {
  char code[16];
  snprintf(code, sizeof(code), "%d", status_code_);
  std::string text = VersionText(version_);
  text += " ";
  text += code;
  text += " ";
  text += reason_;
  text += "\r\n";
  return text;
}

bool StatusLine::FromString(const std::string& text) {
  std::string line;
  if (!FirstLineOf(text, line)) return false;
  std::vector<std::string> parts;
  strutil::SplitToken(line, " ", parts);
  if (parts.size() < 2) {
    QASSERT_TEXT("strVer.size() >= 2");
    qerror(kHttpTag).TSF("strVer.size() < 2, _statusline=%0", line);
    return false;
  }
  // The version is checked before a member is written, so a refused line leaves the object as it
  // was, unlike RequestLine.
  int version = __GetHttpVersion(parts[0]);
  if (version == kVersionUnknown) return false;
  version_ = version;
  status_code_ = static_cast<int>(strtol(parts[1].c_str(), nullptr, 10));
  // Stored when the line splits into exactly three parts. "HTTP/1.1 200 Connection established"
  // splits into four, so reason_ keeps its previous value.
  if (parts.size() == 3) reason_ = parts[2];
  return true;
}

void HeaderFields::Insert(const std::string& name, const std::string& value) {
  fields_.emplace(name, value);  // keeps the first value of a name
}

std::optional<std::string> HeaderFields::Get(const std::string& name) const {
  auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

bool HeaderFields::IsChunked() const {
  auto it = fields_.find("Transfer-Encoding");
  return it != fields_.end() && strcasecmp(it->second.c_str(), "chunked") == 0;
}

int64_t HeaderFields::ContentLength() const {
  auto it = fields_.find("Content-Length");
  if (it == fields_.end()) return 0;
  // A sign is kept: "-1" comes back as -1, which ParseContentLength turns into BodyError.
  return static_cast<int64_t>(strtoll(it->second.c_str(), nullptr, 10));
}

// Lines come out in the map's case-insensitive name order, not in order of insertion. The closing
// empty line is left to the caller.
std::string HeaderFields::ToString() const {
  std::string text;
  for (const auto& [name, value] : fields_) {
    text += name;
    text += ": ";
    text += value;
    text += "\r\n";
  }
  return text;
}

void HeaderFields::ParseFromString(const std::string& block) {
  size_t begin = 0;
  while (begin < block.size()) {
    size_t end = block.find("\r\n", begin);
    if (end == std::string::npos) break;
    std::string line = block.substr(begin, end - begin);
    begin = end + 2;
    // Skips empty lines and lines made of colons alone. The block from ParseHeaderFields ends with
    // such an empty line.
    if (line.find_first_not_of(':') == std::string::npos) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      std::string text = line;
      strutil::TrimSpace(text);
      Insert(text, text);
      continue;
    }
    if (colon + 1 == line.size()) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    Insert(strutil::TrimSpace(name), strutil::TrimSpace(value));
  }
}

bool Builder::HeaderToBuffer(AutoBuffer& buffer) const {
  std::string start = kind_ == kResponse ? status_.ToString() : request_.ToString();
  std::string headers = fields_.ToString();
  // Both texts are built before the first Write, so a refusal leaves the buffer untouched.
  if (start.empty() || headers.empty()) return false;
  buffer.Write(start.data(), start.size());
  buffer.Write(headers.data(), headers.size());
  buffer.Write("\r\n", 2);
  return true;
}

void MemoryBodyReceiver::OnData(const void* data, size_t length) {
  BodyReceiver::OnData(data, length);
  body_.Write(data, length);
}

Parser::~Parser() {
  if (own_receiver_) delete receiver_;
}

TRecvStatus Parser::Recv(const void* data, size_t length) {
  if (data == nullptr) {
    QASSERT_TEXT("_buffer");
    return status_;
  }
  if (length == 0) {
    qwarn(kHttpTag).TSF("Recv(%_, %_), status:%_", data, length, status_);
    return status_;
  }
  // A finished or failed parser does no further work.
  if (status_ == TRecvStatus::End || status_ == TRecvStatus::FirstLineError ||
      status_ == TRecvStatus::HeaderFieldsError || status_ == TRecvStatus::BodyError) {
    return status_;
  }
  buffer_.Write(AutoBuffer::ESeekEnd, data, length);

  bool more = true;
  // One call can carry a whole message, so stages run until one returns false. Without the loop, a
  // complete message in a single Recv would stop after its start line.
  while (more) {
    switch (status_) {
      case TRecvStatus::Start:
      case TRecvStatus::FirstLine:
        more = ParseFirstLine();
        break;
      case TRecvStatus::HeaderFields:
        more = ParseHeaderFields();
        break;
      case TRecvStatus::Body:
        more = ParseBody();
        break;
      default:
        more = false;
        break;
    }
  }
  return status_;
}

// Removes consumed bytes from the front of buffer_. The stages compute offsets and hand out data
// before calling it, because pointers from an earlier Ptr() no longer match the content.
void Parser::Drop(size_t count) { buffer_.Move(-static_cast<off_t>(count)); }

bool Parser::ParseFirstLine() {
  const char* data = static_cast<const char*>(buffer_.Ptr());
  size_t length = buffer_.Length();
  const char* crlf = FindBytes(data, length, "\r\n", 2);
  if (crlf == nullptr) {
    // The limit applies while no CRLF has been found: 8192 bytes still wait, 8193 fail.
    if (length > kMaxFirstLine) {
      qwarn(kHttpTag) << "wrong first line 8k buffer no found CRLF";
      status_ = TRecvStatus::FirstLineError;
    } else {
      status_ = TRecvStatus::FirstLine;
    }
    return false;
  }
  size_t line_end = static_cast<size_t>(crlf - data);
  std::string line(data, line_end + 2);
  is_response_ = strutil::StartsWith(line, "HTTP/");
  bool ok = is_response_ ? status_line_.FromString(line) : request_line_.FromString(line);
  if (!ok) {
    qwarn(kHttpTag).TSF("wrong first line: %0", line);
    status_ = TRecvStatus::FirstLineError;
    return false;
  }
  // An empty line right after the start line means no headers, so that stage is skipped. "HTTP/1.1
  // 200 OK" gives line_end 15, and 19 bytes are dropped. If the second CRLF is not complete yet,
  // ParseHeaderFields picks it up.
  if (length >= line_end + 4 && memcmp(data + line_end + 2, "\r\n", 2) == 0) {
    Drop(line_end + 4);
    status_ = TRecvStatus::Body;
  } else {
    Drop(line_end + 2);
    status_ = TRecvStatus::HeaderFields;
  }
  return true;
}

bool Parser::ParseHeaderFields() {
  const char* data = static_cast<const char*>(buffer_.Ptr());
  size_t length = buffer_.Length();
  // The empty line may arrive after the start line was consumed on its own.
  if (length >= 2 && memcmp(data, "\r\n", 2) == 0) {
    Drop(2);
    status_ = TRecvStatus::Body;
    return true;
  }
  const char* end = FindBytes(data, length, "\r\n\r\n", 4);
  if (end == nullptr) {
    if (length > kMaxHead) {
      qwarn(kHttpTag) << "wrong header fields 128k buffer no found CRLFCRLF";
      status_ = TRecvStatus::HeaderFieldsError;
    }
    return false;
  }
  // Adding 4 keeps the CRLFCRLF in the block, since ParseFromString needs a CRLF after the last
  // header line too. For the single header "A: b", end is at offset 4 and the block is 8 bytes.
  size_t block_length = static_cast<size_t>(end - data) + 4;
  fields_.ParseFromString(std::string(data, block_length));
  Drop(block_length);
  status_ = TRecvStatus::Body;
  // Goes on even with an empty buffer: a message without a body must reach End now, as no further
  // bytes may come.
  return true;
}

bool Parser::ParseBody() {
  if (receiver_ == nullptr) {
    QASSERT_TEXT("bodyreceiver_");
    return false;
  }
  return fields_.IsChunked() ? ParseChunked() : ParseContentLength();
}

// Handles one chunk per call. Nothing is dropped until the size line, the data and the closing
// CRLF are all buffered, so an incomplete chunk is read again from its size line on the next Recv.
bool Parser::ParseChunked() {
  const char* data = static_cast<const char*>(buffer_.Ptr());
  size_t length = buffer_.Length();
  const char* crlf = FindBytes(data, length, "\r\n", 2);
  if (crlf == nullptr) return false;
  size_t line_length = static_cast<size_t>(crlf - data);
  std::string size_text(data, line_length);
  strutil::TrimSpace(size_text);
  errno = 0;
  long size = strtol(size_text.c_str(), nullptr, 16);
  // The last test keeps the sum in need below from wrapping around.
  if (size < 0 || errno == ERANGE ||
      static_cast<unsigned long>(size) > SIZE_MAX - line_length - 4) {
    qwarn(kHttpTag).TSF("bad chunk size:%_", size_text);
    status_ = TRecvStatus::BodyError;
    return false;
  }
  size_t chunk = static_cast<size_t>(size);

  if (chunk > 0) {
    // Size line, CRLF, data, CRLF: "4" with "wxyz" needs 1 + 2 + 4 + 2 = 9 bytes.
    size_t need = line_length + 2 + chunk + 2;
    if (length < need) return false;
    // Checked before OnData, so no part of a chunk with a wrong ending reaches the receiver.
    if (memcmp(data + line_length + 2 + chunk, "\r\n", 2) != 0) {
      status_ = TRecvStatus::BodyError;
      return false;
    }
    receiver_->OnData(data + line_length + 2, chunk);
    Drop(need);
    return buffer_.Length() != 0;
  }

  // Last chunk: wait for the line that ends the trailer.
  if (length < line_length + 4) return false;
  size_t after = line_length + 2;
  const char* end = FindBytes(data + after, length - after, "\r\n", 2);
  if (end == nullptr) return false;
  status_ = TRecvStatus::End;
  receiver_->OnEnd();
  Drop(static_cast<size_t>(end - data) + 2);
  return false;
}

// Unlike chunks, a counted body is passed on as it arrives. With Content-Length 9 and "hello"
// buffered, 5 bytes go out and 4 are still due. The receiver's own count is the progress record,
// so it has to start at zero for the message.
bool Parser::ParseContentLength() {
  int64_t total = fields_.ContentLength();
  if (total < 0) {
    qwarn(kHttpTag).TSF("bad content length:%_", total);
    status_ = TRecvStatus::BodyError;
    return false;
  }
  uint64_t wanted = static_cast<uint64_t>(total);
  uint64_t received = receiver_->Length();
  size_t buffered = buffer_.Length();
  size_t give = 0;
  if (received < wanted) {
    give = static_cast<size_t>(std::min<uint64_t>(buffered, wanted - received));
  }
  if (give > 0) {
    receiver_->OnData(buffer_.Ptr(), give);
    Drop(give);
  }
  // Length() is read again because OnData has advanced it. Without a Content-Length header wanted
  // is 0, so the message ends here at once.
  if (receiver_->Length() >= wanted) {
    status_ = TRecvStatus::End;
    receiver_->OnEnd();
  }
  return false;
}

}  // namespace http
