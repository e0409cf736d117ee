/*
 * Stands in for the IM service by logging every call and answering in one of two ways. Synchronous
 * queries answer at once from public fields and maps that the test fills. Asynchronous operations
 * go through Plain or WithValue, which store the caller's callbacks in the recorded call until the
 * test runs succeed or fail. Completing an operation runs just the callback and leaves the
 * prepared state alone, so a test that wants a later query to show the change must edit that state
 * itself.
 */
#include "tests/support/session_store/recording_im_service.h"

#include <utility>

using Lines = std::vector<int32_t>;
using Ids = std::vector<std::string>;
using Content = std::shared_ptr<QuorvelMessageContent>;

// For operations whose success carries no value. The callbacks are captured by value, so the test
// may complete the call long after the caller has returned; failWith is left unset, and failures
// go through fail.
void RecordingIMService::Plain(std::string name, std::vector<std::any> args,
                               QuorvelIMSuccess success, QuorvelIMError error) {
  RecordedCall& call = log.add(std::move(name), std::move(args));
  // The value is ignored, so an empty any will do. Callers may pass no callback, and an empty
  // std::function would throw when called.
  call.succeed = [success](std::any) {
    if (success) success();
  };
  call.fail = [error](int64_t code) {
    // IM codes reach the caller as 32-bit values, so a test should pass one that fits.
    if (error) error(static_cast<int32_t>(code));
  };
}

// Like Plain, for operations whose success delivers a T. The test must pass succeed an any holding
// exactly T, because any_cast does no conversions and throws std::bad_any_cast on a mismatch; with
// no success callback the value is not looked at.
template <typename T>
void RecordingIMService::WithValue(std::string name, std::vector<std::any> args,
                                   std::function<void(T)> success, QuorvelIMError error) {
  RecordedCall& call = log.add(std::move(name), std::move(args));
  call.succeed = [success](std::any value) {
    if (success) success(std::any_cast<T>(std::move(value)));
  };
  call.fail = [error](int64_t code) {
    if (error) error(static_cast<int32_t>(code));
  };
}

int64_t RecordingIMService::getUnreadFriendRequestStatus() {
  log.add("getUnreadFriendRequestStatus");
  return unreadFriendRequestStatus;
}

bool RecordingIMService::isGlobalSilent() {
  log.add("isGlobalSilent");
  return globalSilent;
}

bool RecordingIMService::isHiddenNotificationDetail() {
  log.add("isHiddenNotificationDetail");
  return hiddenNotificationDetail;
}

std::shared_ptr<QuorvelUserInfo> RecordingIMService::getUserInfo(const std::string& userId,
                                                                 bool refresh) {
  // |refresh| is recorded for the test to check but does not change the answer.
  log.add("getUserInfo", {userId, refresh});
  auto it = users.find(userId);
  // A user the test did not prepare comes back as null.
  return it == users.end() ? nullptr : it->second;
}

std::shared_ptr<QuorvelMessage> RecordingIMService::getMessage(int64_t messageId) {
  log.add("getMessage", {messageId});
  auto it = messages.find(messageId);
  // Hands out the stored object itself and not a copy, so a later updateMessage shows through
  // pointers fetched earlier.
  return it == messages.end() ? nullptr : it->second;
}

bool RecordingIMService::deleteMessage(int64_t messageId) {
  log.add("deleteMessage", {messageId});
  // True only if the message was there: deleting the same id twice gives true, then false.
  return messages.erase(messageId) > 0;
}

bool RecordingIMService::setMediaMessagePlayed(int64_t messageId) {
  log.add("setMediaMessagePlayed", {messageId});
  // Reports whether the message exists; the message itself is not marked as played.
  return messages.count(messageId) > 0;
}

void RecordingIMService::removeConversation(
    const std::shared_ptr<QuorvelConversation>& conversation, bool clearMessage) {
  // Prepared messages stay in place even when |clearMessage| is true.
  log.add("removeConversation", {conversation, clearMessage});
}

void RecordingIMService::updateMessage(int64_t messageId, const Content& content) {
  log.add("updateMessage", {messageId, content});
  // An unknown id is logged and otherwise ignored. For a known one the content pointer is replaced
  // inside the shared message, so later changes to |content| by its owner are visible there too.
  if (auto it = messages.find(messageId); it != messages.end()) it->second->content = content;
}

std::shared_ptr<QuorvelGroupInfo> RecordingIMService::getGroupInfo(const std::string& groupId,
                                                                   bool refresh) {
  log.add("getGroupInfo", {groupId, refresh});
  auto it = groups.find(groupId);
  return it == groups.end() ? nullptr : it->second;
}

