/*
 * Turns a media file into the body and header-map text of an HTTP upload, and reads the storage
 * key from the answer. BuildUploadRequest picks the form by kind, gathers the headers in a map,
 * checks them, and only then writes to the caller's buffers. OnSendProgress is separate from that
 * path: it goes from a task id back to the UploadTask and passes the byte counts to its callback.
 * The functions keep no state of their own.
 */
#include "core/proto/src/business/upload_request.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "core/log/qlogger.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr const char* kUploadRequestTag = "";

constexpr char kCrLf[] = "\r\n";

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// Escapes only quotes and backslashes; line breaks are left to BuildUploadRequest, which refuses
// them before the text is made.
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty when the name has no usable extension.
std::string Extension(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  // A name that only starts with a dot (".png") or ends with one ("a.") has no extension, while
  // ".a.png" gives "png" because the last dot counts.
  if (dot == std::string::npos || dot == 0 || dot + 1 == fileName.size()) return std::string();
  return Lower(fileName.substr(dot + 1));
}

std::string ContentTypeOfExtension(const std::string& extension) {
  // Keys are lower case, matching what Extension returns, so "a.PNG" is found too.
  static const std::map<std::string, std::string> kTypes = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"png", "image/png"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"doc", "application/vnd.ms-word"},
      {"docx", "application/vnd.ms-word"},
      {"xls", "application/vnd.ms-xls"},
      {"xlsx", "application/vnd.ms-xls"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.ms-powerpoint"},
      {"pps", "application/vnd.ms-powerpoint"},
      {"pdf", "application/pdf"},
      {"xml", "application/vnd.ms-xml"},
  };
  auto found = kTypes.find(extension);
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

std::string MultipartBody(const std::string& data, int mediaType, const std::string& token,
                          const std::string& key) {
  // The constant itself begins with two dashes, so a delimiter line begins with four; the
  // Content-Type header names the constant without the extra two.
  const std::string boundary = std::string("--") + kUploadBoundary;
  std::string body = boundary;
  body += kCrLf;
  body += "Content-Disposition: form-data; name=\"token\"";
  body += kCrLf;
  body += kCrLf;
  body += token;
  body += kCrLf;
  body += boundary;
  body += kCrLf;
  body += "Content-Disposition: form-data; name=\"key\"";
  body += kCrLf;
  body += kCrLf;
  body += key;
  body += kCrLf;
  body += boundary;
  body += kCrLf;
  // The key also serves as the file name of the part; the caller's own file name plays no role in
  // this form.
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + key + "\"";
  body += kCrLf;
  body += "Content-Type: " + MultipartPartType(mediaType);
  body += kCrLf;
  body += kCrLf;
  body += data;
  body += kCrLf;
  body += boundary;
  // Two dashes after the last delimiter mark the end of the form, as multipart requires.
  body += "--";
  return body;
}

// The payload cipher's output, or nothing when the data cannot be encrypted.
std::string Encrypted(const std::string& data) {
  size_t len = 0;
  std::unique_ptr<unsigned char[]> sealed = core::proto::EncryptPayload(
      reinterpret_cast<const unsigned char*>(data.data()), data.size(), len, false);
  if (sealed == nullptr) return std::string();
  // Built with the length, as encrypted bytes may include zeros.
  return std::string(reinterpret_cast<const char*>(sealed.get()), len);
}

}  // namespace

std::string HeaderMapText(const std::map<std::string, std::string>& map) {
  std::string text;
  for (const auto& [name, value] : map) {
    text += "{\"";
    AppendEscaped(text, name);
    text += "\":\"";
    AppendEscaped(text, value);
    text += "\"}";
  }
  return text;
}

// The media type wins over the name: type 1 with "a.pdf" gives "image/jpeg".
std::string PutContentType(int mediaType, const std::string& fileName) {
  switch (mediaType) {
    case 3:
      return "video/mp4";
    case 2:
      return "audio/amr";
    case 1:
      return "image/jpeg";
    default:
      return ContentTypeOfExtension(Extension(fileName));
  }
}

