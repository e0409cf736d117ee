// The HTTP form of a media upload to the storage service, and the reading of
// its answer. Kinds 0 and 1 are a multipart POST that carries the token in
// the form; kind 2 is a PUT of the raw file with "Authorization" and "Date";
// kind 3 a PUT of the encrypted file with "Authorization", "x-amz-date" and
// the device's identity headers. The headers travel to the short-link packer
// as header-map text, one {"name":"value"} item per header in name order,
// with '"' and '\' escaped by a backslash so that no token or date can end
// an item early and add headers of its own.
#ifndef CORE_PROTO_SRC_BUSINESS_UPLOAD_REQUEST_H_
#define CORE_PROTO_SRC_BUSINESS_UPLOAD_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/comm/autobuffer.h"

namespace core::stn {

// The fixed boundary of the multipart form.
inline constexpr char kUploadBoundary[] = "--727f6ee7446cbf7263";

// Progress is reported only for requests larger than this.
inline constexpr size_t kUploadProgressThreshold = 51200;

// Fills |body| with the bytes to send and |extension| with the header-map
// text. False, with both left empty, when a header would hold CR or LF.
bool BuildUploadRequest(const std::string& data, AutoBuffer& body, AutoBuffer& extension,
                        int mediaType, const std::string& token, const std::string& key, int kind,
                        const std::string& date, const std::string& fileName);

std::string HeaderMapText(const std::map<std::string, std::string>& map);

// The content type of a PUT: by media type (1 image, 2 voice, 3 video), else
// by the file name's extension.
std::string PutContentType(int mediaType, const std::string& fileName);
// The content type of the multipart file part, by media type only.
std::string MultipartPartType(int mediaType);

// The value of the first "key" pair of a storage answer; empty when there is
// none.
std::string UploadAnswerKey(const std::string& answer);

// The socket layer's progress hook: reports the progress of a current upload
// task above the threshold to its upload callback, on the sending thread.
void OnSendProgress(uint32_t taskid, size_t sent, size_t total);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_UPLOAD_REQUEST_H_
