/*
 * Turns an upload task into request bytes and its end into one result for the task's callback.
 * Buf2Resp settles a task by the storage answer, OnTaskEnd settles one that ended without an
 * answer, and both go through small helpers that set the task's done flag. That flag makes the two
 * ends exclusive: whichever comes second sees it and does nothing. The task's session generation
 * is compared with the current one at each step, so a task left from an earlier session is
 * canceled, not reported.
 */
#include "core/proto/src/business/media_upload_task_handler.h"

#include <string>

#include "core/log/qlogger.h"
#include "core/proto/src/business/upload_request.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

constexpr const char* kMediaUploadTaskHandlerTag = "";

// Gives null for a null pointer and for a task of another type, so each entry point tests the
// result before using it.
UploadTask* UploadTaskOf(Task* task) { return dynamic_cast<UploadTask*>(task); }

// The callback's one final call for a task of an older session.
void Cancel(UploadTask& task) {
  // Set before the callback runs, so a call back into the handler from there already finds the
  // task settled.
  task.done = true;
  if (task.callback != nullptr) task.callback->onCanceled();
}

void Succeed(UploadTask& task, const std::string& key) {
  task.done = true;
  if (task.callback != nullptr) task.callback->onSuccess(key);
}

void Fail(UploadTask& task, int code) {
  task.done = true;
  if (task.callback != nullptr) task.callback->onFailure(code);
}

}  // namespace

MediaUploadTaskHandler& MediaUploadTaskHandler::Instance() {
  static MediaUploadTaskHandler* const instance = new MediaUploadTaskHandler();
  return *instance;
}

bool MediaUploadTaskHandler::Req2Buf(Task* base, AutoBuffer& body, AutoBuffer& extend,
                                     int& error_code, int) {
  UploadTask* task = UploadTaskOf(base);
  // A stale task is refused without an error code or a callback; its cancel follows in OnTaskEnd.
  if (task == nullptr || !IsCurrentSessionGeneration(task->session_generation)) return false;
  if (!BuildUploadRequest(task->data, body, extend, task->mediaType, task->token, task->key,
                          task->uploadKind, task->date, task->fileName)) {
    error_code = kErrorCodeRefusedLocally;
    return false;
  }
  qinfo(kMediaUploadTaskHandlerTag).TSF("PROTO -> TASK after package:%0", task->Description());
  return true;
}

int MediaUploadTaskHandler::Buf2Resp(Task* base, const AutoBuffer& answer, const AutoBuffer&, int&,
                                     int) {
  UploadTask* task = UploadTaskOf(base);
  if (task == nullptr) return kTaskFailHandleTaskEnd;
  // The callback has had its one call already; a repeated answer changes nothing.
  if (task->done) return kTaskFailHandleNoError;
  if (!IsCurrentSessionGeneration(task->session_generation)) {
    Cancel(*task);
    return kTaskFailHandleTaskEnd;
  }
  // These kinds report the key the task was created with, and the answer is not read.
  if (task->uploadKind == 2 || task->uploadKind == 3) {
    Succeed(*task, task->key);
    return kTaskFailHandleNoError;
  }
  std::string text;
  if (answer.Length() > 0) text.assign(static_cast<const char*>(answer.Ptr()), answer.Length());
  std::string key = UploadAnswerKey(text);
  if (!key.empty()) {
    qinfo(kMediaUploadTaskHandlerTag).TSF("PROTO -> Upload success:%0", key);
    Succeed(*task, key);
  } else {
    qinfo(kMediaUploadTaskHandlerTag).TSF("PROTO -> Upload failure:%0", text);
    Fail(*task, -1);
  }
  return kTaskFailHandleNoError;
}

void MediaUploadTaskHandler::OnTaskEnd(Task* base, int, int error_code) {
  UploadTask* task = UploadTaskOf(base);
  if (task == nullptr || task->done) return;
  if (!IsCurrentSessionGeneration(task->session_generation)) {
    Cancel(*task);
    return;
  }
  qinfo(kMediaUploadTaskHandlerTag)
      .TSF("PROTO -> Upload TASK %0 end with error code:%1", task->Description(), error_code);
  // A task that ends unanswered failed, also when the transport gave no
  // code: its caller is waiting for the one result.
  Fail(*task, error_code != 0 ? error_code : kErrorCodeDecodeFailure);
}

}  // namespace core::stn
