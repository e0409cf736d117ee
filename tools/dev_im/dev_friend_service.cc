/*
 * Keeps friend requests and the relations between users, and lets clients catch up by version. A
 * change takes a new version from the state, stamps it on the records it touches inside
 * im_.Update, and is announced after that call with the same version. Clients then pull the
 * records whose version is above the one they know. A relation belongs to one user and describes
 * another, so friendship is written in both directions, while an alias or a blacklist entry is
 * written in the requester's alone.
 */
#include "tools/dev_im/dev_friend_service.h"

#include <memory>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::PbMessage;

// The known version of a "SyncVersion" request; -1 when it does not parse.
int64_t KnownVersion(const ImRequest& request) {
  std::unique_ptr<PbMessage> version = PbMessage::Parse("SyncVersion", request.payload);
  // The handlers refuse anything below 0, so a negative version sent by a client is treated like a
  // payload that does not parse.
  return version ? version->Int("known_version") : -1;
}

// Whether |other| is someone the requester may name.
bool Addressable(const DevImState& state, const ImRequest& request, const std::string& other) {
  // Rules out an empty id, the requester's own id and users without a profile.
  return !other.empty() && other != request.user && state.profiles.count(other) != 0;
}

}  // namespace

DevFriendService::DevFriendService(DevIm& im) : im_(im) {
  auto& server = im_.server();
  // The handlers capture this, so the service must outlive their use by the server.
  server.Handle("FAR", [this](const ImRequest& r) { return OnRequest(r); });
  server.Handle("FHR", [this](const ImRequest& r) { return OnHandle(r); });
  server.Handle("FDL", [this](const ImRequest& r) { return OnDelete(r); });
  server.Handle("FALS", [this](const ImRequest& r) { return OnAlias(r); });
  server.Handle("BLU", [this](const ImRequest& r) { return OnBlacklist(r); });
  server.Handle("FP", [this](const ImRequest& r) { return OnPullFriends(r); });
  server.Handle("FRP", [this](const ImRequest& r) { return OnPullRequests(r); });
  server.Handle("FRUS", [this](const ImRequest& r) { return OnRequestsRead(r); });
}

ImAnswer DevFriendService::OnRequest(const ImRequest& request) {
  std::unique_ptr<PbMessage> ask = PbMessage::Parse("AddFriendRequest", request.payload);
  if (!ask) return Refuse(kStatusBadRequest);
  const std::string target = ask->Str("target_user_id");
  uint8_t status = qtest::im::kStatusOk;
  int64_t version = 0;
  im_.Update([&](DevImState& state) {
    // The checks come before NextVersion, so a refused request takes no version and leaves the
    // state untouched.
    if (!Addressable(state, request, target)) {
      status = kStatusNotFound;
    } else if (state.Blacklisted(target, request.user)) {
      status = kStatusBlacklisted;
    } else {
      version = state.NextVersion(im_.Now());
      // An entry FindRequest returns is overwritten as a whole, so asking again after a refusal
      // makes the same entry pending with the new reason instead of adding a second one.
      DevFriendRequest* kept = state.FindRequest(request.user, target);
      if (kept == nullptr) {
        state.requests.emplace_back();
        kept = &state.requests.back();
      }
      *kept = DevFriendRequest{request.user, target, ask->Str("reason"), kRequestPending, true,
                               false,        version};
    }
  });
  // Status and version leave the lambda through captured references; the version is set only on
  // the path that succeeded.
  if (status != qtest::im::kStatusOk) return Refuse(status);
  im_.AnnounceFriendRequests(target, version, -1);
  im_.AnnounceFriendRequests(request.user, version, request.connection);
  return Ok();
}

