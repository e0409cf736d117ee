// What the transport asks of the layer above it (the IM protocol), and the
// forwarding entries through which the transport's components ask it. Nothing
// in the transport holds the callback object: they call the entries, which
// forward to the registered instance or answer neutrally when there is none.
#ifndef CORE_STN_STN_CALLBACK_H_
#define CORE_STN_STN_CALLBACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/stn/stn.h"

namespace core::stn {

struct TaskProfile;
struct DnsProfile;

class Callback {
 public:
  virtual ~Callback() = default;

  virtual bool IsAuthed() = 0;
  virtual void TrafficData(ssize_t send, ssize_t recv) = 0;
  virtual std::vector<std::string> GetHostIPs(const std::string& host) = 0;
  virtual void OnPush(uint64_t channel_id, uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                      const AutoBuffer& extend) = 0;
  virtual bool Req2Buf(uint32_t taskid, void* user_context, AutoBuffer& outbuffer,
                       AutoBuffer& extend, int& error_code, int channel_select) = 0;
  virtual int Buf2Resp(uint32_t taskid, void* user_context, const AutoBuffer& inbuffer,
                       const AutoBuffer& extend, int& error_code, int channel_select) = 0;
  virtual int OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) = 0;
  virtual void ReportNetConnectInfo(int all_connstatus, int longlink_connstatus) = 0;
  // 0: send the identify buffer now; 1: not now; 2: the connection needs no check.
  virtual int GetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                             int32_t& cmdid) = 0;
  virtual bool OnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                          const AutoBuffer& identify_buffer_hash) = 0;
  virtual void RequestSync() = 0;
  // Around the answers the long link hands over in one pass: the layer above
  // may keep what each answer asks of it and do it once for all of them at
  // the pass's end, before any task that an answer started is written out.
  virtual void OnAnswerPassBegin() {}
  virtual void OnAnswerPassEnd() {}
};

// Stores |callback| (not owned). Set by the protocol's login before tasks start.
void SetCallback(Callback* callback);

// Results of GetLongLinkIdentifyCheckBuffer.
enum {
  kIdentifyCheckNow = 0,
  kIdentifyCheckLater = 1,
  kIdentifyCheckNever = 2,
};

// Forwarding entries of the transport entry table. Each is assigned once at
// start-up; callers always go through the pointer.
extern bool (*IsAuthed)();
extern void (*TrafficData)(ssize_t send, ssize_t recv);
extern std::vector<std::string> (*GetHostIPs)(const std::string& host);
extern void (*OnPush)(uint64_t channel_id, uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                      const AutoBuffer& extend);
extern bool (*Req2Buf)(uint32_t taskid, void* user_context, AutoBuffer& outbuffer,
                       AutoBuffer& extend, int& error_code, int channel_select);
extern int (*Buf2Resp)(uint32_t taskid, void* user_context, const AutoBuffer& inbuffer,
                       const AutoBuffer& extend, int& error_code, int channel_select);
extern int (*OnTaskEnd)(uint32_t taskid, void* user_context, int error_type, int error_code);
extern void (*ReportNetConnectInfo)(int all_connstatus, int longlink_connstatus);
extern void (*OnLongLinkNetworkError)(ErrCmdType err_type, int err_code, const std::string& ip,
                                      uint16_t port);
extern void (*OnShortLinkNetworkError)(ErrCmdType err_type, int err_code, const std::string& ip,
                                       const std::string& host, uint16_t port);
extern int (*GetLongLinkIdentifyCheckBuffer)(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                             int32_t& cmdid);
extern bool (*OnLongLinkIdentifyResponse)(const AutoBuffer& response_buffer,
                                          const AutoBuffer& identify_buffer_hash);
extern void (*RequestSync)();
// No-ops while no callback is registered.
extern void (*OnAnswerPassBegin)();
extern void (*OnAnswerPassEnd)();
extern void (*RequestNetCheckHosts)(std::vector<std::string>& hostlist);
extern void (*ReportTaskProfile)(const TaskProfile& task_profile);
// True while ReportTaskProfile is the default, which drops every report: a
// task manager then need not assemble the ended task's profile for it.
bool TaskProfileReportIgnored();
extern void (*ReportTaskLimited)(int check_type, const Task& task, unsigned int& param);
extern void (*ReportDnsProfile)(const DnsProfile& dns_profile);

}  // namespace core::stn

#endif  // CORE_STN_STN_CALLBACK_H_
