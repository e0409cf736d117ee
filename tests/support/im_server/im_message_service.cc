/*
 * Handles sending, recalling, deleting and loading messages on top of the server's per-user
 * message store. A send works out who keeps the message, stores it under a new uid, remembers the
 * keepers by uid and pushes the new head to them; a recall later uses that record to reach the
 * same users. Recall and delete accept only the sender and rewrite the stored message in place, so
 * the uid stays the same. The mutex guards the groups, keepers and clock, and is released before
 * each call to the server.
 */
#include "tests/support/im_server/im_message_service.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {
namespace {

constexpr int64_t kPrivate = 0;
constexpr int64_t kGroup = 1;
constexpr int64_t kChatroom = 2;
constexpr int kDefaultHistoryCount = 20;

int64_t MessageWallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Always 8 bytes, highest first: 258 becomes six zero bytes, then 01 02.
std::string BigEndian(int64_t value) {
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> shift) & 0xff));
  }
  return out;
}

ImAnswer MessageRefused() { return ImAnswer{kStatusMessageRefused, ""}; }

// The uid of a body {"messageId":N}; 0 when it is not exactly that.
int64_t DeleteUidOf(const std::string& body) {
  const std::string prefix = "{\"messageId\":";
  // The prefix has 13 characters, so a body of 14 or fewer has no room for a digit and the closing
  // brace.
  if (body.size() <= prefix.size() + 1 || body.compare(0, prefix.size(), prefix) != 0 ||
      body.back() != '}') {
    return 0;
  }
  std::string digits = body.substr(prefix.size(), body.size() - prefix.size() - 1);
  // At most 18 digits fit into an int64_t, so stoll below cannot throw. Signs and spaces are
  // refused as well.
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return std::stoll(digits);
}

}  // namespace

ImMessageService::ImMessageService(ImTestServer& server)
    : server_(server), now_ms_(MessageWallClockMs) {
  server_.Handle("MS", [this](const ImRequest& r) { return OnSend(r); });
  server_.Handle("MR", [this](const ImRequest& r) { return OnRecall(r); });
  server_.Handle("MD", [this](const ImRequest& r) { return OnDelete(r); });
  server_.Handle("LRM", [this](const ImRequest& r) { return OnLoad(r); });
}

void ImMessageService::SetGroupMembers(const std::string& group_id,
                                       const std::vector<std::string>& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_[group_id] = members;
}

void ImMessageService::SetClock(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ = now_ms ? std::move(now_ms) : MessageWallClockMs;
}

// Lists the users who get a copy, the sender first and nobody twice: a group of {alice, bob} with
// bob sending gives {bob, alice}.
std::vector<std::string> ImMessageService::KeepersOf(const std::string& sender, int64_t type,
                                                     const std::string& target,
                                                     const std::vector<std::string>& recipients) {
  std::vector<std::string> keepers;
  // A chatroom message has no keepers, so it is neither stored for anyone nor announced, yet the
  // sender still gets a uid and a time.
  if (type == kChatroom) return keepers;
  keepers.push_back(sender);
  std::vector<std::string> others;
  if (type == kPrivate) {
    others.push_back(target);
  } else if (!recipients.empty()) {
    // Named recipients take the place of the group's member list, so other members get no copy.
    // Private messages ignore them.
    others = recipients;
  } else if (type == kGroup) {
    std::lock_guard<std::mutex> lock(mutex_);
    others = groups_[target];
  }
  for (const std::string& user : others) {
    if (std::find(keepers.begin(), keepers.end(), user) == keepers.end()) keepers.push_back(user);
  }
  return keepers;
}

ImAnswer ImMessageService::OnSend(const ImRequest& request) {
  std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", request.payload);
  // The sender named in the message must be the logged-in user, so nobody can send under another
  // id.
  if (!message || message->Str("sender_user_id") != request.user) return MessageRefused();
  std::unique_ptr<PbMessage> conversation = message->Sub("conversation");
  std::vector<std::string> recipients;
  for (int i = 0; i < message->Count("recipient_user_ids"); ++i) {
    recipients.push_back(message->StrAt("recipient_user_ids", i));
  }
  return Send(request, *message,
              KeepersOf(request.user, conversation->Int("conversation_type"),
                        conversation->Str("target_id"), recipients));
}

ImAnswer ImMessageService::Send(const ImRequest& request, PbMessage& message,
                                const std::vector<std::string>& keepers) {
  // Post must run before the answer is built, because it writes the server's timestamp into
  // message. The answer is 16 bytes: the uid, then that time.
  int64_t uid = Post(message, keepers, request.connection);
  return ImAnswer{kStatusOk, BigEndian(uid) + BigEndian(message.Int("server_timestamp"))};
}

int64_t ImMessageService::Post(PbMessage& message, const std::vector<std::string>& keepers,
                               int except_connection) {
  int64_t now = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    now = now_ms_();
  }
  int64_t uid = 0;
  server_.Update([&](ImServerState& state) {
    uid = state.NextUid();
    // Both values overwrite whatever the client sent in these fields, and are set before the
    // message is stored.
    message.Set("message_id", uid).Set("server_timestamp", now);
    state.AddMessage(keepers, uid, message);
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept for OnRecall, which has to reach the users who got this message even if the group has
    // changed since.
    keepers_[uid] = keepers;
  }
  for (const std::string& user : keepers) {
    PbMessage notice("DataUpdateNotification");
    // Read after the Update above, so the head announced to each user already takes this message
    // into account.
    notice.Set("pull_type", int64_t{0}).Set("latest_version", server_.heads(user).message);
    // The sender is a keeper too, so the sender's other connections hear of the message; the
    // sending one is left out because it gets the answer.
    server_.PushAll(user, "MN", notice.Bytes(), except_connection);
  }
  return uid;
}

