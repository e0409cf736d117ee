/*
 * Uploads a file in two asynchronous steps joined by callbacks allocated with new.
 * UploadGeneralMedia makes the object key and publishes a token request; the answer reaches
 * GetUploadTokenCallback, which moves the bytes into an UploadTask and passes the caller's
 * callback on to UploadQiniuCallback. Each of the two deletes itself in its final call, so no
 * member may be touched after that. The caller's callback is kept as a bare pointer and must stay
 * valid until its result arrives.
 */
#include "core/proto/src/business/media_upload.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "core/app/app.h"
#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr const char* kMediaUploadTag = "";

constexpr char kUploadCgi[] = "/fs";
constexpr int kRandomKeyChars = 8;

char RandomKeyChar() {
  // One engine per thread, seeded once, so concurrent uploads need no lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  const unsigned draw = static_cast<unsigned>(engine() % 62);
  // 0 to 25 give 'a' to 'z', 26 to 51 'A' to 'Z' and 52 to 61 '0' to '9': 27 becomes 'B', 61
  // becomes '9'.
  if (draw < 26) return static_cast<char>('a' + draw);
  if (draw < 52) return static_cast<char>('A' + (draw - 26));
  return static_cast<char>('0' + (draw - 52));
}

// isspace is undefined for negative values, which a plain char can hold for the bytes of a
// non-ASCII file name; hence the cast.
bool IsKeySpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The key ends at its first whitespace; the storage service and the URL
// take it as one word.
std::string FirstWord(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsKeySpace(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && !IsKeySpace(text[end])) ++end;
  // For empty or all-blank text both indexes equal the size, and substr then gives an empty
  // string.
  return text.substr(begin, end - begin);
}

// Built by shifts, so the byte order is the same on any host; going through uint32_t keeps
// negative values well defined. 258 becomes 02 01 00 00.
std::string LittleEndian32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

std::string MakeUploadKey(int mediaType, const std::string& fileName, int64_t unixSeconds) {
  std::string key = core::app::GetAccountUserName();
  key += '-';
  key += std::to_string(mediaType);
  key += '-';
  key += std::to_string(unixSeconds);
  key += '-';
  for (int i = 0; i < kRandomKeyChars; ++i) key += RandomKeyChar();
  key += '_';
  key += fileName;
  // A space in the file name cuts the rest off, extension included: "my photo.jpg" with type 1 at
  // 1000 for alice gives "alice-1-1000-", eight random characters and "_my".
  return FirstWord(key);
}

std::string MakeUploadKey(int mediaType, const std::string& fileName) {
  return MakeUploadKey(mediaType, fileName, static_cast<int64_t>(std::time(nullptr)));
}

int UploadGeneralMedia(const std::string& fileName, const std::string& data, int mediaType,
                       UpdateMediaCallback* callback) {
  if (data.empty()) {
    qinfo(kMediaUploadTag).TSF("PROTO -> Upload of %0 refused: no file data", fileName);
    // This failure arrives before the function returns, on the caller's own thread.
    if (callback != nullptr) callback->onFailure(kErrorCodeRefusedLocally);
    return 0;
  }
  std::string key = MakeUploadKey(mediaType, fileName);
  // The callback takes its own copy of the bytes, so the caller's string need not outlive this
  // call.
  auto* tokenCallback = new GetUploadTokenCallback(callback, data, mediaType, key, fileName);
  PublishRawData(LittleEndian32(mediaType), tokenCallback, kTopicGetGeneralUploadToken,
                 /*longLinkOnly=*/true, /*shortLinkOnly=*/false, /*isRoute=*/false, "");
  return 0;
}

GetUploadTokenCallback::GetUploadTokenCallback(UpdateMediaCallback* callback, std::string data,
                                               int mediaType, std::string key, std::string fileName)
    : callback_(callback),
      data_(std::move(data)),
      mediaType_(mediaType),
      key_(std::move(key)),
      fileName_(std::move(fileName)) {}

void GetUploadTokenCallback::onPublished(const unsigned char* data, size_t len) {
  GetUploadTokenResult result;
  // Without a storage host the transport would take its default host, the IM
  // server, and hand it the file and the token.
  if (!result.unserializeFromPBData(data, len) || result.upload_host.empty()) {
    // Fail deletes this object, so the return must follow at once.
    Fail(kErrorCodeDecodeFailure);
    return;
  }
  // Nothing to upload: the file could not be read by whoever asked.
  if (data_.empty()) {
    Fail(kErrorCodeRefusedLocally);
    return;
  }
  auto* uploadCallback = new UploadQiniuCallback(callback_, result.download_domain);
  auto* task = new UploadTask(uploadCallback);
  // Moved, not copied, so a large file is not held twice; data_ is not read again.
  task->data = std::move(data_);
  task->token = result.token;
  task->mediaType = mediaType_;
  task->key = key_;
  task->uploadKind = 0;
  task->fileName = fileName_;
  task->cgi = kUploadCgi;
  task->shortlink_host_list.push_back(result.upload_host);
  // Only 1 to 65535 fits the 16-bit field; 65536 would wrap to 0. Any other value leaves the
  // task's default port in place.
  if (result.upload_port > 0 && result.upload_port <= 65535) {
    task->shortlink_port = static_cast<uint16_t>(result.upload_port);
  }
  // From here on the task belongs to the transport.
  StartTask(*task);
  // The caller is told nothing here: its result now comes from uploadCallback.
  delete this;
}

void GetUploadTokenCallback::onPublishFailure(int errorCode) { Fail(errorCode); }

void GetUploadTokenCallback::Fail(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

UploadQiniuCallback::UploadQiniuCallback(UpdateMediaCallback* callback, std::string domain)
    : callback_(callback), domain_(std::move(domain)) {}

void UploadQiniuCallback::onSuccess(const std::string& key) {
  if (callback_ != nullptr) callback_->onSuccess(domain_ + "/" + key);
  delete this;
}

void UploadQiniuCallback::onFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

// Not a final call, so the object stays alive for more reports.
void UploadQiniuCallback::onProgress(int64_t uploaded, int64_t total) {
  if (callback_ != nullptr) callback_->onProgress(uploaded, total);
}

// Cancelling is a final call like any failure: the caller gets kErrorCodeCanceled and the object
// is deleted.
void UploadQiniuCallback::onCanceled() { onFailure(kErrorCodeCanceled); }

void GetUploadTokenCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
