// The task record of the transport and the values it shares with the layer
// above: channels, error types, fail handles and connection status codes.
#ifndef CORE_STN_STN_H_
#define CORE_STN_STN_H_

#include <cstdint>
#include <string>
#include <vector>

namespace core::stn {

// Which link may carry a task (bits).
enum {
  kChannelShort = 0x1,
  kChannelLong = 0x2,
  kChannelBoth = kChannelShort | kChannelLong,
};

// Kind of failure with which a task or a connection ended.
enum ErrCmdType {
  kEctOK = 0,
  kEctFalse = 1,
  kEctDial = 2,
  kEctDns = 3,
  kEctSocket = 4,
  kEctHttp = 5,
  kEctTransfer = 6,
  kEctEnDecode = 7,
  kEctServer = 8,
  kEctLocal = 9,
};

// What the task managers do after an answer was decoded (the result of Buf2Resp).
enum {
  kTaskFailHandleNoError = 0,
  kTaskFailHandleDefault = -1,
  kTaskFailHandleRetryAllTasks = -12,
  kTaskFailHandleSessionTimeout = -13,
  kTaskFailHandleTaskEnd = -14,
  kTaskFailHandleTaskTimeout = -15,
};

// Overall status and long-link status reported through ReportNetConnectInfo.
enum {
  kNetworkUnknown = -1,
  kServerFailed = 2,
  kConnecting = 3,
  kConnected = 4,
  kServerDown = 5,
};

// Task ids drawn by the counter lie in 1..kTaskIdCount; 0 and anything above
// belong to packets the transport makes for itself.
constexpr uint32_t kTaskIdCount = 254;

class Task {
 public:
  // Draws the next free id.
  Task();
  // Takes |taskid| as it is; the counter does not move.
  explicit Task(uint32_t taskid);
  Task(const Task& other);
  Task& operator=(const Task& other);
  virtual ~Task();

  virtual std::string Description() const;

  uint32_t taskid;
  uint32_t cmdid = 0;
  uint64_t channel_id = 0;
  int32_t channel_select = 0;
  std::string cgi;

  bool send_only = false;
  bool need_authed = false;
  bool limit_flow = true;
  bool limit_frequency = true;
  bool network_status_sensitive = false;
  int32_t channel_strategy = 0;
  int32_t priority = 3;

  int32_t retry_count = -1;
  int32_t server_process_cost = -1;
  int32_t total_timetout = -1;

  void* user_context = nullptr;
  std::string report_arg;

  std::vector<std::string> shortlink_host_list;
  uint16_t shortlink_port = 0;
  bool route_request = false;

 private:
  // The id this object keeps out of the counter's reach while it lives.
  uint32_t held_id_ = 0;
};

}  // namespace core::stn

#endif  // CORE_STN_STN_H_
