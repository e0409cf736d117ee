/*
 * Both entry points build a publish task on the heap, pick its channel, path and host from the
 * login state and the caller's flags, and pass it to the transport through Start.
 */
#include "core/proto/src/business/publish.h"

#include <utility>

#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr char kImCgi[] = "/im";
constexpr char kRouteCgi[] = "/route";

// The transport keeps its own copy of the fields and reaches the object
// through the user context; from here on the task is not ours to touch.
void Start(MQTTPublishTask* task) {
  task->limit_frequency = false;
  StartTask(*task);
}

}  // namespace

void PublishTask(std::unique_ptr<PBBase> request, MQTTPublishCallback* callback,
                 const std::string& topic, bool longLinkOnly, int32_t retryCount) {
  auto* task = new MQTTPublishTask(callback);
  task->topic = topic;
  task->request = std::move(request);
  task->retry_count = retryCount;
  BusinessState& state = BusinessState::Instance();
  // Without a password the constructor's settings stand: long link, no path and no short-link
  // host, whatever the flags ask for.
  if (state.hasLongLinkPassword()) {
    if (longLinkOnly) {
      task->channel_select = kChannelLong;
    } else {
      task->channel_select = kChannelBoth;
      task->channel_strategy = 1;
    }
    task->cgi = kImCgi;
    task->shortlink_host_list.push_back(state.imServerHost());
  }
  Start(task);
}

void PublishRawData(const std::string& data, MQTTPublishCallback* callback,
                    const std::string& topic, bool longLinkOnly, bool shortLinkOnly, bool isRoute,
                    const std::string& host) {
  auto* task = new MQTTPublishTask(callback);
  task->topic = topic;
  task->raw_body = data;
  BusinessState& state = BusinessState::Instance();
  if (state.hasLongLinkPassword()) {
    if (longLinkOnly) {
      task->channel_select = kChannelLong;
    } else {
      task->channel_select = kChannelBoth;
      task->channel_strategy = 1;
    }
    // Comes after the choice above, so it wins when both flags are set.
    if (shortLinkOnly) task->channel_select = kChannelShort;
    if (isRoute) {
      task->need_authed = false;
      task->route_request = true;
      task->cgi = kRouteCgi;
      task->channel_select = kChannelShort;
      // The port is no field of the task: it is set on the short link itself, so this has to
      // happen before Start.
      SetShortLinkAddress(state.routeServerPort(), "");
    } else {
      task->cgi = kImCgi;
    }
    // A host given by the caller replaces the IM server, so the list holds one entry either way.
    task->shortlink_host_list.push_back(host.empty() ? state.imServerHost() : host);
  }
  Start(task);
}

}  // namespace core::stn