// Searches only the copies of this user and returns empty bytes when there is none, so a user
// cannot reach a message they do not keep.
std::string ImMessageService::FindCopy(const std::string& user, int64_t uid) {
  std::string bytes;
  server_.Update([&](ImServerState& state) {
    for (const ImStoredMessage& stored : state.messages(user)) {
      if (stored.uid == uid) bytes = stored.bytes;
    }
  });
  return bytes;
}

ImAnswer ImMessageService::OnRecall(const ImRequest& request) {
  std::unique_ptr<PbMessage> id = PbMessage::Parse("LongId", request.payload);
  if (!id) return MessageRefused();
  int64_t uid = id->Int("value");
  std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", FindCopy(request.user, uid));
  if (!message || message->Str("sender_user_id") != request.user) return MessageRefused();

  PbMessage notice("MessageContent");
  notice.Set("content_type", int64_t{80})
      .Set("content", request.user)
      .Set("binary_content", std::to_string(uid));
  // Only the content is replaced. Conversation, sender, uid and time stay, so the recalled message
  // keeps its place in the history.
  message->Set("content", notice);
  server_.Update([&](ImServerState& state) { state.ReplaceMessage(uid, message->Bytes()); });

  std::vector<std::string> keepers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A uid that did not go through Post has no entry, so the list is empty and no push is sent.
    keepers = keepers_[uid];
  }
  PbMessage push("RecallNotification");
  push.Set("message_id", uid).Set("sender_user_id", request.user);
  for (const std::string& user : keepers) {
    server_.PushAll(user, "RMN", push.Bytes(), request.connection);
  }
  return ImAnswer{kStatusOk, ""};
}

ImAnswer ImMessageService::OnDelete(const ImRequest& request) {
  int64_t uid = DeleteUidOf(request.payload);
  // 0 stands for a body that could not be read, so uids start at 1 here.
  if (uid < 1) return MessageRefused();
  std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", FindCopy(request.user, uid));
  if (!message || message->Str("sender_user_id") != request.user) return MessageRefused();
  // Empty bytes take the place of the message. Unlike a recall, this sends no push.
  server_.Update([&](ImServerState& state) { state.ReplaceMessage(uid, ""); });
  return ImAnswer{kStatusOk, ""};
}

// Picks the newest matching messages from the requester's own copies and returns them oldest
// first. With uids 1 to 5 that all match, before 5 and count 2, the walk skips 5, takes 4 and 3,
// and answers 3, 4.
ImAnswer ImMessageService::OnLoad(const ImRequest& request) {
  std::unique_ptr<PbMessage> load = PbMessage::Parse("LoadRemoteMessagesRequest", request.payload);
  if (!load) return MessageRefused();
  std::unique_ptr<PbMessage> asked = load->Sub("conversation");
  int64_t type = asked->Int("conversation_type");
  std::string target = asked->Str("target_id");
  int64_t line = asked->Int("conversation_line");
  int64_t before = load->Int("before_message_id");
  int64_t count = load->Int("count");
  if (count < 1) count = kDefaultHistoryCount;

  std::vector<ImStoredMessage> copies;
  // The copies are taken out within Update, so the parsing below works on a snapshot and does not
  // hold up the server.
  server_.Update([&](ImServerState& state) { copies = state.messages(request.user); });
  // Newest first while choosing, so the newest |count| are taken.
  std::vector<std::string> chosen;
  for (auto it = copies.rbegin(); it != copies.rend() && chosen.size() < size_t(count); ++it) {
    // The limit itself is left out, so a client can pass the oldest uid it has to get the page
    // before it. 0 or less means no limit.
    if (before > 0 && it->uid >= before) continue;
    std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", it->bytes);
    if (!message) continue;
    std::unique_ptr<PbMessage> conversation = message->Sub("conversation");
    if (conversation->Int("conversation_type") != type ||
        conversation->Int("conversation_line") != line) {
      continue;
    }
    std::string sender = message->Str("sender_user_id");
    std::string other = conversation->Str("target_id");
    // A private message names its receiver as target, so the two directions differ: when alice
    // asks for bob, bob's messages carry target alice and are matched by their sender. Other types
    // compare the target alone.
    bool matches = type == kPrivate ? (sender == request.user && other == target) ||
                                          (sender == target && other == request.user)
                                    : other == target;
    if (matches) chosen.push_back(it->bytes);
  }

  PbMessage result("PullMessageResult");
  // The second reversal restores oldest-first order.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", *it);
    result.Add("messages", *message);
  }
  int64_t head = server_.heads(request.user).message;
  // Both versions are the user's current head, not the uid of the last message returned.
  result.Set("current_version", head).Set("latest_version", head);
  return ImAnswer{kStatusOk, result.Bytes()};
}

}  // namespace qtest::im
