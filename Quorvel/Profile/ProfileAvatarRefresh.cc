/*
 * Holds one avatar image together with the address it stands for. refresh() puts the default image
 * in place, starts a load and lets the answer replace it; url_ also serves as the mark by which a
 * late answer is recognised and dropped.
 */
#include "Quorvel/Profile/ProfileAvatarRefresh.h"

#include <utility>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

ProfileAvatarRefresh::Load ProfileAvatarRefresh::sharedLoader() {
  return [](const std::optional<std::string>& address, std::function<void(Image)> done) {
    return QuorvelRemoteImageLoader::shared()->loadImage(address, std::move(done));
  };
}

ProfileAvatarRefresh::ProfileAvatarRefresh(Load load, std::function<void()> reloadRow)
    : load_(std::move(load)), reloadRow_(std::move(reloadRow)) {}

std::string ProfileAvatarRefresh::avatarSeed(QuorvelSessionStore& store) {
  const std::optional<QuorvelLoginSession>& session = store.loginSession.get();
  if (session && !session->userId.empty()) return session->userId;
  return store.mobile.get();
}

void ProfileAvatarRefresh::refresh(QuorvelSessionStore& store) {
  std::optional<std::string> wanted;
  if (std::shared_ptr<QuorvelUserInfo> own = store.currentUserInfo(false); own && own->avatar) {
    wanted = platform::foundation::TrimmingWhitespaceAndNewlines(*own->avatar);
  }
  // An unchanged address starts nothing, whether its load is still running or has ended without an
  // image.
  if (wanted == url_ && image_) return;
  cancel();
  url_ = wanted;
  image_ = Theme::defaultAvatarImage(avatarSeed(store));
  // Needs an object owned by a shared_ptr; otherwise the weak pointer is empty and the answer is
  // lost.
  std::weak_ptr<ProfileAvatarRefresh> weak = weak_from_this();
  std::shared_ptr<platform::http::HttpTask> task = load_(wanted, [weak, wanted](Image image) {
    std::shared_ptr<ProfileAvatarRefresh> self = weak.lock();
    if (!self || self->url_ != wanted) return;
    if (image) self->image_ = std::move(image);
    self->task_.reset();
    if (self->reloadRow_) self->reloadRow_();
  });
  // If the answer came before load_ returned, the callback's reset has already run, and the null
  // task keeps isLoading() false.
  task_ = std::move(task);
}

void ProfileAvatarRefresh::cancel() {
  if (task_) task_->Cancel();
  task_.reset();
}
