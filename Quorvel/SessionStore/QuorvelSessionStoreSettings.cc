// The user's notification and privacy settings: quiet hours kept on the
// device per account, and the three the IM server keeps.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Quorvel/SessionStore/QuorvelMainActorStep.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

// The value in memory changes with or without a login, but the app shell saves it only under a
// signed-in user's id. The post goes out each time, even for an unchanged value.
void QuorvelSessionStore::setQuietHours(bool enabled, int64_t startMinutes, int64_t endMinutes) {
  const QuorvelQuietHours hours{enabled, startMinutes, endMinutes};
  quietHours.set(hours);
  if (const std::optional<QuorvelLoginSession>& session = loginSession.get()) {
    if (deps_.appShell != nullptr) deps_.appShell->setQuietHours(hours, session->userId);
  }
  postStateDidChange();
}

// Common path of the three server settings: call starts the request, and write puts the value into
// the store once the server has confirmed it. Until then, and after a failure, the old value
// stands.
void QuorvelSessionStore::changeServerSetting(SettingCall call,
                                              std::function<void(QuorvelSessionStore&)> write,
                                              QuorvelStoreCompletion completion) {
  using Result = QuorvelIMResult<QuorvelNothing>;
  // The weak pointer keeps an open request from holding the store alive. The session is noted now,
  // at the start, to be compared with the one current when the answer lands.
  auto finish = [weak = weak_from_this(), session = sessionGeneration_.current(), write,
                 completion](std::optional<int64_t> failure) {
    // Every outcome goes through a new task, even a missing service, so the completion does not
    // run inside the setter's own call.
    QuorvelRunInNewMainActorTask([weak, session, write, completion, failure] {
      std::shared_ptr<QuorvelSessionStore> store = weak.lock();
      // With the store gone the completion is dropped as well.
      if (!store) return;
      // A setting confirmed for an ended session is not the next user's.
      if (!failure && store->isCurrentSession(session)) {
        write(*store);
        store->postStateDidChange();
      }
      // Also reached when the session has ended: only the write and the post are skipped, and the
      // caller still gets the server's result.
      if (completion) completion(failure ? Result::failure(*failure) : Result::success({}));
    });
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // Without a service no request is made, and -1 stands in for a server code.
  if (im == nullptr) return finish(-1);
  call(
      *im, [finish] { finish(std::nullopt); }, [finish](int32_t code) { finish(code); });
}

void QuorvelSessionStore::setUserSearchPrivacyPolicy(QuorvelSearchPrivacyPolicy policy,
                                                     QuorvelStoreCompletion completion) {
  changeServerSetting(
      [policy](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        // The service takes the policy as a plain number; hideMobile, for example, goes out as 1.
        im.setUserSearchPrivacyPolicy(static_cast<int32_t>(policy), std::move(ok), std::move(err));
      },
      [policy](QuorvelSessionStore& store) { store.userSearchPrivacyPolicy.set(policy); },
      std::move(completion));
}

void QuorvelSessionStore::setGlobalSilent(bool silent, QuorvelStoreCompletion completion) {
  changeServerSetting(
      [silent](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.setGlobalSilent(silent, std::move(ok), std::move(err));
      },
      [silent](QuorvelSessionStore& store) { store.isGlobalSilent.set(silent); },
      std::move(completion));
}

void QuorvelSessionStore::setHiddenNotificationDetail(bool hidden,
                                                      QuorvelStoreCompletion completion) {
  changeServerSetting(
      [hidden](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.setHiddenNotificationDetail(hidden, std::move(ok), std::move(err));
      },
      [hidden](QuorvelSessionStore& store) { store.isHiddenNotificationDetail.set(hidden); },
      std::move(completion));
}
