/*
 * Keeps a fill level that accepted requests raise by their length and that elapsed time lowers. No
 * timer runs: Check and Active first bring the level up to date through __FlashCurVol, then judge
 * or change it. The speed depends on whether the app is active. The state is unlocked, so calls
 * must not overlap.
 */
#include "core/stn/src/flow_limit.h"

#include <cinttypes>
#include <utility>

#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/stn.h"

namespace core::stn {

namespace {
constexpr char kFlowLimitTag[] = "core::stn";
}  // namespace

FlowLimit::FlowLimit(bool is_active, Clock clock)
    : clock_(std::move(clock)), funnel_speed_(is_active ? kActiveSpeed : kInactiveSpeed) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  time_lastflow_computer_ = clock_();
}

FlowLimit::~FlowLimit() = default;

bool FlowLimit::Check(const Task& task, const void* /*buffer*/, int length) {
  // Exempt tasks neither fill the bucket nor trigger the drain.
  if (!task.limit_flow) return true;

  __FlashCurVol();

  // 64-bit, so a huge length cannot wrap the sum below the limit.
  int64_t sum = static_cast<int64_t>(cur_funnel_vol_) + length;
  // A refusal leaves the level as it was, so the same request can pass later. 5 MB against a level
  // of 4 MB needs 1 MB to drain, which takes 451 whole seconds at the active speed.
  if (sum > kMaxVol) {
    qerror(kFlowLimitTag)
        .TSF(
            "Task Info: ptr=%_, cmdid=%_, need_authed=%_, cgi:%_, channel_select=%_, "
            "limit_flow=%_, "
            "cur_funnel_vol_(%_)+_len(%_)=%_,MAX_VOL:%_ ",
            static_cast<const void*>(&task), task.cmdid, task.need_authed, task.cgi,
            task.channel_select, task.limit_flow, cur_funnel_vol_, length, sum, kMaxVol);
    return false;
  }
  cur_funnel_vol_ = static_cast<int32_t>(sum);
  return true;
}

void FlowLimit::Active(bool is_active) {
  // Must come before the speed changes, so that the time already passed drains at the old speed.
  __FlashCurVol();
  if (!is_active) {
    qdebug(kFlowLimitTag)
        .TSF("iCurFunnelVol=%0, INACTIVE_MIN_VOL=%1", cur_funnel_vol_, kInactiveMinVol);
    // Leaves at least 2 MB free when the slower drain begins.
    if (cur_funnel_vol_ > kInactiveMinVol) cur_funnel_vol_ = kInactiveMinVol;
    funnel_speed_ = kInactiveSpeed;
  } else {
    funnel_speed_ = kActiveSpeed;
  }
  qdebug(kFlowLimitTag).TSF("Active:%0, iFunnelSpeed=%1", is_active, funnel_speed_);
}

void FlowLimit::__FlashCurVol() {
  uint64_t now = clock_();
  QASSERT2(now >= time_lastflow_computer_, "%" PRIu64 ", %" PRIu64, now, time_lastflow_computer_);
  // With a clock behind the mark, the unsigned difference would wrap to a huge time and empty the
  // bucket.
  if (now < time_lastflow_computer_) return;

  uint64_t elapsed = now - time_lastflow_computer_;
  // The mark stays put, so short gaps add up; moving it here would keep frequent callers from ever
  // draining.
  if (elapsed < 1000) return;

  // Only whole seconds drain; the rest of the second is dropped.
  int64_t seconds = static_cast<int64_t>(elapsed / 1000);
  qdebug(kFlowLimitTag)
      .TSF("iCurFunnelVol=%0, iFunnelSpeed=%1, interval=%2", cur_funnel_vol_, funnel_speed_,
           seconds);
  int64_t vol = static_cast<int64_t>(cur_funnel_vol_) - seconds * funnel_speed_;
  cur_funnel_vol_ = vol > 0 ? static_cast<int32_t>(vol) : 0;
  qdebug(kFlowLimitTag).TSF("iCurFunnelVol=%0", cur_funnel_vol_);
  time_lastflow_computer_ = now;
}

}  // namespace core::stn
