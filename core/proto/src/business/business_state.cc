/*
 * Keeps the login, route and chatroom values of the process behind a single mutex. Getters return
 * copies made under the lock, so no caller holds a reference into the shared state. Steps that
 * test a value and then change it are methods of their own, because a getter followed by a setter
 * would let another thread in between.
 */
#include "core/proto/src/business/business_state.h"

namespace core::stn {

BusinessState& BusinessState::Instance() {
  // Allocated and never deleted, so threads still running at process exit can go on using it.
  static BusinessState* const instance = new BusinessState();
  return *instance;
}

// The return value is copied before the lock guard is destroyed, so the copy is covered by the
// lock.
#define QUORVEL_GUARDED_FIELD(Type, getter, setter, member) \
  Type BusinessState::getter() const {                      \
    std::lock_guard<std::mutex> lock(mutex_);               \
    return member;                                          \
  }                                                         \
  void BusinessState::setter(const Type& value) {           \
    std::lock_guard<std::mutex> lock(mutex_);               \
    member = value;                                         \
  }

QUORVEL_GUARDED_FIELD(std::string, longLinkPassword, setLongLinkPassword, long_link_password_)
QUORVEL_GUARDED_FIELD(std::string, sessionKeyText, setSessionKeyText, session_key_text_)
QUORVEL_GUARDED_FIELD(std::string, databaseKey, setDatabaseKey, database_key_)
QUORVEL_GUARDED_FIELD(std::string, imServerHost, setImServerHost, im_server_host_)
QUORVEL_GUARDED_FIELD(UserServerAddress, cachedRoute, setCachedRoute, cached_route_)
QUORVEL_GUARDED_FIELD(std::string, joinedChatroomId, setJoinedChatroomId, joined_chatroom_id_)

#undef QUORVEL_GUARDED_FIELD

std::string BusinessState::currentUserId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_user_id_;
}

void BusinessState::setCurrentUserId(const std::string& userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A joined chatroom belongs to the user who joined it. Setting the same id again keeps it, so
  // the comparison has to come before the assignment.
  if (userId != current_user_id_) joined_chatroom_id_.clear();
  current_user_id_ = userId;
}

void BusinessState::clearJoinedChatroom(const std::string& chatroomId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clears only the named room: if B was joined meanwhile, a late clear for A leaves B in place.
  if (joined_chatroom_id_ == chatroomId) joined_chatroom_id_.clear();
}

void BusinessState::resetJoinedChatroom() {
  std::lock_guard<std::mutex> lock(mutex_);
  joined_chatroom_id_.clear();
}

bool BusinessState::hasLongLinkPassword() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers without handing out a copy of the password.
  return !long_link_password_.empty();
}

std::string BusinessState::routeServerHost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return route_server_host_;
}

uint16_t BusinessState::routeServerPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return route_server_port_;
}

void BusinessState::setRouteServer(const std::string& host, uint16_t port) {
  // Host and port change under one lock hold; the two getters each take the lock separately.
  std::lock_guard<std::mutex> lock(mutex_);
  route_server_host_ = host;
  route_server_port_ = port;
}

bool BusinessState::routeRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return route_requested_;
}

// Test and set in one lock hold: of two threads calling at once, one gets true and may send the
// request. The route callback's destructor clears the mark, whatever the outcome.
bool BusinessState::markRouteRequested() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (route_requested_) return false;
  route_requested_ = true;
  return true;
}

void BusinessState::clearRouteRequested() {
  std::lock_guard<std::mutex> lock(mutex_);
  route_requested_ = false;
}

void BusinessState::Reset() {
  // One lock hold for the whole reset, so no reader meets a half-cleared state. The members are
  // cleared directly, since the setters would lock the non-recursive mutex again.
  std::lock_guard<std::mutex> lock(mutex_);
  current_user_id_.clear();
  long_link_password_.clear();
  session_key_text_.clear();
  database_key_.clear();
  route_server_host_.clear();
  route_server_port_ = 0;
  im_server_host_.clear();
  cached_route_ = UserServerAddress();
  route_requested_ = false;
  joined_chatroom_id_.clear();
}

}  // namespace core::stn
