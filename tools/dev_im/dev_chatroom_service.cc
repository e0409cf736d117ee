/*
 * Serves chatrooms whose members and messages live in DevIm's state. Joining and leaving edit a
 * room's member list, which then decides who may post, who is notified and whose pulls include the
 * room's messages. Post stores a message already encoded and sends the members a notice with its
 * uid but not its content; their clients fetch it with "MP". OnPull merges the rooms of one user
 * into a single sequence ordered by uid, so one version number serves as the client's position in
 * all of them.
 */
#include "tools/dev_im/dev_chatroom_service.h"

#include <algorithm>
#include <memory>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::ImServerState;
using qtest::im::PbMessage;

constexpr int64_t kChatroomPull = 1;
// The most messages one pull answers.
constexpr size_t kPullBatch = 100;

// Joins the HeadBytes of both numbers, first one first; Post answers the uid and then the time
// this way.
std::string BigEndianPair(int64_t a, int64_t b) { return HeadBytes(a) + HeadBytes(b); }

bool In(const DevChatroom& room, const std::string& user) {
  return std::find(room.members.begin(), room.members.end(), user) != room.members.end();
}

}  // namespace

DevChatroomService::DevChatroomService(DevIm& im) : im_(im) {
  auto& server = im_.server();
  server.Handle("CRJ", [this](const ImRequest& r) { return OnJoin(r); });
  server.Handle("CRQ", [this](const ImRequest& r) { return OnQuit(r); });
  server.Handle("CRI", [this](const ImRequest& r) { return OnInfo(r); });
  server.Handle("CRMI", [this](const ImRequest& r) { return OnMembers(r); });
  // This handler receives pulls of all types, so OnPull has to pass on those that are not for
  // chatrooms.
  server.Handle("MP", [this](const ImRequest& r) { return OnPull(r); });
}

ImAnswer DevChatroomService::OnJoin(const ImRequest& request) {
  std::unique_ptr<PbMessage> id = PbMessage::Parse("StringId", request.payload);
  if (!id) return Refuse(kStatusBadRequest);
  const std::string room_id = id->Str("value");
  int64_t newest = 0;
  bool found = im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(room_id);
    if (room == state.chatrooms.end()) return false;
    // Joining again adds no second entry, so a user counts once and keeps the old place in the
    // list.
    if (!In(room->second, request.user)) room->second.members.push_back(request.user);
    // Stays 0 for a room without messages, and then no notice is sent.
    if (!room->second.messages.empty()) newest = room->second.messages.back().first;
    return true;
  });
  if (!found) return Refuse(kStatusNotFound);
  // The joiner's client pulls what the room already holds.
  if (newest > 0) {
    PbMessage notice("DataUpdateNotification");
    notice.Set("pull_type", kChatroomPull).Set("latest_version", newest).Set("target_id", room_id);
    im_.server().PushAll(request.user, "MN", notice.Bytes());
  }
  return Ok();
}

ImAnswer DevChatroomService::OnQuit(const ImRequest& request) {
  std::unique_ptr<PbMessage> id = PbMessage::Parse("StringId", request.payload);
  if (!id) return Refuse(kStatusBadRequest);
  im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(id->Str("value"));
    // Leaving an unknown room, or one the user is not in, changes nothing and is still answered
    // with Ok.
    if (room == state.chatrooms.end()) return;
    auto& members = room->second.members;
    members.erase(std::remove(members.begin(), members.end(), request.user), members.end());
  });
  return Ok();
}

ImAnswer DevChatroomService::OnInfo(const ImRequest& request) {
  std::unique_ptr<PbMessage> get = PbMessage::Parse("GetChatroomInfoRequest", request.payload);
  if (!get) return Refuse(kStatusBadRequest);
  PbMessage info("ChatroomInfo");
  bool found = im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(get->Str("chatroom_id"));
    if (room == state.chatrooms.end()) return false;
    const DevChatroom& r = room->second;
    info.Set("title", r.title)
        .Set("description", r.description)
        .Set("avatar", r.avatar)
        .Set("member_count", static_cast<int64_t>(r.members.size()))
        .Set("created_at", r.created_at)
        .Set("updated_at", r.updated_at)
        .Set("extra", r.extra)
        .Set("state", r.state);
    return true;
  });
  return found ? Ok(info.Bytes()) : Refuse(kStatusNotFound);
}

