/*
 * Learns, for each network, how long the gap between heartbeats can be before the long link
 * breaks. OnLongLinkEstablished loads the network's entry, GetNextHeartbeatInterval hands out an
 * interval and remembers it in last_heart_, and OnHeartResult judges the outcome to raise, settle
 * or lower the learnt value. The entry is kept in an INI file with one section per network key.
 * The public methods take mutex_ before touching this shared state; the private helpers take no
 * lock and rely on their caller holding it.
 */
#include "core/stn/src/smart_heartbeat.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"
#include "core/stn/src/network_key.h"

namespace core::stn {

namespace {

constexpr char kSmartHeartbeatTag[] = "core::stn";

constexpr uint32_t kStableMaxHeart = 570000;  // settled value after reaching the maximum
constexpr uint32_t kRaiseStep = 60000;
constexpr uint32_t kFallBackStep = 80000;
constexpr uint32_t kProbeStep = 20000;
// Counted in successHeartCount, which starts again with each connection. kSuccessesPerRaise is
// counted in currSuccCount, which starts again whenever the interval changes.
constexpr uint32_t kSuccessesBeforeLearning = 3;
constexpr uint32_t kSuccessesPerRaise = 3;
constexpr uint32_t kFailuresPerFallBack = 3;
constexpr int64_t kProbeAfterSeconds = 86400;
constexpr int kProbeWeekDay = 2;  // Tuesday

constexpr char kKeyModifyTime[] = "modifyTime";
constexpr char kKeyCurHeart[] = "curHeart";
constexpr char kKeyFailHeartCount[] = "failHeartCount";
constexpr char kKeyStable[] = "stable";
constexpr char kKeyNetType[] = "netType";

// Wall-clock time, because the value is stored in the file and compared again after a restart,
// where a monotonic clock would mean nothing.
int64_t SmartHeartbeatWallSeconds() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec;
}

int LocalWeekDay(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  // -1 equals no day of the week, so a failed conversion simply means no probing.
  if (!localtime_r(&t, &local)) return -1;
  return local.tm_wday;
}

SmartHeartbeat::Environment HeartbeatEnvironmentWithDefaults(SmartHeartbeat::Environment env) {
  if (!env.network_key) env.network_key = [](std::string& key) { return GetNetworkKey(key); };
  if (!env.is_active) {
    env.is_active = [] {
      std::shared_ptr<ActiveLogic> logic = ActiveLogic::Singleton::Instance_Weak().lock();
      // Without an ActiveLogic the app counts as active, which keeps heartbeats at
      // MinHeartInterval.
      return !logic || logic->IsActive();
    };
  }
  if (!env.now_seconds) env.now_seconds = SmartHeartbeatWallSeconds;
  if (!env.week_day) env.week_day = LocalWeekDay;
  return env;
}

}  // namespace

SmartHeartbeat::SmartHeartbeat(const std::string& folder, uint32_t activation,
                               Environment environment)
    : activation_(activation),
      env_(HeartbeatEnvironmentWithDefaults(std::move(environment))),
      ini_(folder + "/" + kFileName) {}

SmartHeartbeat::~SmartHeartbeat() {
  QSCOPE_TRACE(kLevelInfo, kSmartHeartbeatTag, "~SmartHeartbeat");
}

void SmartHeartbeat::OnHeartbeatStart() {
  if (!Enabled()) return;
  ScopedLock lock(mutex_);
  // Stays set until a result arrives or the link drops, so that OnLongLinkDisconnect can tell
  // whether a heartbeat was left unanswered.
  waiting_ = true;
}

void SmartHeartbeat::OnLongLinkEstablished() {
  if (!Enabled()) return;
  QSCOPE_TRACE(kLevelDebug, kSmartHeartbeatTag, "OnLongLinkEstablished");
  ScopedLock lock(mutex_);
  __LoadINI();
  // A new connection has to prove itself with three successes before the learnt interval is used.
  successHeartCount = 0;
}

