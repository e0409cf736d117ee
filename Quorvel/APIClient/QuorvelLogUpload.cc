/*
 * Builds the pieces of a multipart upload request as plain strings, without sending anything. The
 * caller makes one boundary and passes the same value to body and contentType, since the receiver
 * splits the body by the boundary named in the header.
 */
#include "Quorvel/APIClient/QuorvelLogUpload.h"

#include "platform/foundation/uuid.h"

namespace {

constexpr char kCRLF[] = "\r\n";

}  // namespace

std::string QuorvelLogUpload::makeBoundary() {
  return "QuorvelBoundary-" + platform::foundation::NewUuidString();
}

std::string QuorvelLogUpload::cleanFileName(const std::string& fileName) {
  std::string cleaned = fileName;
  for (char& c : cleaned) {
    // Replaced one for one, so the length stays the same. Left in, these characters could end the
    // quoted file name or the header line early.
    if (c == '\\' || c == '"' || c == '\r' || c == '\n') c = '_';
  }
  return cleaned;
}

std::map<std::string, std::string> QuorvelLogUpload::fields(int64_t platform,
                                                            const std::string& appFramework,
                                                            const std::string& version,
                                                            const std::string& systemType,
                                                            const std::string& reason) {
  return {{"platform", std::to_string(platform)},
          {"appFramework", appFramework},
          {"version", version},
          {"systemType", systemType},
          {"reason", reason}};
}

std::string QuorvelLogUpload::body(const std::string& boundary,
                                   const std::vector<QuorvelLogUploadFile>& files,
                                   const std::map<std::string, std::string>& fields) {
  std::string body;
  for (const QuorvelLogUploadFile& file : files) {
    body += "--" + boundary + kCRLF;
    body += "Content-Disposition: form-data; name=\"files\"; filename=\"" +
            cleanFileName(file.fileName) + "\"" + kCRLF;
    body += "Content-Type: " + file.mimeType + kCRLF + kCRLF;
    // Appended by length, so zero bytes and line breaks inside a log pass through unchanged.
    body += file.data;
    body += kCRLF;
  }
  // The map iterates in name order, so appFramework comes before platform whatever order the
  // caller used.
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + kCRLF;
    body += "Content-Disposition: form-data; name=\"" + name + "\"" + kCRLF + kCRLF;
    body += value + kCRLF;
  }
  body += "--" + boundary + "--" + kCRLF;
  return body;
}

std::string QuorvelLogUpload::contentType(const std::string& boundary) {
  return "multipart/form-data; boundary=" + boundary;
}
