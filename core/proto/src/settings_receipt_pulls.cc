// The settings, delivery and read pull streams of the callback hub.
#include <algorithm>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/pull_version_check.h"
#include "core/proto/src/stn_callback.h"
#include "core/proto/src/sync_pull_callbacks.h"

namespace core::stn {
namespace {

// Failed pulls of each of these streams retried before it waits for the
// next announcement.
constexpr int kRetries = 5;

// Raises head to value but never lowers it, so announcements that arrive out of order do no harm.
// A failed compare_exchange_weak loads the current head into seen, and the loop tests again: with
// head 5 and value 9, if another thread stores 12 first, seen becomes 12 and the loop ends with 12
// kept.
void SettingsReceiptPullsRaiseTo(std::atomic<int64_t>& head, int64_t value) {
  int64_t seen = head.load();
  while (seen < value && !head.compare_exchange_weak(seen, value)) {
  }
}

void SendSyncVersion(int64_t known, MQTTPublishCallback* callback, const char* topic) {
  Version request;
  request.known_version = known;
  PublishRawData(request.serializeToPBData(), callback, topic, false, false, false, "");
}

}  // namespace

// Generation 0 stands for the current session; a pull of an older one is dropped. The target is
// raised before the in_flight check so that an announcement arriving during a pull is remembered,
// and SettingsPulled then finds local_head behind it and pulls again. Retries are reset only when
// a new, non-continuation pull is really sent.
void StnCallBack::PullSettings(int64_t targetHead, bool continuation, int64_t generation) {
  if (generation == 0) generation = CurrentSessionGeneration();
  if (!IsCurrentSessionGeneration(generation)) return;
  SyncStream& settings = sync_.settings;
  SettingsReceiptPullsRaiseTo(settings.target_head, targetHead);
  if (settings.in_flight.load() || settings.local_head.load() >= targetHead) return;
  if (!continuation) settings.retries.store(0);
  settings.in_flight.store(true);
  // The callback carries the target as it stood at sending, which becomes the new local_head on
  // success. With 9 sent and 30 announced meanwhile, local_head goes to 9 and not 30, so the gap
  // is still seen.
  SendSyncVersion(settings.local_head.load(),
                  new GetUserSettingPublishCallback(this, settings.target_head.load(), generation),
                  kTopicGetUserSetting);
}

// in_flight has to be cleared before the follow-up, because PullSettings returns while it is set.
// The entries are stored before local_head rises, so a failed save leaves the head where it was
// and the same range is asked for again.
void StnCallBack::SettingsPulled(const std::vector<TUserSettingEntry>& entries, int64_t head,
                                 int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  SyncStream& settings = sync_.settings;
  settings.in_flight.store(false);
  if (!MessageDB::Instance()->UpdateUserSettings(entries)) {
    SettingsPullFailed(kErrorCodeDecodeFailure, settings.target_head.load(), generation);
    return;
  }
  SettingsReceiptPullsRaiseTo(settings.local_head, head);
  settings.retries.store(0);
  NotifySettingUpdated(!entries.empty());
  if (settings.local_head.load() < settings.target_head.load()) {
    PullSettings(settings.target_head.load(), false, generation);
  }
}

// The app hears of each failure, even when a retry follows. A retry is scheduled only while
// authenticated, behind the target and below kRetries.
void StnCallBack::SettingsPullFailed(int errorCode, int64_t targetHead, int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  SyncStream& settings = sync_.settings;
  settings.in_flight.store(false);
  SettingsReceiptPullsRaiseTo(settings.target_head, targetHead);
  NotifySettingFailure(errorCode);
  if (!IsAuthed() || settings.local_head.load() >= settings.target_head.load() ||
      settings.retries.load() >= kRetries) {
    return;
  }
  // fetch_add returns the count before the increment, so ScheduleRetry gets 0 to 4 for the five
  // retries.
  int retries = settings.retries.fetch_add(1);
  // The target is read when the retry runs, so it includes later announcements. Continuation is
  // true, or PullSettings would zero the count and failures would be retried without end.
  ScheduleRetry(retries, [this, generation] {
    PullSettings(sync_.settings.target_head.load(), true, generation);
  });
}

void StnCallBack::PullDeliveries(int64_t targetHead, bool continuation, int64_t generation) {
  PullReceipts(sync_.deliveries, kTopicPullDelivery, false, targetHead, continuation, generation);
}

void StnCallBack::PullReads(int64_t targetHead, bool continuation, int64_t generation) {
  PullReceipts(sync_.reads, kTopicPullRead, true, targetHead, continuation, generation);
}

// Common path of the two receipt streams; topic and reads must both match the stream passed in.
// Unlike PullSettings, it resets the retry count before the in_flight check, so a notice that
// arrives during a pull renews the five retries although it sends nothing itself.
void StnCallBack::PullReceipts(SyncStream& stream, const char* topic, bool reads,
                               int64_t targetHead, bool continuation, int64_t generation) {
  if (generation == 0) generation = CurrentSessionGeneration();
  if (!IsCurrentSessionGeneration(generation)) return;
  SettingsReceiptPullsRaiseTo(stream.target_head, targetHead);
  if (!continuation) stream.retries.store(0);
  if (stream.in_flight.load() || stream.local_head.load() >= stream.target_head.load()) return;
  stream.in_flight.store(true);
  MQTTPublishCallback* callback = nullptr;
  if (reads) {
    callback = new PullReadPublishCallback(this, generation);
  } else {
    callback = new PullDeliveryPublishCallback(this, generation);
  }
  SendSyncVersion(stream.local_head.load(), callback, topic);
}

// Clears in_flight whatever the outcome, then takes the answer only if it is usable and save
// succeeds. On false, local_head has not moved, and the caller must go on to the failure path.
bool StnCallBack::ReceiptAnswerTaken(SyncStream& stream, int64_t current, int64_t latest,
                                     bool hasEntries, const std::function<bool()>& save) {
  stream.in_flight.store(false);
  if (!IsUsablePullAnswer(stream.local_head.load(), current, latest, hasEntries)) return false;
  if (!save()) return false;
  SettingsReceiptPullsRaiseTo(stream.local_head, current);
  stream.retries.store(0);
  return true;
}

void StnCallBack::DeliveriesPulled(const std::vector<MessageDB::DeliveryEntry>& entries,
                                   int64_t current, int64_t latest, int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  SyncStream& stream = sync_.deliveries;
  // The new head goes to the database in the same call as the entries.
  auto save = [&] { return MessageDB::Instance()->UpdateMessageDeliveries(entries, current); };
  if (!ReceiptAnswerTaken(stream, current, latest, !entries.empty(), save)) {
    DeliveryPullFailed(generation);
    return;
  }
  if (!entries.empty()) {
    std::vector<TDeliveryEntry> delivered;
    for (const auto& entry : entries) delivered.emplace_back(entry.userId, entry.receiveTime);
    NotifyMessageDelivered(delivered);
  }
  // An answer with current 5 and latest 8 leaves local_head at 5 and the target at 8, so the next
  // call pulls the rest. With both at 8 that call returns at its head check, which ends the chain.
  SettingsReceiptPullsRaiseTo(stream.target_head, latest);
  PullDeliveries(stream.target_head.load(), false, generation);
}

void StnCallBack::ReadsPulled(const std::vector<MessageDB::ReadEntry>& entries, int64_t current,
                              int64_t latest, int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  SyncStream& stream = sync_.reads;
  auto save = [&] { return MessageDB::Instance()->UpdateMessageReads(entries, current); };
  // A refused answer leaves before the notification and before latest can raise the target.
  if (!ReceiptAnswerTaken(stream, current, latest, !entries.empty(), save)) {
    ReadPullFailed(generation);
    return;
  }
  if (!entries.empty()) {
    std::vector<TReadEntry> read;
    for (const auto& entry : entries) {
      read.push_back(TReadEntry{entry.conversationType, entry.target, entry.line, entry.userId,
                                entry.readTime});
    }
    NotifyMessageRead(read);
  }
  SettingsReceiptPullsRaiseTo(stream.target_head, latest);
  PullReads(stream.target_head.load(), false, generation);
}

void StnCallBack::DeliveryPullFailed(int64_t generation) {
  ReceiptPullFailed(sync_.deliveries, false, generation);
}

void StnCallBack::ReadPullFailed(int64_t generation) {
  ReceiptPullFailed(sync_.reads, true, generation);
}

// Unlike settings, a failed receipt pull is not reported to the app. in_flight is cleared here as
// well, since a failed publish does not pass through ReceiptAnswerTaken.
void StnCallBack::ReceiptPullFailed(SyncStream& stream, bool reads, int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  stream.in_flight.store(false);
  if (!IsAuthed() || stream.local_head.load() >= stream.target_head.load() ||
      stream.retries.load() >= kRetries) {
    return;
  }
  int retries = stream.retries.fetch_add(1);
  ScheduleRetry(retries, [this, reads, generation] {
    if (reads) {
      PullReads(sync_.reads.target_head.load(), true, generation);
    } else {
      PullDeliveries(sync_.deliveries.target_head.load(), true, generation);
    }
  });
}

}  // namespace core::stn