ImAnswer DevFriendService::OnHandle(const ImRequest& request) {
  std::unique_ptr<PbMessage> handle =
      PbMessage::Parse("HandleFriendRequestRequest", request.payload);
  if (!handle) return Refuse(kStatusBadRequest);
  // In this message the target is the user who made the request, not the one answering it.
  const std::string requester = handle->Str("target_user_id");
  const int64_t answer = handle->Int("request_status");
  // Only the two final answers are accepted; setting a request back to pending is refused before
  // the state is looked at.
  if (answer != kRequestAccepted && answer != kRequestRefused) return Refuse(kStatusBadRequest);
  int64_t version = 0;
  bool found = im_.Update([&](DevImState& state) {
    DevFriendRequest* kept = state.FindRequest(requester, request.user);
    // Only the one asked may answer, and only once.
    if (kept == nullptr || kept->to != request.user || kept->status != kRequestPending) {
      return false;
    }
    version = state.NextVersion(im_.Now());
    kept->status = answer;
    // The one who answers has seen the request, while for the one who asked the answer is news, so
    // the two read flags are set opposite ways.
    kept->to_read = true;
    kept->from_read = false;
    kept->updated_at = version;
    // A refusal stops at the request entry and leaves the relations alone.
    if (answer == kRequestAccepted) {
      // Runs once per direction, and both relations get the version of the request, so one change
      // carries one number everywhere.
      for (auto [owner, other] :
           {std::pair(requester, request.user), std::pair(request.user, requester)}) {
        DevRelation& relation = state.Relation(owner, other);
        relation.is_friend = true;
        relation.updated_at = version;
      }
    }
    return true;
  });
  if (!found) return Refuse(kStatusNotFound);
  im_.AnnounceFriendRequests(requester, version, -1);
  im_.AnnounceFriendRequests(request.user, version, request.connection);
  // Accepting changed two kinds of records, which clients pull separately, so friends are
  // announced in addition to requests.
  if (answer == kRequestAccepted) {
    im_.AnnounceFriends(requester, version, -1);
    im_.AnnounceFriends(request.user, version, request.connection);
  }
  return Ok();
}

ImAnswer DevFriendService::OnDelete(const ImRequest& request) {
  std::unique_ptr<PbMessage> id = PbMessage::Parse("StringId", request.payload);
  if (!id) return Refuse(kStatusBadRequest);
  const std::string other = id->Str("value");
  int64_t version = 0;
  bool known = im_.Update([&](DevImState& state) {
    if (!Addressable(state, request, other)) return false;
    version = state.NextVersion(im_.Now());
    // Both directions end together. The relations are marked rather than removed, so a later pull
    // can still report that the friendship is over; alias and blacklist state stay as they are.
    for (auto [owner, peer] : {std::pair(other, request.user), std::pair(request.user, other)}) {
      DevRelation& relation = state.Relation(owner, peer);
      relation.is_friend = false;
      relation.updated_at = version;
    }
    return true;
  });
  // It is not checked whether the two were friends: the refusal covers just a user who cannot be
  // addressed.
  if (!known) return Refuse(kStatusNotFound);
  im_.AnnounceFriends(other, version, -1);
  im_.AnnounceFriends(request.user, version, request.connection);
  return Ok();
}

ImAnswer DevFriendService::OnAlias(const ImRequest& request) {
  // This command uses the message type of a friend request, and the new alias travels in its
  // "reason" field.
  std::unique_ptr<PbMessage> alias = PbMessage::Parse("AddFriendRequest", request.payload);
  if (!alias) return Refuse(kStatusBadRequest);
  int64_t version = 0;
  bool known = im_.Update([&](DevImState& state) {
    const std::string other = alias->Str("target_user_id");
    if (!Addressable(state, request, other)) return false;
    version = state.NextVersion(im_.Now());
    // Just the requester's view of the other changes, so the other user is not told. An empty
    // alias is stored like any other and so clears the old one.
    DevRelation& relation = state.Relation(request.user, other);
    relation.alias = alias->Str("reason");
    relation.updated_at = version;
    return true;
  });
  if (!known) return Refuse(kStatusNotFound);
  im_.AnnounceFriends(request.user, version, request.connection);
  return Ok();
}

