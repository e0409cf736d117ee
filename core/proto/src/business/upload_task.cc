/*
 * Builds an upload task with its routing flags set and stamps it with the session generation
 * current at construction.
 */
#include "core/proto/src/business/upload_task.h"

#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

UploadTask::UploadTask(UploadMediaCallback* callback)
    : callback(callback), session_generation(CurrentSessionGeneration()) {
  cmdid = kUploadCmdId;
  channel_select = kChannelShort;
  need_authed = true;
  limit_flow = false;
  // The task is its own context, so user_context leads back from the base Task to the upload.
  user_context = this;
}

}  // namespace core::stn
