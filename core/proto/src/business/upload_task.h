// A media file on its way to the storage service over the short link. The
// upload flow fills the file, token, key and address; the callback hub turns
// the task into the upload request and reports to its upload callback, which
// the task does not own. The done flag records that the callback has had its
// one final call.
#ifndef CORE_PROTO_SRC_BUSINESS_UPLOAD_TASK_H_
#define CORE_PROTO_SRC_BUSINESS_UPLOAD_TASK_H_

#include <cstdint>
#include <string>

#include "core/proto/src/business/upload_media_callback.h"
#include "core/stn/stn.h"

namespace core::stn {

class UploadTask : public Task {
 public:
  // Short link only, authenticated, in the current session generation.
  explicit UploadTask(UploadMediaCallback* callback);

  std::string data;
  std::string token;
  int mediaType = 0;
  std::string key;
  int uploadKind = 0;
  std::string date;
  std::string fileName;
  UploadMediaCallback* callback;
  int64_t session_generation;
  bool done = false;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_UPLOAD_TASK_H_