ImAnswer DevFriendService::OnBlacklist(const ImRequest& request) {
  std::unique_ptr<PbMessage> black = PbMessage::Parse("UpdateBlacklistRequest", request.payload);
  if (!black) return Refuse(kStatusBadRequest);
  int64_t version = 0;
  bool known = im_.Update([&](DevImState& state) {
    const std::string other = black->Str("target_user_id");
    if (!Addressable(state, request, other)) return false;
    version = state.NextVersion(im_.Now());
    DevRelation& relation = state.Relation(request.user, other);
    // Any positive state blocks; 0 or less lifts the block. The friendship itself is not touched.
    relation.blacklisted = black->Int("blacklist_state") > 0;
    relation.updated_at = version;
    return true;
  });
  if (!known) return Refuse(kStatusNotFound);
  // Announced to the requester's side alone, so the user who was blocked gets no notice of it.
  im_.AnnounceFriends(request.user, version, request.connection);
  return Ok();
}

ImAnswer DevFriendService::OnPullFriends(const ImRequest& request) {
  const int64_t known = KnownVersion(request);
  if (known < 0) return Refuse(kStatusBadRequest);
  PbMessage result("GetFriendsResult");
  im_.Update([&](DevImState& state) {
    for (const auto& [other, relation] : state.RelationsOf(request.user)) {
      // Strictly newer: with known version 40, a relation stamped 40 is skipped and one stamped 41
      // is sent. Version 0 gives every relation stamped above 0.
      if (relation.updated_at <= known) continue;
      PbMessage entry("Friend");
      // Former friends and users who are merely blocked are listed too, so the client must look at
      // relation_state, where 0 means friend and 1 means not; blacklist_state counts the other
      // way, with 1 for blocked.
      entry.Set("user_id", other)
          .Set("relation_state", int64_t{relation.is_friend ? 0 : 1})
          .Set("updated_at", relation.updated_at)
          .Set("alias", relation.alias)
          .Set("blacklist_state", int64_t{relation.blacklisted ? 1 : 0})
          .Set("extra", relation.extra);
      result.Add("friends", entry);
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevFriendService::OnPullRequests(const ImRequest& request) {
  const int64_t known = KnownVersion(request);
  if (known < 0) return Refuse(kStatusBadRequest);
  PbMessage result("GetFriendRequestResult");
  im_.Update([&](DevImState& state) {
    for (const DevFriendRequest& r : state.requests) {
      // Requests the user sent and those the user received are both included; the client tells
      // them apart by the two ids.
      if ((r.from != request.user && r.to != request.user) || r.updated_at <= known) continue;
      PbMessage entry("FriendRequest");
      entry.Set("requester_user_id", r.from)
          .Set("target_user_id", r.to)
          .Set("reason", r.reason)
          .Set("request_status", r.status)
          .Set("updated_at", r.updated_at)
          .Set("requester_read", int64_t{r.from_read})
          .Set("target_read", int64_t{r.to_read});
      result.Add("requests", entry);
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevFriendService::OnRequestsRead(const ImRequest& request) {
  const int64_t until = KnownVersion(request);
  if (until < 0) return Refuse(kStatusBadRequest);
  im_.Update([&](DevImState& state) {
    for (DevFriendRequest& r : state.requests) {
      // The bound is inclusive: with version 40, a request stamped 40 becomes read, while one
      // stamped 41, which the client may not have seen yet, stays unread.
      if (r.to == request.user && r.updated_at <= until) r.to_read = true;
      // Each side sets its own flag only. The entry's version is left as it is, so marking as read
      // does not make the request appear as new in the next pull.
      if (r.from == request.user && r.updated_at <= until) r.from_read = true;
    }
  });
  return Ok();
}

}  // namespace devserver
