/*
 * Settles who receives an "MS" message before it is kept or pushed. OnSend checks the sender,
 * passes chatroom messages to the chatroom service, and has Audience turn the other conversation
 * types into a list of users or a refusal. Typing notices then go straight out under a fresh uid,
 * while other content goes to the message service together with that list.
 */
#include "tools/dev_im/dev_message_router.h"

#include <algorithm>
#include <memory>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::ImServerState;
using qtest::im::kStatusOk;
using qtest::im::PbMessage;

constexpr int64_t kTyping = 91;

// Keeps the first position of a user already listed, so the sender stays in front and is not
// doubled when the member list names them again.
void AddOnce(std::vector<std::string>& users, const std::string& user) {
  if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
}

}  // namespace

DevMessageRouter::DevMessageRouter(DevIm& im, DevChatroomService& chatrooms)
    : im_(im), chatrooms_(chatrooms) {
  // The handler captures this, so the router must live as long as the server may call it.
  im_.server().Handle("MS", [this](const ImRequest& r) { return OnSend(r); });
}

uint8_t DevMessageRouter::Audience(const std::string& sender, int64_t type,
                                   const std::string& target, std::vector<std::string>& users) {
  return im_.Update([&](DevImState& state) -> uint8_t {
    // Starting from the sender means a private message to oneself ends up with one user, not two.
    users = {sender};
    if (type == kPrivateChat) {
      if (target.empty()) return kStatusBadRequest;
      // It is the recipient's view that counts; the sender having black-listed the target does not
      // stop the message.
      if (state.Blacklisted(target, sender)) return kStatusBlacklisted;
      AddOnce(users, target);
      return kStatusOk;
    }
    if (type == kGroupChat) {
      auto found = state.groups.find(target);
      if (found == state.groups.end() || !found->second.IsMember(sender)) return kStatusNotAllowed;
      const DevGroup& group = found->second;
      const DevMember* me = group.Find(sender);
      // IsMember has passed, so |me| is not null. A personal mute holds for managers too, while a
      // group mute spares the owner and managers.
      if (me->muted || (group.mute != 0 && !group.Manages(sender))) return kStatusNotAllowed;
      for (const std::string& user : group.MemberIds()) AddOnce(users, user);
      return kStatusOk;
    }
    if (type == kChannelChat) {
      auto found = state.channels.find(target);
      if (found == state.channels.end()) return kStatusNotAllowed;
      const DevChannel& channel = found->second;
      if (channel.owner == sender) {
        for (const std::string& user : channel.listeners) AddOnce(users, user);
        return kStatusOk;
      }
      // A listener's message goes to the listener and the owner; the other listeners do not get
      // it.
      const auto& l = channel.listeners;
      if (std::find(l.begin(), l.end(), sender) == l.end()) return kStatusNotAllowed;
      AddOnce(users, channel.owner);
      return kStatusOk;
    }
    return kStatusBadRequest;
  });
}

ImAnswer DevMessageRouter::OnSend(const ImRequest& request) {
  std::unique_ptr<PbMessage> message = PbMessage::Parse("Message", request.payload);
  if (!message || request.user.empty() || message->Str("sender_user_id") != request.user) {
    return Refuse(qtest::im::kStatusMessageRefused);
  }
  std::unique_ptr<PbMessage> conversation = message->Sub("conversation");
  const int64_t type = conversation->Int("conversation_type");
  const std::string target = conversation->Str("target_id");
  // Chatrooms have to branch off here, because Audience has no case for them and would answer
  // kStatusBadRequest.
  if (type == kChatroomChat && message->Sub("content")->Int("content_type") != kTyping) {
    return chatrooms_.Post(request, *message, target);
  }
  std::vector<std::string> users;
  if (type == kChatroomChat) {
    // Typing in a chatroom is not worth telling a whole room.
    users.clear();
  } else if (uint8_t refusal = Audience(request.user, type, target, users); refusal != kStatusOk) {
    return Refuse(refusal);
  }
  if (message->Sub("content")->Int("content_type") != kTyping) {
    return im_.messages().Send(request, *message, users);
  }
  const int64_t now = im_.Now();
  int64_t uid = 0;
  // A typing notice takes its uid from the server's counter although it is not stored.
  im_.server().Update([&](ImServerState& state) { uid = state.NextUid(); });
  // Must come before Bytes() below, so that the pushed copies carry the id and time.
  message->Set("message_id", uid).Set("server_timestamp", now);
  for (const std::string& user : users) {
    if (user != request.user) im_.server().PushAll(user, "MS", message->Bytes());
  }
  // The uid comes first, then the time. A typing notice in a chatroom gets this answer too, though
  // nobody was told.
  return Ok(HeadBytes(uid) + HeadBytes(now));
}

}  // namespace devserver
