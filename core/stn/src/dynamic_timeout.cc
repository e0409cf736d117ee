/*
 * Sorts each finished exchange into a result kind by size, cost and network, then moves a
 * three-state status with it. Two memories drive the moves: a run of good results leads from
 * normal to excellent, and a ring of ten usable-or-failed bits leads from normal to bad and back.
 * A window of five minutes bounds the ring. The members are plain and unlocked, so calls must not
 * overlap.
 */
#include "core/stn/src/dynamic_timeout.h"

#include <utility>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace core::stn {

namespace {

constexpr char kTag[] = "core::stn";

constexpr uint32_t kFailedSize = 0xFFFFFFFF;
constexpr uint64_t kWindowSpanMs = 5 * 60 * 1000;
constexpr uint64_t kExcellentSpanMs = 5 * 60 * 1000;
constexpr uint32_t kExcellentGoodCount = 10;
constexpr size_t kBadMaxUsable = 6;     // at most this many usable in the window: bad
constexpr size_t kNormalMinUsable = 7;  // at least this many: back to normal

struct SizeClass {
  uint32_t max_size;  // inclusive
  uint64_t mobile_limit_ms;
  uint64_t other_limit_ms;
};

// Must stay in ascending size and in the order of the kTaskFast values, because the first fitting
// row's index gives the kind. 5000 bytes in 100 ms off mobile skips 3071, fits 10240, meets the
// 2000 ms limit and yields 1 + 1 = kTaskFastMedium.
constexpr SizeClass kSizeClasses[] = {
    {3071, 1000, 500},
    {10240, 3000, 2000},
    {30720, 5000, 4000},
    {kFailedSize - 1, 7000, 6000},
};

}  // namespace

DynamicTimeout::DynamicTimeout(Clock clock, NetTypeFunction net_type)
    : clock_(std::move(clock)), net_type_(std::move(net_type)) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  if (!net_type_) net_type_ = [] { return getNetInfo(); };
  failed_window_.set();
}

DynamicTimeout::~DynamicTimeout() = default;

bool DynamicTimeout::IsMobile() const { return net_type_() == kMobile; }

void DynamicTimeout::RecordTaskResult(const std::string& cgi, uint32_t total_size,
                                      uint64_t cost_time) {
  int task_status = kTaskFailed;
  if (total_size != kFailedSize && cost_time != 0) {
    for (size_t i = 0; i < sizeof(kSizeClasses) / sizeof(kSizeClasses[0]); ++i) {
      const SizeClass& c = kSizeClasses[i];
      if (total_size > c.max_size) continue;
      uint64_t limit = IsMobile() ? c.mobile_limit_ms : c.other_limit_ms;
      task_status = cost_time <= limit ? kTaskFastSmall + static_cast<int>(i) : kTaskSlow;
      break;
    }
  }
  __StatusSwitch(cgi, task_status);
}

void DynamicTimeout::__StatusSwitch(const std::string& cgi, int task_status) {
  uint64_t now = clock_();

  // A start of 0 means no window is open; the status changes below set it so that the next result
  // opens a new one.
  if (window_start_ == 0 || now - window_start_ > kWindowSpanMs) {
    window_start_ = now;
    // All ones, so the increment below wraps to slot 0 for the first result.
    window_index_ = ~uint64_t(0);
    // A bad network has to earn its way back from an empty window.
    if (dyntime_status_ == kDynTimeBad) {
      failed_window_.reset();
    } else {
      failed_window_.set();
    }
  }

  window_index_ = window_index_ + 1;
  if (window_index_ >= failed_window_.size()) window_index_ = 0;

  switch (task_status) {
    case kTaskFailed:
      good_count_ = 0;
      good_time_ = 0;
      failed_window_.reset(window_index_);
      break;
    case kTaskSlow:
      // While excellent, a slow result leaves the run alone; only a failure clears it.
      if (dyntime_status_ == kDynTimeNormal) {
        good_count_ = 0;
        good_time_ = 0;
      }
      failed_window_.set(window_index_);
      break;
    case kTaskFastSmall:
      // good_time_ is left untouched, so small results add to the count but cannot supply the
      // recent larger one that excellent asks for.
      if (dyntime_status_ == kDynTimeNormal) ++good_count_;
      failed_window_.set(window_index_);
      break;
    default:
      if (dyntime_status_ == kDynTimeNormal) {
        good_time_ = now;
        ++good_count_;
      }
      failed_window_.set(window_index_);
      break;
  }

  switch (dyntime_status_) {
    case kDynTimeNormal:
      if (good_count_ >= kExcellentGoodCount && now - good_time_ <= kExcellentSpanMs) {
        dyntime_status_ = kDynTimeExcellent;
      } else if (failed_window_.count() <= kBadMaxUsable) {
        // Four failures in a full window leave 10 - 4 = 6 usable bits, which is enough to get
        // here.
        dyntime_status_ = kDynTimeBad;
        window_start_ = 0;
      }
      break;
    case kDynTimeExcellent:
      // Both are zero only after the failure branch above has cleared them, so this is how a
      // failure ends excellent.
      if (good_count_ == 0 && good_time_ == 0) dyntime_status_ = kDynTimeNormal;
      break;
    case kDynTimeBad:
      // The window was emptied on entering bad, so seven usable results are needed in it; a window
      // that expires first starts empty again.
      if (failed_window_.count() >= kNormalMinUsable) {
        dyntime_status_ = kDynTimeNormal;
        window_start_ = 0;
      }
      break;
    default:
      break;
  }

  qdebug(kTag).TSF(
      "task_status:%_, good_count:%_, good_time:%_, dyntime_status:%_, "
      "dyntime_failed_normal_count_NORMAL:%_, cgi:%_",
      task_status, good_count_, good_time_, dyntime_status_, failed_window_.count(), cgi);
}

// Restores the state of a newly built object; the injected clock and network function stay.
void DynamicTimeout::ResetStatus() {
  dyntime_status_ = kDynTimeNormal;
  good_count_ = 0;
  good_time_ = 0;
  failed_window_.set();
  window_start_ = 0;
  window_index_ = ~uint64_t(0);
}

}  // namespace core::stn
