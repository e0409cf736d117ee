// The names of the notifications the session store posts on the platform's
// default center, always with the store itself as the notification's object,
// and how an observer tells which store posted one.
#ifndef QUORVEL_APPSHELL_QUORVELSESSIONSTORENOTIFICATIONS_H_
#define QUORVEL_APPSHELL_QUORVELSESSIONSTORENOTIFICATIONS_H_

#include <any>
#include <memory>

class QuorvelSessionStore;

inline constexpr char kQuorvelSessionStoreStateDidChange[] = "QuorvelSessionStore.stateDidChange";
inline constexpr char kQuorvelSessionStoreAuthenticationDidExpire[] =
    "QuorvelSessionStore.authenticationDidExpire";
inline constexpr char kQuorvelSessionStoreIncomingMessage[] = "QuorvelSessionStore.incomingMessage";

// The store a notification's object names, or null when the object is no
// store. The store posts itself as a plain pointer; a shared pointer is
// accepted too.
inline const QuorvelSessionStore* QuorvelSessionStoreSender(const std::any& object) {
  if (const auto* p = std::any_cast<QuorvelSessionStore*>(&object)) return *p;
  if (const auto* p = std::any_cast<const QuorvelSessionStore*>(&object)) return *p;
  if (const auto* p = std::any_cast<std::shared_ptr<QuorvelSessionStore>>(&object)) {
    return p->get();
  }
  return nullptr;
}

#endif  // QUORVEL_APPSHELL_QUORVELSESSIONSTORENOTIFICATIONS_H_
