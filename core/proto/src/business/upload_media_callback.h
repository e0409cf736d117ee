// The answer handler of a media upload task. The callback hub calls
// onProgress any number of times, then exactly one of onSuccess, onFailure
// and onCanceled, once; every concrete callback deletes itself in that call.
#ifndef CORE_PROTO_SRC_BUSINESS_UPLOAD_MEDIA_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_UPLOAD_MEDIA_CALLBACK_H_

#include <cstdint>
#include <string>

namespace core::stn {

class UploadMediaCallback {
 public:
  // The object key the storage service names in its answer.
  virtual void onSuccess(const std::string& key) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual void onProgress(int64_t uploaded, int64_t total) = 0;
  // The task belongs to an older login; a callback with a caller to tell
  // ends it with kErrorCodeCanceled.
  virtual void onCanceled() { delete this; }
  virtual ~UploadMediaCallback() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_UPLOAD_MEDIA_CALLBACK_H_
