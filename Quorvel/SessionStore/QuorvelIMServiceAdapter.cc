/*
 * Forwards the store's calls to the IM service and turns its answers into work on the main queue.
 * Calls that return a value directly are passed on and answered on the caller's thread. Calls with
 * callbacks first wrap each one with OnMain, so the service holds the wrapper and the store's
 * function runs in a later main queue block. Where the two sides use different types, the
 * arguments are converted on the way in by Widened or a range copy, and results on the way out by
 * a small lambda around the wrapped callback.
 */
#include "Quorvel/SessionStore/QuorvelIMServiceAdapter.h"

#include <utility>

#include "platform/dispatch/global_queues.h"

namespace {

using Lines = std::vector<int32_t>;
using Content = std::shared_ptr<QuorvelMessageContent>;

// The callback |f|, called later on the main queue with copies of what the
// service gave.
template <typename F>
auto OnMain(F f) {
  // The wrapper owns the callback, so it outlives the adapter call that made it. It takes
  // arguments of whatever number and type the service gives, which lets one template serve
  // success, progress and error alike.
  return [f = std::move(f)](auto&&... args) {
    // Capturing f and args by value is what makes the delay possible: the service may pass
    // references that end when its callback returns, while this block runs later. Shared pointers
    // are copied as pointers, so the objects behind them are still shared with the service. The
    // wrapper keeps its own f and can be called again, as progress reports need.
    platform::dispatch::MainQueue().Async([f, args...]() {
      // The store may pass an empty callback. The wrapper around it is still callable, so the
      // service never sees an empty one, and the answer is dropped here. The test needs a type
      // that converts to bool, such as std::function; a capturing lambda given to OnMain would not
      // compile.
      if (f) f(args...);
    });
  };
}

// Copies the lines one by one into the service's container, since a vector of int32_t does not
// convert to one of another element type. {0, 1} keeps both values, and an empty list stays empty.
QuorvelIMService::NotifyLines Widened(const Lines& lines) {
  return QuorvelIMService::NotifyLines(lines.begin(), lines.end());
}

}  // namespace

// This and the calls down to clearUnreadFriendRequestStatus take no callbacks, so nothing is
// queued: the service does its work on the calling thread, and its result goes back unchanged.
int64_t QuorvelIMServiceAdapter::getUnreadFriendRequestStatus() {
  return service_.getUnreadFriendRequestStatus();
}

bool QuorvelIMServiceAdapter::isGlobalSilent() { return service_.isGlobalSilent(); }

bool QuorvelIMServiceAdapter::isHiddenNotificationDetail() {
  return service_.isHiddenNotificationDetail();
}

// The refresh flag goes to the service as given. Nothing is kept here, so a second call asks the
// service again.
std::shared_ptr<QuorvelUserInfo> QuorvelIMServiceAdapter::getUserInfo(const std::string& userId,
                                                                      bool refresh) {
  return service_.getUserInfo(userId, refresh);
}

std::shared_ptr<QuorvelMessage> QuorvelIMServiceAdapter::getMessage(int64_t messageId) {
  return service_.getMessage(messageId);
}

// This overload takes an id and reports at once through its bool; the one taking a message answers
// through callbacks instead. The argument type alone picks between them.
bool QuorvelIMServiceAdapter::deleteMessage(int64_t messageId) {
  return service_.deleteMessage(messageId);
}

bool QuorvelIMServiceAdapter::setMediaMessagePlayed(int64_t messageId) {
  return service_.setMediaMessagePlayed(messageId);
}

void QuorvelIMServiceAdapter::removeConversation(
    const std::shared_ptr<QuorvelConversation>& conversation, bool clearMessage) {
  service_.removeConversation(conversation, clearMessage);
}

// No result comes back, so a caller that must know whether the content was stored has to read the
// message again, for instance with getMessage.
void QuorvelIMServiceAdapter::updateMessage(int64_t messageId, const Content& content) {
  service_.updateMessage(messageId, content);
}