std::shared_ptr<QuorvelGroupMember> RecordingIMService::getGroupMember(
    const std::string& groupId, const std::string& memberUserId) {
  log.add("getGroupMember", {groupId, memberUserId});
  auto it = groupMembers.find(groupId);
  // An unknown group and an unknown member both end in null. Prepared lists must hold no null
  // entries, since the search dereferences each one it passes.
  if (it == groupMembers.end()) return nullptr;
  for (const auto& member : it->second) {
    if (member->memberUserId == memberUserId) return member;
  }
  return nullptr;
}

std::vector<std::shared_ptr<QuorvelGroupMember>> RecordingIMService::getGroupMembers(
    const std::string& groupId, bool forceUpdate) {
  log.add("getGroupMembers", {groupId, forceUpdate});
  auto it = groupMembers.find(groupId);
  // The caller gets its own copy of the list, but the members in it are shared with the prepared
  // ones. An unknown group gives an empty list.
  return it == groupMembers.end() ? std::vector<std::shared_ptr<QuorvelGroupMember>>() : it->second;
}

bool RecordingIMService::setConversationDraft(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::optional<std::string>& draft) {
  // The draft is not kept anywhere but in the log, where a cleared draft (no value) stays distinct
  // from an empty string.
  log.add("setConversationDraft", {conversation, draft});
  return true;
}

bool RecordingIMService::isBlackListed(const std::string& userId) {
  log.add("isBlackListed", {userId});
  // Answers from the prepared set, which setBlackList does not touch.
  return blackList.count(userId) > 0;
}

bool RecordingIMService::isFavGroup(const std::string& groupId) {
  log.add("isFavGroup", {groupId});
  return favouriteGroups.count(groupId) > 0;
}

bool RecordingIMService::isHiddenGroupMemberName(const std::string& groupId) {
  log.add("isHiddenGroupMemberName", {groupId});
  return groupsHidingMemberNames.count(groupId) > 0;
}

void RecordingIMService::clearUnreadFriendRequestStatus() {
  log.add("clearUnreadFriendRequestStatus");
  // Takes effect at once, so the next getUnreadFriendRequestStatus returns 0 without the test's
  // help.
  unreadFriendRequestStatus = 0;
}

void RecordingIMService::setConversationTop(const std::shared_ptr<QuorvelConversation>& c, bool top,
                                            QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("setConversationTop", {c, top}, std::move(s), std::move(e));
}

void RecordingIMService::setConversationSilent(const std::shared_ptr<QuorvelConversation>& c,
                                               bool silent, QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("setConversationSilent", {c, silent}, std::move(s), std::move(e));
}

// Returns the prepared id straight away, while the send itself stays open until the test completes
// it. Success takes a pair of int64_t: the pair (7, 9) calls the callback with 7 and 9, whereas a
// pair of plain ints would throw.
int64_t RecordingIMService::send(const std::shared_ptr<QuorvelConversation>& c,
                                 const Content& content, QuorvelSendSuccess s, QuorvelIMError e) {
  WithValue<std::pair<int64_t, int64_t>>(
      "send", {c, content},
      [s](std::pair<int64_t, int64_t> answer) {
        // WithValue sees this wrapper, which is never empty, so a missing callback has to be
        // caught here.
        if (s) s(answer.first, answer.second);
      },
      std::move(e));
  return storedMessageId;
}

void RecordingIMService::sendMedia(const std::shared_ptr<QuorvelConversation>& c,
                                   const Content& content, QuorvelSendSuccess s,
                                   QuorvelIMProgress progress, QuorvelIMError e) {
  // Kept outside the recorded call so that the test can report progress before completing it.
  // There is one slot, shared with uploadMedia, and the latest call wins.
  lastProgress = progress;
  WithValue<std::pair<int64_t, int64_t>>(
      "sendMedia", {c, content},
      [s](std::pair<int64_t, int64_t> answer) {
        if (s) s(answer.first, answer.second);
      },
      std::move(e));
}

void RecordingIMService::recall(const std::shared_ptr<QuorvelMessage>& m, QuorvelIMSuccess s,
                                QuorvelIMError e) {
  Plain("recall", {m}, std::move(s), std::move(e));
}

void RecordingIMService::deleteMessage(const std::shared_ptr<QuorvelMessage>& m, QuorvelIMSuccess s,
                                       QuorvelIMError e) {
  // Logged under a name of its own, so counting "deleteMessage" finds just the overload that takes
  // an id. The prepared messages are not changed.
  Plain("deleteRemoteMessage", {m}, std::move(s), std::move(e));
}