void SmartHeartbeat::OnLongLinkDisconnect() {
  if (!Enabled()) return;
  QSCOPE_TRACE(kLevelInfo, kSmartHeartbeatTag, "OnLongLinkDisconnect");
  bool waiting;
  {
    // Held only for the read, because OnHeartResult takes mutex_ itself.
    ScopedLock lock(mutex_);
    waiting = waiting_;
  }
  // The outstanding heartbeat will never be answered: it counts as failed.
  if (waiting) OnHeartResult(false, false);

  ScopedLock lock(mutex_);
  waiting_ = false;
  // A settled network starts over from the minimum. While still learning, currSuccCount is kept,
  // so two successes before a disconnect still count towards the next raise.
  if (current_net_heart_info_.is_stable_) {
    currSuccCount = 0;
    successHeartCount = 0;
    last_heart_ = MinHeartInterval;
  } else {
    qinfo(kSmartHeartbeatTag)
        .TSF("%0 not stable last heart:%1", current_net_heart_info_.net_detail_,
             current_net_heart_info_.cur_heart_);
  }
}

uint32_t SmartHeartbeat::GetNextHeartbeatInterval(bool& use_learnt) {
  use_learnt = false;
  if (!Enabled()) return MinHeartInterval;
  ScopedLock lock(mutex_);

  uint32_t interval = MinHeartInterval;
  // The learnt interval is used only while the app is inactive, after three successes on this
  // connection and on a known network.
  if (!env_.is_active() && successHeartCount >= kSuccessesBeforeLearning &&
      !current_net_heart_info_.net_detail_.empty()) {
    use_learnt = true;
    interval = current_net_heart_info_.cur_heart_;
    if (interval < MinHeartInterval || interval > MaxHeartInterval) {
      QASSERT_TEXT2("false", "shouldn't be here,  smaller than min heart:%d",
                    static_cast<int>(interval));
      current_net_heart_info_.cur_heart_ = MinHeartInterval;
      currSuccCount = 0;
      current_net_heart_info_.is_stable_ = false;
      __SaveINI();
      interval = MinHeartInterval;
    }
  }
  // OnHeartResult compares this with cur_heart_ to see whether the heartbeat really tested the
  // learnt interval.
  last_heart_ = interval;
  return interval;
}

void SmartHeartbeat::OnHeartResult(bool success, bool timed_out) {
  if (!Enabled()) return;
  qdebug(kSmartHeartbeatTag).TSF("heart result:%0, %1", success, timed_out);
  ScopedLock lock(mutex_);
  NetHeartInfo& info = current_net_heart_info_;
  if (info.net_detail_.empty()) {
    QASSERT_TEXT2("!current_net_heart_info_.net_detail_.empty()", "%s",
                  "something wrong,net_detail_ shoudn't be NULL");
    return;
  }
  waiting_ = false;

  if (success && info.is_stable_) {
    // Settled: now and then probe a little higher.
    ++successHeartCount;
    int64_t now = env_.now_seconds();
    // Probing needs three successes on this connection, a value below 570000, a full day since the
    // last save and the right week day.
    if (successHeartCount < kSuccessesBeforeLearning || info.cur_heart_ >= kStableMaxHeart ||
        now - info.last_modify_time_ < kProbeAfterSeconds || env_.week_day(now) != kProbeWeekDay) {
      return;
    }
    qinfo(kSmartHeartbeatTag).TSF("__TryProbeBiggerHeart. curHeart=%0  ", info.cur_heart_);
    // For example, a settled 400000 becomes 420000 and counts as unsettled, so the normal raising
    // and falling back apply to it again.
    info.cur_heart_ += kProbeStep;
    currSuccCount = 0;
    info.is_stable_ = false;
    info.fail_heart_count_ = 0;
    __SaveINI();
    return;
  }

  if (success) ++successHeartCount;
  // A heartbeat sent at another interval, such as the minimum while the app was active, says
  // nothing about the learnt one.
  if (last_heart_ != info.cur_heart_) {
    qinfo(kSmartHeartbeatTag) << "dynamic heart stop by some reason";
    return;
  }
  if (successHeartCount < kSuccessesBeforeLearning) return;

  if (success) {
    ++currSuccCount;
    // One success at the maximum is enough to settle, on a value of 570000.
    if (last_heart_ >= MaxHeartInterval) {
      info.cur_heart_ = kStableMaxHeart;
      currSuccCount = 0;
      info.is_stable_ = true;
      qinfo(kSmartHeartbeatTag)
          .TSF("%0 find the smart heart interval = %1", info.net_detail_, info.cur_heart_);
    } else if (currSuccCount < kSuccessesPerRaise) {
      qdebug(kSmartHeartbeatTag).TSF("current succ count<3, curr:%0", currSuccCount);
    } else {
      uint32_t old = info.cur_heart_;
      // Capping before adding keeps the sum within MaxHeartInterval: from 30000 below the maximum,
      // min picks the maximum less 60000 and the result is exactly the maximum.
      info.cur_heart_ = std::min(last_heart_, MaxHeartInterval - kRaiseStep) + kRaiseStep;
      currSuccCount = 0;
      qinfo(kSmartHeartbeatTag).TSF("Increace curHeart from %0 to %1", old, info.cur_heart_);
    }
    info.fail_heart_count_ = 0;
  } else {
    // There is nothing lower to fall back to, so a failure at the minimum is not counted.
    if (last_heart_ == MinHeartInterval) return;
    // The count is saved with the entry, so failures add up across reconnects and restarts until a
    // success during learning clears it.
    ++info.fail_heart_count_;
    if (info.fail_heart_count_ >= kFailuresPerFallBack) {
      if (info.is_stable_) {
        // A settled value that fails three times no longer suits the network, so learning restarts
        // from the minimum.
        info.cur_heart_ = MinHeartInterval;
        currSuccCount = 0;
        info.is_stable_ = false;
        info.fail_heart_count_ = 0;
        qinfo(kSmartHeartbeatTag)
            << "in stable sate,can't use old value to Keep TCP alive, restart "
               "__AdaptiveComputing";
      } else {
        // The step down is larger than a raise, so the result lies below the last interval that
        // worked: 300000 raised to 360000 and failing three times settles at 280000. The
        // subtraction is unsigned and relies on last_heart_ being at least 80000.
        info.cur_heart_ = last_heart_ - kFallBackStep < MinHeartInterval
                              ? MinHeartInterval
                              : last_heart_ - kFallBackStep;
        currSuccCount = 0;
        info.fail_heart_count_ = 0;
        info.is_stable_ = true;
        qinfo(kSmartHeartbeatTag)
            .TSF("finsh AdaptiveComputing choose the proper value %0", info.cur_heart_);
      }
    }
  }
  __DumpHeartInfo();
  __SaveINI();
}