ImAnswer DevChatroomService::OnMembers(const ImRequest& request) {
  std::unique_ptr<PbMessage> get =
      PbMessage::Parse("GetChatroomMemberInfoRequest", request.payload);
  if (!get) return Refuse(kStatusBadRequest);
  // A count of 0 or less is raised to 1, so a room with members names at least one.
  const int64_t most = std::max<int64_t>(get->Int("max_count"), 1);
  PbMessage info("ChatroomMemberInfo");
  bool found = im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(get->Str("chatroom_id"));
    if (room == state.chatrooms.end()) return false;
    const auto& members = room->second.members;
    // The full size, even when fewer ids follow.
    info.Set("member_count", static_cast<int64_t>(members.size()));
    int64_t given = 0;
    // Joins append to the list, so walking it backwards gives the newest first: members a, b, c
    // with a limit of 2 give c, b.
    for (auto it = members.rbegin(); it != members.rend() && given < most; ++it, ++given) {
      info.Add("member_user_ids", *it);
    }
    return true;
  });
  return found ? Ok(info.Bytes()) : Refuse(kStatusNotFound);
}

ImAnswer DevChatroomService::Post(const ImRequest& request, PbMessage& message,
                                  const std::string& id) {
  const int64_t now = im_.Now();
  int64_t uid = 0;
  // The uid comes from the IM server's own state, which has an Update apart from DevIm's. It is
  // drawn before the membership check, so a refused post uses one up too.
  im_.server().Update([&](ImServerState& state) { uid = state.NextUid(); });
  // Both must be set before Bytes() below, as the stored encoding is what pulls later hand out
  // unchanged.
  message.Set("message_id", uid).Set("server_timestamp", now);
  std::vector<std::string> audience;
  bool allowed = im_.Update([&](DevImState& state) {
    auto room = state.chatrooms.find(id);
    if (room == state.chatrooms.end() || !In(room->second, request.user)) return false;
    room->second.messages.emplace_back(uid, message.Bytes());
    // Copied so that the pushes can run after Update has returned.
    audience = room->second.members;
    return true;
  });
  if (!allowed) return Refuse(kStatusNotAllowed);
  PbMessage notice("DataUpdateNotification");
  notice.Set("pull_type", kChatroomPull).Set("latest_version", uid).Set("target_id", id);
  for (const std::string& user : audience) {
    im_.server().PushAll(user, "MN", notice.Bytes(), request.connection);
  }
  return Ok(BigEndianPair(uid, now));
}

ImAnswer DevChatroomService::OnPull(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullMessageRequest", request.payload);
  // A payload that does not parse goes to the sync service too, which then decides the answer.
  if (!pull || pull->Int("pull_type") != kChatroomPull) {
    return im_.sync().PullMessages(request);
  }
  const int64_t current = pull->Int("current_version");
  PbMessage result("PullMessageResult");
  // Both start at the client's own version, so a pull that finds nothing new leaves its position
  // where it was.
  int64_t reached = current;
  int64_t latest = current;
  im_.Update([&](DevImState& state) {
    // Pointers into the rooms' messages avoid copying the bodies. They hold only while the state
    // stays unchanged, so they are used up before the lambda ends.
    std::vector<std::pair<int64_t, const std::string*>> newer;
    for (const auto& [id, room] : state.chatrooms) {
      if (!In(room, request.user)) continue;
      for (const auto& [uid, bytes] : room.messages) {
        if (uid > current) newer.emplace_back(uid, &bytes);
      }
    }
    // Messages were gathered room by room. With version 5 and rooms holding 6, 9 and 7, sorting
    // gives 6, 7, 9; without it, a cut batch could move the position past a message not yet sent.
    std::sort(newer.begin(), newer.end());
    for (size_t i = 0; i < newer.size() && i < kPullBatch; ++i) {
      result.AddEncoded("messages", *newer[i].second);
      reached = newer[i].first;
    }
    // With 250 newer messages, 100 are sent: reached is the uid of the 100th and latest that of
    // the 250th, which shows the client there is more to pull.
    if (!newer.empty()) latest = newer.back().first;
  });
  result.Set("current_version", reached).Set("latest_version", latest);
  return Ok(result.Bytes());
}

}  // namespace devserver