void RecordingIMService::uploadMedia(const std::string& fileName, const std::string& data,
                                     int32_t mediaType,
                                     std::function<void(std::optional<std::string>)> s,
                                     QuorvelIMProgress progress, QuorvelIMError e) {
  lastProgress = progress;
  // succeed needs a std::optional<std::string>, even when there is a value; a bare std::string
  // would fail the cast.
  WithValue<std::optional<std::string>>("uploadMedia", {fileName, data, mediaType}, std::move(s),
                                        std::move(e));
}

void RecordingIMService::setFavGroup(const std::string& g, bool fav, QuorvelIMSuccess s,
                                     QuorvelIMError e) {
  // favouriteGroups stays as prepared, so isFavGroup gives its old answer after success.
  Plain("setFavGroup", {g, fav}, std::move(s), std::move(e));
}

void RecordingIMService::setHiddenGroupMemberName(bool hidden, const std::string& g,
                                                  QuorvelIMSuccess s, QuorvelIMError e) {
  // The flag is argument 0 and the group argument 1, the reverse of setFavGroup.
  Plain("setHiddenGroupMemberName", {hidden, g}, std::move(s), std::move(e));
}

void RecordingIMService::modifyGroupInfo(const std::string& g, int32_t type,
                                         const std::string& value, const Lines& lines,
                                         const Content& content, QuorvelIMSuccess s,
                                         QuorvelIMError e) {
  // The recorded order follows the parameters: lines are argument 3, read as std::vector<int32_t>,
  // and the content is argument 4.
  Plain("modifyGroupInfo", {g, type, value, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::dismissGroup(const std::string& g, const Lines& lines,
                                      const Content& content, QuorvelIMSuccess s,
                                      QuorvelIMError e) {
  // A null content is still recorded, as a null pointer at index 2, so the argument count does not
  // depend on it.
  Plain("dismissGroup", {g, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::quitGroup(const std::string& g, const Lines& lines, const Content& content,
                                   QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("quitGroup", {g, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::setGroupManager(const std::string& g, bool isSet, const Ids& members,
                                         const Lines& lines, const Content& content,
                                         QuorvelIMSuccess s, QuorvelIMError e) {
  // The flag comes before the members here, while setGroupMemberMute records the members first;
  // indexes do not carry over between the two.
  Plain("setGroupManager", {g, isSet, members, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::setGroupMemberMute(const std::string& g, const Ids& members, bool muted,
                                            const Lines& lines, const Content& content,
                                            QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("setGroupMemberMute", {g, members, muted, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::addMembers(const Ids& members, const std::string& g, const Lines& lines,
                                    const Content& content, QuorvelIMSuccess s, QuorvelIMError e) {
  // Members are argument 0 and the group argument 1, unlike the group calls above that start with
  // the group.
  Plain("addMembers", {members, g, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::kickoffMembers(const Ids& members, const std::string& g,
                                        const Lines& lines, const Content& content,
                                        QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("kickoffMembers", {members, g, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::transferGroup(const std::string& g, const std::string& owner,
                                       const Lines& lines, const Content& content,
                                       QuorvelIMSuccess s, QuorvelIMError e) {
  // The prepared group info keeps its old owner after success.
  Plain("transferGroup", {g, owner, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::modifyGroupAlias(const std::string& g, const std::string& member,
                                          const std::string& alias, const Lines& lines,
                                          const Content& content, QuorvelIMSuccess s,
                                          QuorvelIMError e) {
  // Three strings in a row, so a mix-up of member and alias shows only by index: 1 is the member,
  // 2 the alias.
  Plain("modifyGroupAlias", {g, member, alias, lines, content}, std::move(s), std::move(e));
}

void RecordingIMService::createGroup(const std::optional<std::string>& groupId,
                                     const std::string& name,
                                     const std::optional<std::string>& avatar, int32_t type,
                                     const Ids& members, const Lines& lines, const Content& content,
                                     std::function<void(std::string)> s, QuorvelIMError e) {
  // succeed needs a real std::string; a bare literal is stored in the any as const char* and fails
  // the cast.
  WithValue<std::string>("createGroup", {groupId, name, avatar, type, members, lines, content},
                         std::move(s), std::move(e));
}

void RecordingIMService::setFriend(const std::string& userId, const std::string& alias,
                                   QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("setFriend", {userId, alias}, std::move(s), std::move(e));
}

void RecordingIMService::setBlackList(const std::string& userId, bool listed, QuorvelIMSuccess s,
                                      QuorvelIMError e) {
  // Adding and removing share one name in the log; argument 1, a bool, tells them apart.
  Plain("setBlackList", {userId, listed}, std::move(s), std::move(e));
}

void RecordingIMService::deleteFriend(const std::string& userId, QuorvelIMSuccess s,
                                      QuorvelIMError e) {
  Plain("deleteFriend", {userId}, std::move(s), std::move(e));
}

void RecordingIMService::searchUser(
    const std::string& keyword, int32_t mode, int32_t page,
    std::function<void(std::vector<std::shared_ptr<QuorvelUserInfo>>)> s, QuorvelIMError e) {
  // For a search without hits, pass an empty vector of this exact type, not an empty any.
  WithValue<std::vector<std::shared_ptr<QuorvelUserInfo>>>("searchUser", {keyword, mode, page},
                                                           std::move(s), std::move(e));
}

void RecordingIMService::sendFriendRequest(const std::string& userId, const std::string& reason,
                                           QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("sendFriendRequest", {userId, reason}, std::move(s), std::move(e));
}

void RecordingIMService::handleFriendRequest(const std::string& userId, bool accept,
                                             QuorvelIMSuccess s, QuorvelIMError e) {
  // Accepting and refusing are one call, told apart by argument 1; neither lowers
  // unreadFriendRequestStatus.
  Plain("handleFriendRequest", {userId, accept}, std::move(s), std::move(e));
}

void RecordingIMService::createChannel(const std::string& name, const std::string& avatar,
                                       int32_t status, const std::string& description,
                                       const std::string& extra,
                                       std::function<void(std::shared_ptr<QuorvelChannelInfo>)> s,
                                       QuorvelIMError e) {
  // To deliver a null channel, the any must hold a null shared_ptr of this type, as a bare nullptr
  // has another type.
  WithValue<std::shared_ptr<QuorvelChannelInfo>>(
      "createChannel", {name, avatar, status, description, extra}, std::move(s), std::move(e));
}

void RecordingIMService::modifyChannelInfo(const std::string& channelId, int32_t type,
                                           const std::string& value, QuorvelIMSuccess s,
                                           QuorvelIMError e) {
  Plain("modifyChannelInfo", {channelId, type, value}, std::move(s), std::move(e));
}

void RecordingIMService::listenChannel(const std::string& channelId, bool listen,
                                       QuorvelIMSuccess s, QuorvelIMError e) {
  // Subscribing and unsubscribing are both logged as "listenChannel", so a count by name includes
  // both.
  Plain("listenChannel", {channelId, listen}, std::move(s), std::move(e));
}

void RecordingIMService::destroyChannel(const std::string& channelId, QuorvelIMSuccess s,
                                        QuorvelIMError e) {
  Plain("destroyChannel", {channelId}, std::move(s), std::move(e));
}

void RecordingIMService::searchChannel(
    const std::string& keyword,
    std::function<void(std::vector<std::shared_ptr<QuorvelChannelInfo>>)> s, QuorvelIMError e) {
  WithValue<std::vector<std::shared_ptr<QuorvelChannelInfo>>>("searchChannel", {keyword},
                                                              std::move(s), std::move(e));
}

void RecordingIMService::joinChatroom(const std::string& id, QuorvelIMSuccess s, QuorvelIMError e) {
  Plain("joinChatroom", {id}, std::move(s), std::move(e));
}

void RecordingIMService::quitChatroom(const std::string& id, QuorvelIMSuccess s, QuorvelIMError e) {
  // No membership is tracked, so quitting a room that was never joined is recorded like any other
  // call.
  Plain("quitChatroom", {id}, std::move(s), std::move(e));
}

void RecordingIMService::setUserSearchPrivacyPolicy(int32_t policy, QuorvelIMSuccess s,
                                                    QuorvelIMError e) {
  Plain("setUserSearchPrivacyPolicy", {policy}, std::move(s), std::move(e));
}

void RecordingIMService::setGlobalSilent(bool silent, QuorvelIMSuccess s, QuorvelIMError e) {
  // isGlobalSilent goes on returning the prepared globalSilent until the test changes that field.
  Plain("setGlobalSilent", {silent}, std::move(s), std::move(e));
}

void RecordingIMService::setHiddenNotificationDetail(bool hidden, QuorvelIMSuccess s,
                                                     QuorvelIMError e) {
  Plain("setHiddenNotificationDetail", {hidden}, std::move(s), std::move(e));
}

void RecordingIMService::modifyMyInfo(const std::map<int32_t, std::string>& values,
                                      QuorvelIMSuccess s, QuorvelIMError e) {
  // The whole map is one argument, so several changed values still make one recorded call.
  Plain("modifyMyInfo", {values}, std::move(s), std::move(e));
}