SmartHeartbeat::NetHeartInfo SmartHeartbeat::CurrentNetHeartInfo() {
  ScopedLock lock(mutex_);
  return current_net_heart_info_;
}

void SmartHeartbeat::ResetNetHeartInfo() {
  current_net_heart_info_ = NetHeartInfo();
  currSuccCount = 0;
}

void SmartHeartbeat::__LoadINI() {
  QSCOPE_TRACE(kLevelInfo, kSmartHeartbeatTag, "__LoadINI");
  std::string key;
  int32_t type = env_.network_key(key);
  if (key.empty()) {
    // An empty net_detail_ makes GetNextHeartbeatInterval return the minimum and OnHeartResult
    // ignore results.
    ResetNetHeartInfo();
    qerror(kSmartHeartbeatTag) << "net_info NULL";
    return;
  }
  NetHeartInfo& info = current_net_heart_info_;
  // Reconnecting on the same network keeps the state in memory, including currSuccCount.
  if (key == info.net_detail_) return;

  ResetNetHeartInfo();
  info.net_detail_ = key;
  info.net_type_ = type;

  if (ini_.Select(key)) {
    info.last_modify_time_ = ini_.Get(kKeyModifyTime, info.last_modify_time_);
    info.cur_heart_ = ini_.Get(kKeyCurHeart, info.cur_heart_);
    info.fail_heart_count_ = ini_.Get(kKeyFailHeartCount, info.fail_heart_count_);
    info.is_stable_ = ini_.Get(kKeyStable, info.is_stable_);
    info.net_type_ = ini_.Get(kKeyNetType, info.net_type_);
    // A mismatch is only reported; the stored type stays in the entry.
    if (type != info.net_type_) {
      QASSERT_TEXT2("net_type == current_net_heart_info_.net_type_", "cur:%d, INI:%d", type,
                    info.net_type_);
    }
    if (info.cur_heart_ < MinHeartInterval) {
      qerror(kSmartHeartbeatTag)
          .TSF("current_net_heart_info_.cur_heart_:%_ < MinHeartInterval:%_", info.cur_heart_,
               MinHeartInterval);
      info.cur_heart_ = MinHeartInterval;
    }
    if (info.cur_heart_ > MaxHeartInterval) {
      qerror(kSmartHeartbeatTag)
          .TSF("current_net_heart_info_.cur_heart_:%_ > MaxHeartInterval:%_", info.cur_heart_,
               MaxHeartInterval);
      info.cur_heart_ = kStableMaxHeart;
    }
    int64_t now = env_.now_seconds();
    if (now < info.last_modify_time_) {
      qerror(kSmartHeartbeatTag)
          .TSF("current_net_heart_info_.last_modify_time_:%_ > cur_time:%_", info.last_modify_time_,
               now);
      // A time in the future would hold back probing until the clock caught up, and __LimitINISize
      // would delete the section as dirty.
      info.last_modify_time_ = now;
    }
    return;
  }

  // Trimming comes before Create so that the new section cannot be picked for deletion.
  __LimitINISize();
  bool ret = ini_.Create(key);
  if (!ret) QASSERT_TEXT("ret");
  __SaveINI();
}

