// What a media upload takes from outside: the storage service's answer and
// the token the IM server hands out. The first byte picks which one the rest
// is. An answer ends the upload task with exactly one result; a token either
// refuses the request or travels as one header, unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/proto/src/business/media_upload_task_handler.h"
#include "core/proto/src/business/upload_request.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/im_shortlink_packer.h"

namespace {

class CountingUpload : public core::stn::UploadMediaCallback {
 public:
  void onSuccess(const std::string& key) override {
    if (key.empty() || key.find('"') != std::string::npos) std::abort();
    ++results;
  }
  void onFailure(int) override { ++results; }
  void onProgress(int64_t, int64_t) override {}
  void onCanceled() override { ++results; }
  int results = 0;
};

void FeedAnswer(const uint8_t* data, size_t size, int kind) {
  CountingUpload upload;
  core::stn::UploadTask task(&upload);
  task.uploadKind = kind;
  task.key = "K";
  AutoBuffer answer;
  answer.Write(data, size);
  AutoBuffer extend;
  int error_code = 0;
  core::stn::MediaUploadTaskHandler& handler = core::stn::MediaUploadTaskHandler::Instance();
  handler.Buf2Resp(&task, answer, extend, error_code, 1);
  handler.OnTaskEnd(&task, 0, 0);
  if (upload.results != 1) std::abort();
}

void FeedToken(const std::string& token) {
  AutoBuffer body;
  AutoBuffer extension;
  if (!core::stn::BuildUploadRequest("data", body, extension, 4, token, "k", 2, "date", "a.png")) {
    if (token.find_first_of("\r\n") == std::string::npos) std::abort();
    return;
  }
  AutoBuffer out;
  std::unique_ptr<core::stn::shortlink_tracker> tracker(core::proto::shortlink_tracker_new());
  core::proto::shortlink_pack("/fs", {{"Host", "up.test"}}, body, extension, out, tracker.get());
  if (out.Length() == 0) std::abort();
  std::string request(static_cast<const char*>(out.Ptr()), out.Length());
  if (request.rfind("PUT /fs HTTP/1.1\r\n", 0) != 0) std::abort();
  if (request.find("\r\nAuthorization: " + token + "\r\n") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t choice = data[0];
  ++data;
  --size;
  if (choice & 1) {
    FeedToken(std::string(reinterpret_cast<const char*>(data), size));
  } else {
    FeedAnswer(data, size, (choice >> 1) % 4);
  }
  return 0;
}
