#include "Quorvel/SessionStore/QuorvelSessionStore.h"

void QuorvelSessionStore::setQuietHours(bool enabled, int64_t startMinutes, int64_t endMinutes) {
  const QuorvelQuietHours hours{enabled, startMinutes, endMinutes};
  quietHours.set(hours);
  if (const std::optional<QuorvelLoginSession>& session = loginSession.get()) {
    if (deps_.appShell != nullptr) deps_.appShell->setQuietHours(hours, session->userId);
  }
  postStateDidChange();
}
