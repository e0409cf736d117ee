/*
 * Answers a client's pulls by comparing the version it already has with what is kept for its user.
 * The Add methods store a record under the service's own lock, let go of it, and then move the
 * user's head in the server state. The pulls pick the newer records and say how far the answer
 * reaches. Messages live in the server state, settings and receipts live here. The service's lock
 * is not held during a call into the server, so the two locks are not nested.
 */
#include "tests/support/im_server/im_sync_service.h"

#include <algorithm>
#include <memory>

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {
namespace {

// The known version of a "SyncVersion" request; -1 when it does not parse.
int64_t KnownVersion(const ImRequest& request) {
  // A request that parses but carries a negative version is refused in the same way, since the
  // callers test for anything below zero.
  std::unique_ptr<PbMessage> version = PbMessage::Parse("SyncVersion", request.payload);
  return version ? version->Int("known_version") : -1;
}

ImAnswer Unreadable() { return ImAnswer{kStatusRejected, ""}; }

}  // namespace

ImSyncService::ImSyncService(ImTestServer& server) : server_(server) {
  // The handlers hold a bare pointer to this service, so it must stay alive for as long as the
  // server may run them.
  server_.Handle("MP", [this](const ImRequest& r) { return PullMessages(r); });
  server_.Handle("UG", [this](const ImRequest& r) { return PullSettings(r); });
  server_.Handle("RCP", [this](const ImRequest& r) { return PullDeliveries(r); });
  server_.Handle("RDP", [this](const ImRequest& r) { return PullReads(r); });
}

void ImSyncService::SetBatchSize(size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With a batch of 0, PullMessages would stop before the first message and report the client's
  // own version back, so the client would make no progress.
  batch_size_ = std::max<size_t>(size, 1);
}

int64_t ImSyncService::AddSetting(const std::string& user, int32_t scope, const std::string& key,
                                  const std::string& value, int64_t updated_at) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_[user].push_back(Setting{scope, key, value, updated_at});
  }
  int64_t head = 0;
  server_.Update([&](ImServerState& state) {
    int64_t& setting = state.heads(user).setting;
    // The head only moves forward: after settings stamped 50 and then 30 it stays at 50, and 50 is
    // returned for both.
    setting = std::max(setting, updated_at);
    head = setting;
  });
  return head;
}

int64_t ImSyncService::AddDelivery(const std::string& user, const std::string& sender,
                                   int64_t received_at) {
  int64_t version = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Deliveries and reads of all users share one counter, so versions rise within a stream but
    // may skip: a delivery gets 1, a read 2, the next delivery 3.
    version = ++last_receipt_version_;
    deliveries_[user].push_back(Delivery{version, sender, received_at});
  }
  // The record is stored before the head moves, so a client that learns of the new head finds the
  // receipt when it pulls.
  server_.Update([&](ImServerState& state) { state.heads(user).delivery = version; });
  return version;
}

int64_t ImSyncService::AddRead(const std::string& user, int32_t conversation_type,
                               const std::string& target, int32_t line, const std::string& reader,
                               int64_t read_at) {
  int64_t version = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    version = ++last_receipt_version_;
    reads_[user].push_back(Read{version, conversation_type, target, line, reader, read_at});
  }
  server_.Update([&](ImServerState& state) { state.heads(user).read = version; });
  return version;
}

ImAnswer ImSyncService::PullMessages(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullMessageRequest", request.payload);
  if (!pull) return Unreadable();
  int64_t current = pull->Int("current_version");
  size_t batch = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch = batch_size_;
  }
  PbMessage result("PullMessageResult");
  int64_t reached = current;
  int64_t head = current;
  server_.Update([&](ImServerState& state) {
    // A client that claims a version beyond the stored head gets its own version back, not a lower
    // one.
    head = std::max(current, state.heads(request.user).message);
    size_t taken = 0;
    for (const ImStoredMessage& stored : state.messages(request.user)) {
      // Needs the messages in rising uid order. With uids 1 to 5, a batch of 2 and a client at 1,
      // the answer holds 2 and 3 and reaches 3. Skipped unreadable messages do not use up the
      // batch, and if they are the last ones, the jump to the head passes over them.
      if (stored.uid <= current || !stored.readable) continue;
      if (taken == batch) break;
      // The stored encoding goes out as it is, with its uid written after it.
      result.AddEncoded("messages",
                        PbMessage::EncodingWith("Message", stored.bytes, "message_id", stored.uid));
      reached = stored.uid;
      ++taken;
    }
    // Nothing left to send: the answer reaches the head.
    if (taken < batch) reached = head;
  });
  result.Set("current_version", reached).Set("latest_version", head);
  return ImAnswer{kStatusOk, result.Bytes()};
}

ImAnswer ImSyncService::PullSettings(const ImRequest& request) {
  int64_t known = KnownVersion(request);
  if (known < 0) return Unreadable();
  PbMessage result("GetUserSettingResult");
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Setting& s : settings_[request.user]) {
      // The bound is exclusive: a client that knows 50 gets an entry stamped 51 but not one
      // stamped 50. A key set twice gives two entries, in the order they were added.
      if (s.updated_at <= known) continue;
      PbMessage entry("UserSettingEntry");
      entry.Set("scope", s.scope)
          .Set("key", s.key)
          .Set("value", s.value)
          .Set("updated_at", s.updated_at);
      result.Add("entries", entry);
      ++count;
    }
  }
  if (count == 0) return ImAnswer{kStatusNothingNewer, ""};
  return ImAnswer{kStatusOk, result.Bytes()};
}

ImAnswer ImSyncService::PullDeliveries(const ImRequest& request) {
  int64_t known = KnownVersion(request);
  if (known < 0) return Unreadable();
  PbMessage result("PullDeliveryResult");
  int64_t reached = known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Delivery& d : deliveries_[request.user]) {
      if (d.version <= known) continue;
      PbMessage entry("Delivery");
      entry.Set("sender_user_id", d.sender).Set("received_at", d.received_at);
      result.Add("deliveries", entry);
      reached = std::max(reached, d.version);
    }
  }
  // The head is read after the lock is released. A receipt added in between makes the head larger
  // than the version reached, which tells the client to pull again; the maximum covers a receipt
  // that is stored while its head has not moved yet.
  int64_t head = std::max(reached, server_.heads(request.user).delivery);
  result.Set("current_version", reached).Set("latest_version", head);
  return ImAnswer{kStatusOk, result.Bytes()};
}

ImAnswer ImSyncService::PullReads(const ImRequest& request) {
  int64_t known = KnownVersion(request);
  if (known < 0) return Unreadable();
  PbMessage result("PullReadResult");
  int64_t reached = known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Read& r : reads_[request.user]) {
      if (r.version <= known) continue;
      PbMessage conversation("Conversation");
      conversation.Set("conversation_type", r.conversation_type)
          .Set("target_id", r.target)
          .Set("conversation_line", r.line);
      PbMessage entry("ConversationRead");
      entry.Set("conversation", conversation)
          .Set("reader_user_id", r.reader)
          .Set("read_at", r.read_at);
      result.Add("reads", entry);
      reached = std::max(reached, r.version);
    }
  }
  // As with deliveries, the head may be ahead of the reads listed here, but it is not reported
  // below them.
  int64_t head = std::max(reached, server_.heads(request.user).read);
  result.Set("current_version", reached).Set("latest_version", head);
  return ImAnswer{kStatusOk, result.Bytes()};
}

}  // namespace qtest::im
