/*
 * Routes the transport's questions and reports to one process-wide callback object. Callers go
 * through the function pointers at the end of the file. Most of these start out at a forwarder,
 * which loads the registered pointer afresh and either passes the call on or, with nothing
 * registered, writes an assertion and gives a neutral answer. The network-error, profile, limit
 * and host-check entries start out at empty functions that never look at the callback. The two
 * answer-pass entries differ again: they hold on to one callback per thread from the outermost
 * begin to its matching end.
 */
#include "core/stn/stn_callback.h"

#include <atomic>

#include "core/log/qlogger.h"

namespace core::stn {
namespace {

constexpr const char* kStnCallbackTag = "core::stn";

// Not owned, so whoever registers an object must keep it alive while a call through it may still
// run. The release store and the acquire loads pair up: a thread that sees the pointer also sees
// the object as it was built before registration.
std::atomic<Callback*> sg_callback{nullptr};

// The registered callback, or null after the report every entry writes then.
Callback* Registered() {
  // One load into a local, so the null check and the caller's use concern the same object even if
  // SetCallback runs in between.
  Callback* callback = sg_callback.load(std::memory_order_acquire);
  if (callback == nullptr) {
    // The assertion is logged and execution goes on, so each caller still has to handle the null
    // returned below.
    qfatal(kStnCallbackTag).Assert("sg_callback != NULL");
  }
  return callback;
}

bool ForwardIsAuthed() {
  Callback* callback = Registered();
  return callback != nullptr && callback->IsAuthed();
}

void ForwardTrafficData(ssize_t send, ssize_t recv) {
  if (Callback* callback = Registered()) callback->TrafficData(send, recv);
}

std::vector<std::string> ForwardGetHostIPs(const std::string& host) {
  Callback* callback = Registered();
  // An empty list here looks the same to the caller as a callback that knows no address for the
  // host.
  if (callback == nullptr) return {};
  return callback->GetHostIPs(host);
}

void ForwardOnPush(uint64_t channel_id, uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                   const AutoBuffer& extend) {
  if (Callback* callback = Registered()) callback->OnPush(channel_id, cmdid, taskid, body, extend);
}

bool ForwardReq2Buf(uint32_t taskid, void* user_context, AutoBuffer& outbuffer, AutoBuffer& extend,
                    int& error_code, int channel_select) {
  Callback* callback = Registered();
  // The buffers and error_code stay as the caller set them, so a caller that reads error_code
  // after this false finds its own earlier value.
  if (callback == nullptr) return false;
  return callback->Req2Buf(taskid, user_context, outbuffer, extend, error_code, channel_select);
}

int ForwardBuf2Resp(uint32_t taskid, void* user_context, const AutoBuffer& inbuffer,
                    const AutoBuffer& extend, int& error_code, int channel_select) {
  Callback* callback = Registered();
  // The answer counts as handled without error although nobody decoded it; error_code is not
  // written.
  if (callback == nullptr) return kTaskFailHandleNoError;
  return callback->Buf2Resp(taskid, user_context, inbuffer, extend, error_code, channel_select);
}

int ForwardOnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) {
  Callback* callback = Registered();
  if (callback == nullptr) return 0;
  return callback->OnTaskEnd(taskid, user_context, error_type, error_code);
}

void ForwardReportNetConnectInfo(int all_connstatus, int longlink_connstatus) {
  if (Callback* callback = Registered()) {
    callback->ReportNetConnectInfo(all_connstatus, longlink_connstatus);
  }
}

// The empty functions give their entries a valid target, so callers need no null check. They also
// write no assertion, since a missing callback makes no difference to them.
void IgnoreLongLinkNetworkError(ErrCmdType, int, const std::string&, uint16_t) {}

void IgnoreShortLinkNetworkError(ErrCmdType, int, const std::string&, const std::string&,
                                 uint16_t) {}

int ForwardGetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                          int32_t& cmdid) {
  Callback* callback = Registered();
  // Without a callback there is nothing to identify with: leave the link unverified.
  if (callback == nullptr) return kIdentifyCheckLater;
  return callback->GetLongLinkIdentifyCheckBuffer(identify_buffer, buffer_hash, cmdid);
}

bool ForwardOnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                       const AutoBuffer& identify_buffer_hash) {
  Callback* callback = Registered();
  return callback != nullptr &&
         callback->OnLongLinkIdentifyResponse(response_buffer, identify_buffer_hash);
}

void ForwardRequestSync() {
  if (Callback* callback = Registered()) callback->RequestSync();
}

