/*
 * Counts sightings of each request body, known by its checksum, and refuses a body seen too often.
 * Check first cleans the list when an hour has passed since the last clean-up, then looks the hash
 * up. A hit is counted and stamped before it is judged, while a miss is inserted and passes. The
 * list is bounded, giving up the oldest sighting for a new one. The state is unlocked, so calls
 * must not overlap.
 */
#include "core/stn/src/frequency_limit.h"

#include <utility>

#include "core/comm/adler32.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/stn.h"

namespace core::stn {

namespace {

constexpr char kFrequencyLimitTag[] = "core::stn";
constexpr uint64_t kRecordStaleMs = 10 * 60 * 1000;
// The clean-up drops records below this count.
constexpr int32_t kKeepMinCount = 75;
// The clean-up lowers higher counts to this, which leaves a body 105 - 99 = 6 more passes.
constexpr int32_t kKeptMaxCount = 99;

}  // namespace

FrequencyLimit::FrequencyLimit(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  itime_record_clear_ = clock_();
}

FrequencyLimit::~FrequencyLimit() = default;

bool FrequencyLimit::Check(const Task& task, const void* buffer, int length, unsigned int& span) {
  if (!task.limit_frequency) return true;

  uint64_t now = clock_();
  QASSERT(now >= itime_record_clear_);
  // Tests the order again because the unsigned difference would wrap if the clock were behind, and
  // force a clean-up.
  if (now >= itime_record_clear_ && now - itime_record_clear_ >= kClearIntervalMs) {
    qdebug(kFrequencyLimitTag)
        .TSF("__ClearRecord interval=%0, timeCur=%1, itimeRecordClear=%2",
             now - itime_record_clear_, now, itime_record_clear_);
    itime_record_clear_ = now;
    __ClearRecord();
  }

  // Seeded with 0, not the usual 1.
  uint64_t hash = Adler32(0, buffer, length > 0 ? static_cast<size_t>(length) : 0);

  // A hash has at most one record, since one is inserted only after this search fails.
  for (int i = static_cast<int>(iarr_record_.size()) - 1; i >= 0; --i) {
    if (iarr_record_[i].hash != hash) continue;
    // Must be read before __UpdateRecord overwrites the time of the last sighting.
    span = static_cast<unsigned int>(__GetLastUpdateTillNow(i));
    // Refused sightings are counted and stamped too, so a client that keeps retrying keeps its
    // record recent and stays refused until a clean-up lowers the count.
    __UpdateRecord(i);
    if (__CheckRecord(i)) return true;

    qerror(kFrequencyLimitTag)
        .TSF(
            "Anti-Avalanche had Catch Task, Task Info: ptr=%0, cmdid=%1, need_authed=%2, cgi:%3, "
            "channel_select=%4, limit_flow=%5",
            static_cast<const void*>(&task), task.cmdid, task.need_authed, task.cgi,
            task.channel_select, task.limit_flow);
    qerror(kFrequencyLimitTag)
        .TSF("apBuffer Len=%0, Hash=%1, Count=%2, timeLastUpdate=%3", length, iarr_record_[i].hash,
             iarr_record_[i].count, iarr_record_[i].time_last_update_);
    QASSERT_TEXT("false");
    return false;
  }

  qdebug(kFrequencyLimitTag)
      .TSF(
          "InsertRecord Task Info: ptr=%0, cmdid=%1, need_authed=%2, cgi:%3, channel_select=%4, "
          "limit_flow=%5",
          static_cast<const void*>(&task), task.cmdid, task.need_authed, task.cgi,
          task.channel_select, task.limit_flow);
  __InsertRecord(hash);
  return true;
}

void FrequencyLimit::__ClearRecord() {
  qdebug(kFrequencyLimitTag).TSF("iarrRecord size=%0", iarr_record_.size());
  uint64_t now = clock_();
  for (auto it = iarr_record_.begin(); it != iarr_record_.end();) {
    QASSERT(now >= it->time_last_update_);
    uint64_t interval = now >= it->time_last_update_ ? now - it->time_last_update_ : 0;
    // A record survives only if it is both recent and hot. With 80 sightings but an hour of
    // silence it goes, as it does with 74 sightings a minute ago.
    if (interval > kRecordStaleMs || it->count < kKeepMinCount) {
      it = iarr_record_.erase(it);
      continue;
    }
    int32_t old_count = it->count;
    if (it->count > kKeptMaxCount) it->count = kKeptMaxCount;
    qwarn(kFrequencyLimitTag)
        .TSF("timeCur:%_,  first->timeLastUpdate:%_, interval:%_, Hash:%_, oldcount:%_, Count:%_",
             now, it->time_last_update_, interval, it->hash, old_count, it->count);
    ++it;
  }
}

void FrequencyLimit::__InsertRecord(uint64_t hash) {
  // Inserting is the one way the list grows and it evicts at the limit, so this branch only guards
  // that invariant.
  if (iarr_record_.size() > kMaxRecordCount) {
    QASSERT_TEXT("false");
    return;
  }
  if (iarr_record_.size() == kMaxRecordCount) {
    auto oldest = iarr_record_.begin();
    for (auto it = iarr_record_.begin(); it != iarr_record_.end(); ++it) {
      // The strict comparison keeps the earlier entry when two times are equal.
      if (it->time_last_update_ < oldest->time_last_update_) oldest = it;
    }
    iarr_record_.erase(oldest);
  }
  // Starts at 1 because the insert is itself the first sighting; the 105th then reaches 105 and
  // still passes.
  iarr_record_.push_back(STAvalancheRecord{hash, 1, clock_()});
}

bool FrequencyLimit::IndexValid(int index) const {
  bool valid = 0 <= index && static_cast<unsigned int>(index) < iarr_record_.size();
  if (!valid) QASSERT_TEXT("0 <= _index && (unsigned int)_index < iarr_record_.size()");
  return valid;
}

int FrequencyLimit::__GetLastUpdateTillNow(int index) {
  if (!IndexValid(index)) return 0;
  return static_cast<int>(clock_() - iarr_record_[index].time_last_update_);
}

void FrequencyLimit::__UpdateRecord(int index) {
  if (!IndexValid(index)) return;
  iarr_record_[index].count += 1;
  iarr_record_[index].time_last_update_ = clock_();
}

bool FrequencyLimit::__CheckRecord(int index) const {
  // An invalid index counts as within the limit, so it never causes a refusal.
  if (!IndexValid(index)) return true;
  return iarr_record_[index].count <= kMaxRepeatCount;
}

}  // namespace core::stn
