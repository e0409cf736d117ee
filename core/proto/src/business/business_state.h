// What the business layer remembers for the process: the logged-in user and
// the credentials of the login token, the route server, the IM server and the
// cached route, the route-requested flag and the joined chatroom. The login,
// route and chatroom paths write it while the transport's threads read it, so
// every value is read and written under one lock and handed out as a copy.
// The session generation is kept apart (session_generation.h).
#ifndef CORE_PROTO_SRC_BUSINESS_BUSINESS_STATE_H_
#define CORE_PROTO_SRC_BUSINESS_BUSINESS_STATE_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "core/proto/src/db/db2.h"

namespace core::stn {

class BusinessState {
 public:
  // The process's state, never destroyed (the transport's threads may read it
  // at exit).
  static BusinessState& Instance();

  BusinessState() = default;
  BusinessState(const BusinessState&) = delete;
  BusinessState& operator=(const BusinessState&) = delete;

  std::string currentUserId() const;
  // Another user than the current one also forgets the joined chatroom.
  void setCurrentUserId(const std::string& userId);

  // The first field of the login token; its presence allows the short link.
  std::string longLinkPassword() const;
  void setLongLinkPassword(const std::string& password);
  bool hasLongLinkPassword() const;

  std::string sessionKeyText() const;
  void setSessionKeyText(const std::string& text);
  std::string databaseKey() const;
  void setDatabaseKey(const std::string& key);

  std::string routeServerHost() const;
  uint16_t routeServerPort() const;
  void setRouteServer(const std::string& host, uint16_t port);

  std::string imServerHost() const;
  void setImServerHost(const std::string& host);

  UserServerAddress cachedRoute() const;
  void setCachedRoute(const UserServerAddress& route);

  bool routeRequested() const;
  // Sets the flag; false when it was set already, so that only one caller
  // goes on to request the route.
  bool markRouteRequested();
  void clearRouteRequested();

  // The chatroom the current user has joined; empty when none. It belongs to
  // that user: a change of the current user (another account's login, or the
  // logout clearing it) forgets it, so it never blocks a later join.
  std::string joinedChatroomId() const;
  void setJoinedChatroomId(const std::string& chatroomId);
  // Forgets the joined chatroom only when it is |chatroomId|.
  void clearJoinedChatroom(const std::string& chatroomId);
  // Forgets the joined chatroom, whichever it is; the logout calls it.
  void resetJoinedChatroom();

  // Back to the state of process start.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::string current_user_id_;
  std::string long_link_password_;
  std::string session_key_text_;
  std::string database_key_;
  std::string route_server_host_;
  uint16_t route_server_port_ = 0;
  std::string im_server_host_;
  UserServerAddress cached_route_;
  bool route_requested_ = false;
  std::string joined_chatroom_id_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_BUSINESS_STATE_H_