std::string MultipartPartType(int mediaType) {
  switch (mediaType) {
    case 1:
      return "image_jpeg";
    case 2:
      return "audio_amr";
    // Video (3) has no case of its own here and is sent as the default, unlike in PutContentType.
    default:
      return "application_octet-stream";
  }
}

bool BuildUploadRequest(const std::string& data, AutoBuffer& body, AutoBuffer& extension,
                        int mediaType, const std::string& token, const std::string& key, int kind,
                        const std::string& date, const std::string& fileName) {
  std::string bytes;
  std::map<std::string, std::string> headers;
  // A negative kind falls to the multipart form, and a kind above 3 is a plain PUT like kind 2.
  if (kind >= 2) {
    bytes = kind == 3 ? Encrypted(data) : data;
    // Not a header on the wire: the packer uses this item as the method of the request line.
    headers["method"] = "PUT";
    headers["Content-Type"] = PutContentType(mediaType, fileName);
    // Counts the bytes sent, after encryption: 100 plain bytes become 112 here, while x-zqm-size
    // says 100.
    headers["Content-Length"] = std::to_string(bytes.size());
    headers["Authorization"] = token;
    if (kind == 3) {
      headers["x-amz-date"] = date;
      headers["x-zqm-cid"] = EncodedClientId();
      headers["x-zqm-uid"] = EncodedUserId();
      headers["x-zqm-size"] = std::to_string(data.size());
    } else {
      headers["Date"] = date;
    }
  } else {
    bytes = MultipartBody(data, mediaType, token, key);
    headers["method"] = "POST";
    headers["Content-Type"] = std::string("multipart/form-data; boundary=") + kUploadBoundary;
    headers["Content-Length"] = std::to_string(bytes.size());
  }
  // Runs before the first Write, so a refusal leaves both buffers untouched. The log names the
  // header but not its value, which may be the token.
  for (const auto& [name, value] : headers) {
    if (HasLineBreak(name) || HasLineBreak(value)) {
      qerror(kUploadRequestTag).TSF("PROTO -> Upload header %0 with a line break refused", name);
      return false;
    }
  }
  body.Write(bytes.data(), bytes.size());
  std::string text = HeaderMapText(headers);
  extension.Write(text.data(), text.size());
  return true;
}

std::string UploadAnswerKey(const std::string& answer) {
  // Matches only without a space after the colon; the closing quote keeps "keys" from matching.
  static constexpr std::string_view kMarker = "\"key\":\"";
  size_t at = answer.find(kMarker);
  if (at == std::string::npos) return std::string();
  size_t begin = at + kMarker.size();
  size_t end = answer.find('"', begin);
  if (end == std::string::npos) return std::string();
  return answer.substr(begin, end - begin);
}

void OnSendProgress(uint32_t taskid, size_t sent, size_t total) {
  // The threshold itself is excluded: a total of 51200 is silent, 51201 is reported. Small
  // requests leave here before the task lookup.
  if (total <= kUploadProgressThreshold) return;
  Task copy = GetTask(taskid);
  // The command id is checked before user_context is cast, since another kind of task may keep
  // something else there.
  if (copy.taskid == 0 || copy.cmdid != kUploadCmdId || copy.user_context == nullptr) return;
  // The copy is a plain Task without the upload's callback, so the UploadTask is reached through
  // user_context. The pointer goes back to Task first, because dynamic_cast can't start from a
  // void pointer.
  auto* task = dynamic_cast<UploadTask*>(static_cast<Task*>(copy.user_context));
  if (task == nullptr || task->callback == nullptr) return;
  // An upload begun under an earlier login no longer reports progress.
  if (!IsCurrentSessionGeneration(task->session_generation)) return;
  task->callback->onProgress(static_cast<int64_t>(sent), static_cast<int64_t>(total));
}

}  // namespace core::stn