// The callback a pass began on ends it, even when another was registered
// meanwhile: what it kept for the pass's end would be left undone.
thread_local Callback* tl_pass_callback = nullptr;
// Counts nested passes on this thread. Begin, Begin, End, End takes it through 1, 2, 1, 0: the
// callback is chosen at the first Begin, hears all four calls, and is forgotten at the last End.
thread_local int tl_pass_depth = 0;

void ForwardOnAnswerPassBegin() {
  // Reads the pointer directly instead of through Registered(), so a pass without a callback stays
  // silent in the log. A nested begin keeps the outer choice.
  if (tl_pass_depth++ == 0) tl_pass_callback = sg_callback.load(std::memory_order_acquire);
  if (tl_pass_callback != nullptr) tl_pass_callback->OnAnswerPassBegin();
}

void ForwardOnAnswerPassEnd() {
  // An end without a begin is dropped. Counting it would leave the depth at -1, and the next begin
  // would then not pick a callback.
  if (tl_pass_depth == 0) return;
  // Copied first because the outermost end clears the slot before the call. A pass begun from
  // inside OnAnswerPassEnd then starts at depth 0 and chooses its callback anew.
  Callback* callback = tl_pass_callback;
  if (--tl_pass_depth == 0) tl_pass_callback = nullptr;
  if (callback != nullptr) callback->OnAnswerPassEnd();
}

void IgnoreRequestNetCheckHosts(std::vector<std::string>&) {}
void IgnoreReportTaskProfile(const TaskProfile&) {}
void IgnoreReportTaskLimited(int, const Task&, unsigned int&) {}
void IgnoreReportDnsProfile(const DnsProfile&) {}

}  // namespace

// Null unregisters. Calls already running on other threads are not waited for, and a pass already
// begun still ends on the old object, which must therefore outlive it.
void SetCallback(Callback* callback) { sg_callback.store(callback, std::memory_order_release); }

// These pointers are set from function addresses at constant initialisation, so static
// initialisers in other files can already call through them. They are plain, not atomic: replacing
// one while another thread calls through it would be a data race.
bool (*IsAuthed)() = &ForwardIsAuthed;
void (*TrafficData)(ssize_t, ssize_t) = &ForwardTrafficData;
std::vector<std::string> (*GetHostIPs)(const std::string&) = &ForwardGetHostIPs;
void (*OnPush)(uint64_t, uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&) = &ForwardOnPush;
bool (*Req2Buf)(uint32_t, void*, AutoBuffer&, AutoBuffer&, int&, int) = &ForwardReq2Buf;
int (*Buf2Resp)(uint32_t, void*, const AutoBuffer&, const AutoBuffer&, int&,
                int) = &ForwardBuf2Resp;
int (*OnTaskEnd)(uint32_t, void*, int, int) = &ForwardOnTaskEnd;
void (*ReportNetConnectInfo)(int, int) = &ForwardReportNetConnectInfo;
void (*OnLongLinkNetworkError)(ErrCmdType, int, const std::string&,
                               uint16_t) = &IgnoreLongLinkNetworkError;
void (*OnShortLinkNetworkError)(ErrCmdType, int, const std::string&, const std::string&,
                                uint16_t) = &IgnoreShortLinkNetworkError;
int (*GetLongLinkIdentifyCheckBuffer)(AutoBuffer&, AutoBuffer&,
                                      int32_t&) = &ForwardGetLongLinkIdentifyCheckBuffer;
bool (*OnLongLinkIdentifyResponse)(const AutoBuffer&,
                                   const AutoBuffer&) = &ForwardOnLongLinkIdentifyResponse;
void (*RequestSync)() = &ForwardRequestSync;
void (*OnAnswerPassBegin)() = &ForwardOnAnswerPassBegin;
void (*OnAnswerPassEnd)() = &ForwardOnAnswerPassEnd;
void (*RequestNetCheckHosts)(std::vector<std::string>&) = &IgnoreRequestNetCheckHosts;
void (*ReportTaskProfile)(const TaskProfile&) = &IgnoreReportTaskProfile;
void (*ReportTaskLimited)(int, const Task&, unsigned int&) = &IgnoreReportTaskLimited;
void (*ReportDnsProfile)(const DnsProfile&) = &IgnoreReportDnsProfile;

// Compares addresses, so any replacement of the entry makes this false, even one that does
// nothing.
bool TaskProfileReportIgnored() { return ReportTaskProfile == &IgnoreReportTaskProfile; }

}  // namespace core::stn