std::shared_ptr<QuorvelGroupInfo> QuorvelIMServiceAdapter::getGroupInfo(const std::string& groupId,
                                                                        bool refresh) {
  return service_.getGroupInfo(groupId, refresh);
}

// Both ids are plain strings, so the compiler would not notice them swapped; the group comes first
// here and in the service.
std::shared_ptr<QuorvelGroupMember> QuorvelIMServiceAdapter::getGroupMember(
    const std::string& groupId, const std::string& memberUserId) {
  return service_.getGroupMember(groupId, memberUserId);
}

std::vector<std::shared_ptr<QuorvelGroupMember>> QuorvelIMServiceAdapter::getGroupMembers(
    const std::string& groupId, bool forceUpdate) {
  return service_.getGroupMembers(groupId, forceUpdate);
}

bool QuorvelIMServiceAdapter::isBlackListed(const std::string& userId) {
  return service_.isBlackListed(userId);
}

bool QuorvelIMServiceAdapter::isFavGroup(const std::string& groupId) {
  return service_.isFavGroup(groupId);
}

bool QuorvelIMServiceAdapter::isHiddenGroupMemberName(const std::string& groupId) {
  return service_.isHiddenGroupMemberName(groupId);
}

// The optional is passed on whole, so a missing draft and an empty text reach the service as two
// different values.
bool QuorvelIMServiceAdapter::setConversationDraft(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::optional<std::string>& draft) {
  return service_.setConversationDraft(conversation, draft);
}

void QuorvelIMServiceAdapter::clearUnreadFriendRequestStatus() {
  service_.clearUnreadFriendRequestStatus();
}

