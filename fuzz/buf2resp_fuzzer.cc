// Publish answers as the server may send them, the compressed form included,
// through the callback hub to a publish callback that must be called exactly
// once and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/comm/autobuffer.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/stn_callback.h"

namespace {

int g_calls = 0;

class CountingCallback : public core::stn::MQTTPublishCallback {
 public:
  void onPublished(const unsigned char* data, size_t len) override {
    ++g_calls;
    // Touch every byte so a bad length shows under the sanitizers.
    volatile unsigned char sink = 0;
    for (size_t i = 0; i < len; ++i) sink = sink ^ data[i];
    delete this;
  }
  void onPublishFailure(int) override {
    ++g_calls;
    delete this;
  }
  void onPublishCanceled() override {
    ++g_calls;
    MQTTPublishCallback::onPublishCanceled();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::stn::StnCallBack* hub = [] {
    core::stn::NextSessionGeneration();
    return new core::stn::StnCallBack();
  }();
  // The first byte picks a stale task, an answer or none, and the transport's
  // error at the end.
  uint8_t control = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  g_calls = 0;
  auto* task = new core::stn::MQTTPublishTask(new CountingCallback());
  task->topic = "MS";
  if (control & 1) task->session_generation = core::stn::CurrentSessionGeneration() + 1;

  AutoBuffer answer;
  AutoBuffer extend;
  answer.Write(data, size);
  int error_code = 0;
  if ((control & 2) == 0) {
    hub->Buf2Resp(task->taskid, task, answer, extend, error_code, core::stn::kChannelLong);
  }
  hub->OnTaskEnd(task->taskid, task, (control & 4) ? core::stn::kEctSocket : core::stn::kEctOK,
                 (control & 4) ? -1 : 0);
  if (g_calls != 1) abort();
  return 0;
}
