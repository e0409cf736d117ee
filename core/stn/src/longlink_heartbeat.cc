// The heartbeat and identify steps of the long link's read/write loop. All of
// it runs on the connection thread; the two alarms only wake the loop.
#include "core/stn/src/longlink_heartbeat.h"

#include "core/comm/alarm.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/smart_heartbeat.h"

namespace core::stn {
namespace {
constexpr const char* kLonglinkHeartbeatTag = "core::stn";
}  // namespace

// Does nothing while the interval alarm is still pending. Otherwise it measures how long the last
// interval really took, sends one identify or noop packet through __NoopReq and arms the alarm for
// the next round. The two flags belong to the caller's loop: nooping says an answer is awaited and
// is cleared by __NoopResp, first_noop_sent says the alarm has been started at least once.
void LongLink::__HeartbeatStep(Alarm& interval_alarm, Alarm& timeout_alarm, bool& nooping,
                               bool& first_noop_sent, ConnectProfile& profile) {
  if (interval_alarm.IsWaiting()) return;

  if (first_noop_sent && interval_alarm.Status() != Alarm::kOnAlarm) {
    QASSERT_TEXT("noop interval alarm not running");
  }
  // Both timings must be read before the alarm is restarted below, which replaces them. An alarm
  // that has not fired, as on the first pass, counts as 0 ms elapsed and so is never late.
  uint64_t planned = static_cast<uint64_t>(interval_alarm.After());
  uint64_t actual = interval_alarm.Status() == Alarm::kOnAlarm
                        ? static_cast<uint64_t>(interval_alarm.ElapseTime())
                        : 0;
  // With the default interval, planned is 270000; if the alarm only fired after 900000 ms or more,
  // the answer gets 2000 ms instead of 5000.
  bool late = actual >= kLateNoopInterval;

  uint64_t next = 0;
  {
    QLogger group(kLevelInfo, kLonglinkHeartbeatTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
    if (__NoopReq(group, timeout_alarm, late)) {
      nooping = true;
      __NotifyHeartbeatStart(profile, planned, actual);
    }
    next = __GetNextHeartbeatInterval();
    group.TSF(" last:(%_,%_), next:%_", planned, actual, next);
  }

  interval_alarm.Cancel();
  // Rearmed even when nothing could be queued, so a failed send is tried again after one interval
  // and not on the next pass of the loop.
  interval_alarm.Start(static_cast<int>(next));
  first_noop_sent = true;
}

// Prefers an identify packet and falls back to a plain noop once the connection is identified or
// the check is put off. The result tells whether a packet was queued; only then is the timeout
// alarm armed.
bool LongLink::__NoopReq(QLogger& group, Alarm& timeout_alarm, bool late) {
  AutoBuffer buffer(128);
  uint32_t cmdid = 0;
  bool queued = false;
  // Taken before GetIdentifyBuffer, which can itself set the checked flag. Comparing the two
  // values below limits OnIdentified to the call where the flag flips, not every later noop.
  bool was_checked = identifychecker_.IsChecked();

  if (identifychecker_.GetIdentifyBuffer(buffer, cmdid)) {
    Task task(kIdentifyTaskId);
    task.cmdid = cmdid;
    AutoBuffer extension(128);
    queued = Send(buffer, extension, task);
    // __NoopResp recognises the answer by this id.
    identifychecker_.SetSentId(kIdentifyTaskId);
    group.TSF("start noop synccheck taskid:%0, cmdid:%1, ", kIdentifyTaskId, cmdid);
  } else {
    // A protocol that never identifies makes the connection count as
    // identified here, with no answer to wait for.
    if (!was_checked && identifychecker_.IsChecked() && OnIdentified) OnIdentified();
    queued = __SendNoopWhenNoData();
    group.TSF("start noop taskid:%0, cmdid:%1, ", kNoopTaskId, longlink_noop_cmd());
  }

  if (queued) {
    // Identify and noop share this alarm, so a new packet restarts the wait of an earlier one.
    timeout_alarm.Cancel();
    timeout_alarm.Start(late ? kNoopTimeoutAfterLate : kNoopTimeout);
    return true;
  }
  qerror(kLonglinkHeartbeatTag) << "send noop fail";
  return false;
}

// Returns true when the packet answered an identify or a noop, which tells the caller it was
// consumed here. A rejected identify answer is consumed too and ends the wait, but skips the
// handover and OnIdentified; the checker stays unchecked, so the next heartbeat asks again.
bool LongLink::__NoopResp(uint32_t cmdid, uint32_t taskid, AutoBuffer& body, AutoBuffer& extension,
                          Alarm& timeout_alarm, bool& nooping, ConnectProfile& profile) {
  bool consumed = identifychecker_.IsIdentifyResp(cmdid, taskid, body, extension);
  if (consumed) {
    qinfo(kLonglinkHeartbeatTag) << "end noop synccheck";
    if (identifychecker_.OnIdentifyResp(body)) {
      __HandOver();
      if (fun_network_report_) fun_network_report_(__LINE__, kEctOK, 0, profile.ip, profile.port);
      if (OnIdentified) OnIdentified();
    }
  }

  if (longlink_is_noop_resp(kNoopTaskId, cmdid, taskid, body, extension)) {
    longlink_noop_resp_read(body, extension);
    qinfo(kLonglinkHeartbeatTag) << "end noop";
    consumed = true;
  }

  // An answer that arrives while no heartbeat is pending is still consumed, but leaves the alarm
  // and the last record alone.
  if (consumed && nooping) {
    nooping = false;
    timeout_alarm.Cancel();
    __NotifyHeartbeatResult(true, false, profile);
  }
  return consumed;
}

bool LongLink::__SendNoopWhenNoData() {
  AutoBuffer body(128);
  AutoBuffer extension(128);
  longlink_noop_req_fill(body, extension);
  return SendWhenNoData(body, extension, longlink_noop_cmd(), kNoopTaskId);
}

// A fixed interval from the packer wins over an attached adaptive heartbeat, which wins over the
// 270000 ms default; the packer's 0 means none is fixed.
uint64_t LongLink::__GetNextHeartbeatInterval() {
  uint32_t fixed = longlink_fixed_noop_interval();
  if (fixed > 0) return fixed;
  if (smartheartbeat_ != nullptr) {
    bool use_learnt = false;
    return smartheartbeat_->GetNextHeartbeatInterval(use_learnt);
  }
  return kNoopInterval;
}

// The notifications feed an adaptive heartbeat, when one is attached.
void LongLink::__NotifyHeartbeatStatus(TLongLinkStatus status) {
  // With a fixed interval there is nothing to adapt, so this and the two functions below leave the
  // adaptive heartbeat out.
  if (longlink_fixed_noop_interval() > 0 || smartheartbeat_ == nullptr) return;
  if (status == kConnected) {
    smartheartbeat_->OnLongLinkEstablished();
  } else if (status == kDisconnected || status == kConnectFailed) {
    smartheartbeat_->OnLongLinkDisconnect();
  }
}

void LongLink::__NotifyHeartbeatStart(ConnectProfile& profile, uint64_t planned, uint64_t actual) {
  if (longlink_fixed_noop_interval() > 0 || smartheartbeat_ == nullptr) return;
  NoopRecord record;
  // Stored as failed with no cost until __NotifyHeartbeatResult fills it in, so a heartbeat that
  // never gets a result stays a failure.
  record.success = false;
  record.interval = planned;
  record.actual_interval = actual;
  record.cost = 0;
  record.start_tick = GetTickCountMs();
  profile.noop_records.push_back(record);
  smartheartbeat_->OnHeartbeatStart();
}

void LongLink::__NotifyHeartbeatResult(bool success, bool failed_by_timeout,
                                       ConnectProfile& profile) {
  if (longlink_fixed_noop_interval() > 0 || smartheartbeat_ == nullptr) return;
  // Completes the record pushed by the latest start: begun at tick 1000 and answered at 1180, it
  // gets a cost of 180. The check keeps back() off an empty list.
  if (!profile.noop_records.empty()) {
    NoopRecord& last = profile.noop_records.back();
    last.cost = GetTickCountMs() - last.start_tick;
    last.success = success;
  }
  smartheartbeat_->OnHeartResult(success, failed_by_timeout);
}

}  // namespace core::stn
