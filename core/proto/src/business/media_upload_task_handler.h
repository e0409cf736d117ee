// The callback hub's part for media upload tasks: it builds the upload
// request, reads the storage service's answer and ends the task, so that the
// task's upload callback gets exactly one of onSuccess, onFailure and
// onCanceled. A task of an older session generation is sent nothing and
// ends in onCanceled.
#ifndef CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_TASK_HANDLER_H_
#define CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_TASK_HANDLER_H_

#include "core/comm/autobuffer.h"
#include "core/proto/src/stn_callback_handlers.h"
#include "core/stn/stn.h"

namespace core::stn {

class MediaUploadTaskHandler : public UploadTaskHandler {
 public:
  // The process's handler, which the protocol start-up installs in the hub.
  static MediaUploadTaskHandler& Instance();

  // False for a stale task and for a request that cannot be written safely
  // (|error_code| -100002 then).
  bool Req2Buf(Task* task, AutoBuffer& body, AutoBuffer& extend, int& error_code,
               int channel_select) override;
  // 0, or -14 for a stale task.
  int Buf2Resp(Task* task, const AutoBuffer& answer, const AutoBuffer& extend, int& error_code,
               int channel_select) override;
  void OnTaskEnd(Task* task, int error_type, int error_code) override;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MEDIA_UPLOAD_TASK_HANDLER_H_