void SmartHeartbeat::__SaveINI() {
  QSCOPE_TRACE(kLevelDebug, kSmartHeartbeatTag, "__SaveINI");
  const NetHeartInfo& info = current_net_heart_info_;
  // info refers to this same object, so the Set below writes the new time. Each save therefore
  // also restarts the one-day wait before a probe.
  current_net_heart_info_.last_modify_time_ = env_.now_seconds();
  ini_.Set(kKeyModifyTime, info.last_modify_time_);
  ini_.Set(kKeyCurHeart, info.cur_heart_);
  ini_.Set(kKeyFailHeartCount, info.fail_heart_count_);
  ini_.Set(kKeyStable, info.is_stable_);
  ini_.Set(kKeyNetType, info.net_type_);
  ini_.Save();
}

void SmartHeartbeat::__LimitINISize() {
  QSCOPE_TRACE(kLevelInfo, kSmartHeartbeatTag, "__LimitINISize");
  ini_.ClearCurrentSection();
  const INI::Sections& sections = ini_.AllSections();
  if (sections.size() <= kMaxIniSections) return;

  qwarn(kSmartHeartbeatTag)
      .TSF("sections.size=%0 > MAX_INI_SECTIONS=%1", sections.size(), kMaxIniSections);
  int64_t now = env_.now_seconds();
  // Names are collected first and deleted after the loop, since deleting a section would disturb
  // the map being walked.
  std::vector<std::string> dirty;
  std::string oldest;
  int64_t oldest_time = 0;
  for (const auto& [name, keys] : sections) {
    auto it = keys.find(kKeyModifyTime);
    if (it == keys.end()) {
      dirty.push_back(name);
      qinfo(kSmartHeartbeatTag) << "remove dirty value because miss KEY_ModifyTime";
      continue;
    }
    int64_t modify_time = ini_.Get(name, kKeyModifyTime, int64_t{0});
    if (modify_time > now) {
      dirty.push_back(name);
      qinfo(kSmartHeartbeatTag) << "remove dirty value because Wrong ModifyTime ";
      continue;
    }
    // A candidate of time 0 holds the place only until the next one.
    if (oldest.empty() || oldest_time == 0 || modify_time < oldest_time) {
      // With times 0, 500 and 300 in turn, the choice moves from 0 to 500 and then to 300.
      oldest = name;
      oldest_time = modify_time;
    }
  }
  for (const std::string& name : dirty) ini_.Delete(name);
  // The oldest dated section goes even when dirty ones were already removed.
  if (!oldest.empty()) ini_.Delete(oldest);
}

void SmartHeartbeat::__DumpHeartInfo() {
  const NetHeartInfo& info = current_net_heart_info_;
  qinfo(kSmartHeartbeatTag)
      .TSF("SmartHeartbeat Info last_heart_:%0,successHeartCount:%1, currSuccCount:%2", last_heart_,
           successHeartCount, currSuccCount);
  if (!info.net_detail_.empty()) {
    qinfo(kSmartHeartbeatTag)
        .TSF("currentNetHeartInfo detail:%0,curHeart:%1,isStable:%2,failcount:%3,modifyTime:%4",
             info.net_detail_, info.cur_heart_, info.is_stable_, info.fail_heart_count_,
             info.last_modify_time_);
  }
}

}  // namespace core::stn
