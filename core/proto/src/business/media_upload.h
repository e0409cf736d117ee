// The media upload flow: an upload token is asked of the IM server, the file
// goes to the storage service that the token names as an upload task over
// the short link, and the caller gets the download URL: the token answer's
// download domain, a '/', and the object key the storage service kept the
// file under. Each step's callback deletes itself after its one final call;
// the caller's result interface is never owned and may be null.
#ifndef CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_H_
#define CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/business/upload_media_callback.h"

namespace core::stn {

// "<account>-<mediaType>-<unix seconds>-<8 random letters or digits>_<file
// name>", cut at its first whitespace (leading whitespace skipped).
std::string MakeUploadKey(int mediaType, const std::string& fileName);
// The same at a given time.
std::string MakeUploadKey(int mediaType, const std::string& fileName, int64_t unixSeconds);

// Asks for a general upload token ("GQNUT") and uploads |data| with it.
// Returns 0; the result comes through |callback|. Empty |data| (a file that
// could not be read) fails at once with -100002 and sends nothing.
int UploadGeneralMedia(const std::string& fileName, const std::string& data, int mediaType,
                       UpdateMediaCallback* callback);

// The answer to a token request ("GMUT" or "GQNUT"): starts the upload task
// aimed at the storage host the answer names.
class GetUploadTokenCallback : public MQTTPublishCallback {
 public:
  GetUploadTokenCallback(UpdateMediaCallback* callback, std::string data, int mediaType,
                         std::string key, std::string fileName);

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  // Only the object itself deletes itself.
  ~GetUploadTokenCallback() override = default;

 private:
  void Fail(int errorCode);

  UpdateMediaCallback* callback_;
  std::string data_;
  int mediaType_;
  std::string key_;
  std::string fileName_;
};

// The upload task's callback: turns the stored object key into the download
// URL for the result interface.
class UploadQiniuCallback : public UploadMediaCallback {
 public:
  UploadQiniuCallback(UpdateMediaCallback* callback, std::string domain);

  void onSuccess(const std::string& key) override;
  void onFailure(int errorCode) override;
  void onProgress(int64_t uploaded, int64_t total) override;
  // A task of an older login: nothing is reported.
  void onCanceled() override;

 protected:
  ~UploadQiniuCallback() override = default;

 private:
  UpdateMediaCallback* callback_;
  std::string domain_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_H_