// The pattern of the calls with callbacks: each callback is moved into its own wrapper, which
// leaves the parameters here empty, so neither may be used after the service call. The service
// decides which wrapper to call, and the adapter does not check that exactly one is.
void QuorvelIMServiceAdapter::setConversationTop(
    const std::shared_ptr<QuorvelConversation>& conversation, bool top, QuorvelIMSuccess success,
    QuorvelIMError error) {
  service_.setConversationTop(conversation, top, OnMain(std::move(success)),
                              OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setConversationSilent(
    const std::shared_ptr<QuorvelConversation>& conversation, bool silent, QuorvelIMSuccess success,
    QuorvelIMError error) {
  service_.setConversationSilent(conversation, silent, OnMain(std::move(success)),
                                 OnMain(std::move(error)));
}

// The only call here that both returns a value and takes callbacks. The id comes back directly,
// while the outcome of the send follows on the main queue. A caller on the main queue thus has the
// id before either callback can run, even if the service refuses at once.
int64_t QuorvelIMServiceAdapter::send(const std::shared_ptr<QuorvelConversation>& conversation,
                                      const Content& content, QuorvelSendSuccess success,
                                      QuorvelIMError error) {
  // The service stores the message before its send returns.
  std::shared_ptr<QuorvelMessage> sent =
      service_.send(conversation, content, OnMain(std::move(success)), OnMain(std::move(error)));
  // A null message from the service becomes id 0, so 0 means that there is no message to refer to.
  // The error callback is separate from this and carries the reason, if the service gives one.
  return sent ? sent->messageId : 0;
}

// Unlike send, this returns no message id. Each progress report is queued as a block of its own
// with its own copy of the values, so a report is not overwritten by the next one.
void QuorvelIMServiceAdapter::sendMedia(const std::shared_ptr<QuorvelConversation>& conversation,
                                        const Content& content, QuorvelSendSuccess success,
                                        QuorvelIMProgress progress, QuorvelIMError error) {
  service_.sendMedia(conversation, content, OnMain(std::move(success)), OnMain(std::move(progress)),
                     OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::recall(const std::shared_ptr<QuorvelMessage>& message,
                                     QuorvelIMSuccess success, QuorvelIMError error) {
  service_.recall(message, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::deleteMessage(const std::shared_ptr<QuorvelMessage>& message,
                                            QuorvelIMSuccess success, QuorvelIMError error) {
  service_.deleteMessage(message, OnMain(std::move(success)), OnMain(std::move(error)));
}

// The service hands over the URL as a plain string, while the store's callback takes an optional,
// so success needs a step between the two. Progress and error need none and are wrapped directly.
void QuorvelIMServiceAdapter::uploadMedia(
    const std::string& fileName, const std::string& mediaData, int32_t mediaType,
    std::function<void(std::optional<std::string> remoteURL)> success, QuorvelIMProgress progress,
    QuorvelIMError error) {
  // Wrapped before the call so the lambda below can hold a copy. The optional is built on the
  // service's thread and then copied into the queued block, so success always receives a value,
  // even for an empty URL; failure is told through error alone.
  auto done = OnMain(std::move(success));
  service_.uploadMedia(
      fileName, mediaData, mediaType,
      [done](const std::string& remoteURL) { done(std::optional<std::string>(remoteURL)); },
      OnMain(std::move(progress)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setFavGroup(const std::string& groupId, bool fav,
                                          QuorvelIMSuccess success, QuorvelIMError error) {
  service_.setFavGroup(groupId, fav, OnMain(std::move(success)), OnMain(std::move(error)));
}

// The flag comes before the group id here, the other way round from setFavGroup; the service uses
// the same order in both cases.
void QuorvelIMServiceAdapter::setHiddenGroupMemberName(bool hidden, const std::string& groupId,
                                                       QuorvelIMSuccess success,
                                                       QuorvelIMError error) {
  service_.setHiddenGroupMemberName(hidden, groupId, OnMain(std::move(success)),
                                    OnMain(std::move(error)));
}

// The value is always text, whatever the type says is being changed. Neither is checked against
// the other here, so a type the service does not know is for the service to answer.
void QuorvelIMServiceAdapter::modifyGroupInfo(const std::string& groupId, int32_t type,
                                              const std::string& newValue, const Lines& notifyLines,
                                              const Content& notifyContent,
                                              QuorvelIMSuccess success, QuorvelIMError error) {
  service_.modifyGroupInfo(groupId, type, newValue, Widened(notifyLines), notifyContent,
                           OnMain(std::move(success)), OnMain(std::move(error)));
}

// The widened lines are a temporary that lives until the service call returns; a service that
// works on them later needs its own copy. The same holds for the other group calls that use
// Widened.
void QuorvelIMServiceAdapter::dismissGroup(const std::string& groupId, const Lines& notifyLines,
                                           const Content& notifyContent, QuorvelIMSuccess success,
                                           QuorvelIMError error) {
  service_.dismissGroup(groupId, Widened(notifyLines), notifyContent, OnMain(std::move(success)),
                        OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::quitGroup(const std::string& groupId, const Lines& notifyLines,
                                        const Content& notifyContent, QuorvelIMSuccess success,
                                        QuorvelIMError error) {
  service_.quitGroup(groupId, Widened(notifyLines), notifyContent, OnMain(std::move(success)),
                     OnMain(std::move(error)));
}

// One call covers both directions: isSet goes to the service next to the ids, and the whole list
// of members shares one pair of callbacks, so there is no separate answer for each member.
void QuorvelIMServiceAdapter::setGroupManager(const std::string& groupId, bool isSet,
                                              const std::vector<std::string>& memberUserIds,
                                              const Lines& notifyLines,
                                              const Content& notifyContent,
                                              QuorvelIMSuccess success, QuorvelIMError error) {
  service_.setGroupManager(groupId, isSet, memberUserIds, Widened(notifyLines), notifyContent,
                           OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setGroupMemberMute(const std::string& groupId,
                                                 const std::vector<std::string>& memberUserIds,
                                                 bool muted, const Lines& notifyLines,
                                                 const Content& notifyContent,
                                                 QuorvelIMSuccess success, QuorvelIMError error) {
  service_.setGroupMemberMute(groupId, memberUserIds, muted, Widened(notifyLines), notifyContent,
                              OnMain(std::move(success)), OnMain(std::move(error)));
}

// The members come before the group id, as in kickoffMembers, while setGroupManager and
// setGroupMemberMute take the group first.
void QuorvelIMServiceAdapter::addMembers(const std::vector<std::string>& memberUserIds,
                                         const std::string& groupId, const Lines& notifyLines,
                                         const Content& notifyContent, QuorvelIMSuccess success,
                                         QuorvelIMError error) {
  service_.addMembers(memberUserIds, groupId, Widened(notifyLines), notifyContent,
                      OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::kickoffMembers(const std::vector<std::string>& memberUserIds,
                                             const std::string& groupId, const Lines& notifyLines,
                                             const Content& notifyContent, QuorvelIMSuccess success,
                                             QuorvelIMError error) {
  service_.kickoffMembers(memberUserIds, groupId, Widened(notifyLines), notifyContent,
                          OnMain(std::move(success)), OnMain(std::move(error)));
}

// The group id and the new owner's id have the same type, so swapping them would compile and ask
// for something quite different.
void QuorvelIMServiceAdapter::transferGroup(const std::string& groupId,
                                            const std::string& newOwnerUserId,
                                            const Lines& notifyLines, const Content& notifyContent,
                                            QuorvelIMSuccess success, QuorvelIMError error) {
  service_.transferGroup(groupId, newOwnerUserId, Widened(notifyLines), notifyContent,
                         OnMain(std::move(success)), OnMain(std::move(error)));
}

// Three strings in a row, group, member and alias, must keep this order, since the compiler cannot
// tell them apart.
void QuorvelIMServiceAdapter::modifyGroupAlias(const std::string& groupId,
                                               const std::string& memberUserId,
                                               const std::string& alias, const Lines& notifyLines,
                                               const Content& notifyContent,
                                               QuorvelIMSuccess success, QuorvelIMError error) {
  service_.modifyGroupAlias(groupId, memberUserId, alias, Widened(notifyLines), notifyContent,
                            OnMain(std::move(success)), OnMain(std::move(error)));
}

// An absent group id or avatar is passed on as absent; no default is filled in here. The id that
// counts afterwards is the one given to success, which need not have been known to the caller.
void QuorvelIMServiceAdapter::createGroup(const std::optional<std::string>& groupId,
                                          const std::string& name,
                                          const std::optional<std::string>& avatar, int32_t type,
                                          const std::vector<std::string>& members,
                                          const Lines& notifyLines, const Content& notifyContent,
                                          std::function<void(std::string groupId)> success,
                                          QuorvelIMError error) {
  // The id arrives as a reference that may end with the service's callback, so OnMain copies the
  // string into the block before the store's function receives it by value.
  auto done = OnMain(std::move(success));
  service_.createGroup(
      groupId, name, avatar, type, members, Widened(notifyLines), notifyContent,
      [done](const std::string& created) { done(created); }, OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setFriend(const std::string& userId, const std::string& alias,
                                        QuorvelIMSuccess success, QuorvelIMError error) {
  service_.setFriend(userId, alias, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setBlackList(const std::string& userId, bool isBlackListed,
                                           QuorvelIMSuccess success, QuorvelIMError error) {
  service_.setBlackList(userId, isBlackListed, OnMain(std::move(success)),
                        OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::deleteFriend(const std::string& userId, QuorvelIMSuccess success,
                                           QuorvelIMError error) {
  service_.deleteFriend(userId, OnMain(std::move(success)), OnMain(std::move(error)));
}

// mode and page are both int32_t and follow each other, so a swap would go unnoticed. Neither is
// checked for range here.
void QuorvelIMServiceAdapter::searchUser(
    const std::string& keyword, int32_t mode, int32_t page,
    std::function<void(std::vector<std::shared_ptr<QuorvelUserInfo>>)> success,
    QuorvelIMError error) {
  // The list is copied into the queued block, but its elements are shared pointers, so the user
  // objects are the ones the service gave. A search that succeeds without a match would pass an
  // empty list.
  auto found = OnMain(std::move(success));
  service_.searchUser(
      keyword, mode, page, [found](const QuorvelIMService::UserInfos& users) { found(users); },
      OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::sendFriendRequest(const std::string& userId,
                                                const std::string& reason, QuorvelIMSuccess success,
                                                QuorvelIMError error) {
  service_.sendFriendRequest(userId, reason, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::handleFriendRequest(const std::string& userId, bool accept,
                                                  QuorvelIMSuccess success, QuorvelIMError error) {
  service_.handleFriendRequest(userId, accept, OnMain(std::move(success)),
                               OnMain(std::move(error)));
}

// The four texts share one type, and only status separates the first two from the last two, so
// their order needs care when this call is changed.
void QuorvelIMServiceAdapter::createChannel(
    const std::string& name, const std::string& avatar, int32_t status,
    const std::string& description, const std::string& extra,
    std::function<void(std::shared_ptr<QuorvelChannelInfo>)> success, QuorvelIMError error) {
  // The lambda below fixes the argument as a shared pointer. Its copy in the block keeps the
  // channel object alive until success has run, even if the service lets go of it first.
  auto created = OnMain(std::move(success));
  service_.createChannel(
      name, avatar, status, description, extra,
      [created](const std::shared_ptr<QuorvelChannelInfo>& info) { created(info); },
      OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::modifyChannelInfo(const std::string& channelId, int32_t type,
                                                const std::string& newValue,
                                                QuorvelIMSuccess success, QuorvelIMError error) {
  service_.modifyChannelInfo(channelId, type, newValue, OnMain(std::move(success)),
                             OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::listenChannel(const std::string& channelId, bool listen,
                                            QuorvelIMSuccess success, QuorvelIMError error) {
  service_.listenChannel(channelId, listen, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::destroyChannel(const std::string& channelId, QuorvelIMSuccess success,
                                             QuorvelIMError error) {
  service_.destroyChannel(channelId, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::searchChannel(
    const std::string& keyword,
    std::function<void(std::vector<std::shared_ptr<QuorvelChannelInfo>>)> success,
    QuorvelIMError error) {
  // Handled like the user search: the list is copied, the channel objects are shared.
  auto found = OnMain(std::move(success));
  service_.searchChannel(
      keyword, [found](const QuorvelIMService::ChannelInfos& channels) { found(channels); },
      OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::joinChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                                           QuorvelIMError error) {
  service_.joinChatroom(chatroomId, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::quitChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                                           QuorvelIMError error) {
  service_.quitChatroom(chatroomId, OnMain(std::move(success)), OnMain(std::move(error)));
}

// The policy number is passed on without a range check.
void QuorvelIMServiceAdapter::setUserSearchPrivacyPolicy(int32_t policy, QuorvelIMSuccess success,
                                                         QuorvelIMError error) {
  service_.setUserSearchPrivacyPolicy(policy, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setGlobalSilent(bool silent, QuorvelIMSuccess success,
                                              QuorvelIMError error) {
  service_.setGlobalSilent(silent, OnMain(std::move(success)), OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::setHiddenNotificationDetail(bool hidden, QuorvelIMSuccess success,
                                                          QuorvelIMError error) {
  service_.setHiddenNotificationDetail(hidden, OnMain(std::move(success)),
                                       OnMain(std::move(error)));
}

void QuorvelIMServiceAdapter::modifyMyInfo(const std::map<int32_t, std::string>& values,
                                           QuorvelIMSuccess success, QuorvelIMError error) {
  // The map is rebuilt because its int32_t keys do not match the service's value type. Each pair
  // is copied, so an entry {2, "x"} keeps its number and text, and an empty map gives an empty set
  // of values. The copy is a local and ends when this call returns.
  QuorvelIMService::ProfileValues widened(values.begin(), values.end());
  service_.modifyMyInfo(widened, OnMain(std::move(success)), OnMain(std::move(error)));
}
