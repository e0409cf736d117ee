/*
 * Stands in for the native IM bridge: calls are written to log, reads answer from fields the test
 * has filled, and sends park their completion until the test calls succeed or fail on the entry.
 * Flat and Valued do that parking, the first for a bare code, the second for a typed result.
 * Conversation lists can also pass through give, which remembers the last list handed out and can
 * answer with the differences alone. connect and disconnect maintain currentUser, which the
 * display names and the channel ownership flag depend on. A few lookups, such as userDisplayName
 * and groupDisplayName, leave no entry in log.
 */
#include "tests/support/session_store/recording_native_im_bridge.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

namespace {

// The message maps are looked up by the id the item itself computes, so a test should fill them
// using id() on the same conversation.
std::string KeyOf(const QuorvelConversationItem& conversation) { return conversation.id(); }

// Builds the key for calls that pass a type and a target instead of an item: type 1 and target
// "g7" give "1:g7". The timestamp maps must be filled with keys in this form.
std::string KeyOf(int64_t type, const std::string& targetId) {
  return std::to_string(type) + ":" + targetId;
}

// A missing key yields a value-initialized result, an empty vector for the message maps and 0 for
// the int64_t ones, so a test need only fill what it cares about. The map is const and a lookup
// adds no entry to it.
template <typename Map>
typename Map::mapped_type Find(const Map& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type() : it->second;
}

}  // namespace

// Parks a completion that takes a code and a failed flag. succeed reports (0, false) and ignores
// the value it is given; fail(403) reports (403, true).
void RecordingNativeIMBridge::Flat(std::string name, std::vector<std::any> args,
                                   QuorvelIMCompletion result) {
  RecordedCall& call = log.add(std::move(name), std::move(args));
  // The closure holds its own copy of the completion, so the entry can be finished long after the
  // call has returned. Nothing clears that copy, and a second succeed would run it again.
  call.succeed = [result](std::any) {
    // Callers may pass no completion, and invoking an empty std::function throws
    // std::bad_function_call.
    if (result) result(0, false);
  };
  call.fail = [result](int64_t code) {
    if (result) result(code, true);
  };
}

// The typed counterpart of Flat: the test hands succeed a value, which reaches the caller wrapped
// in a QuorvelIMResult.
template <typename T>
void RecordingNativeIMBridge::Valued(std::string name, std::vector<std::any> args,
                                     std::function<void(QuorvelIMResult<T>)> result) {
  RecordedCall& call = log.add(std::move(name), std::move(args));
  call.succeed = [result](std::any value) {
    // any_cast needs exactly T. For createGroup, where T is std::string, a bare string literal is
    // stored as const char* and throws std::bad_any_cast, so pass std::string("g1"). The cast runs
    // only when there is a completion to call.
    if (result) result(QuorvelIMResult<T>::success(std::any_cast<T>(std::move(value))));
  };
  call.fail = [result](int64_t code) {
    if (result) result(QuorvelIMResult<T>::failure(code));
  };
}

// The closure is kept in a public member, and the test plays the native side by calling it.
// Setting another replaces the former one; the same holds for the other setOn methods below.
void RecordingNativeIMBridge::setOnStatusChange(std::function<void(int64_t)> closure) {
  log.add("setOnStatusChange");
  onStatusChange = std::move(closure);
}

void RecordingNativeIMBridge::setOnDataChanged(std::function<void()> closure) {
  log.add("setOnDataChanged");
  onDataChanged = std::move(closure);
}

void RecordingNativeIMBridge::setOnMessagesReceived(
    std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) {
  log.add("setOnMessagesReceived");
  onMessagesReceived = std::move(closure);
}

// Recall and deletion have separate observers that each carry just an int64_t, so a test chooses
// the event by which member it calls.
void RecordingNativeIMBridge::setOnMessageRecalled(std::function<void(int64_t)> closure) {
  log.add("setOnMessageRecalled");
  onMessageRecalled = std::move(closure);
}

void RecordingNativeIMBridge::setOnMessageDeleted(std::function<void(int64_t)> closure) {
  log.add("setOnMessageDeleted");
  onMessageDeleted = std::move(closure);
}

void RecordingNativeIMBridge::setOnBusinessNotification(
    std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure) {
  log.add("setOnBusinessNotification");
  onBusinessNotification = std::move(closure);
}

void RecordingNativeIMBridge::setOnTypingChanged(std::function<void(std::string)> closure) {
  log.add("setOnTypingChanged");
  onTypingChanged = std::move(closure);
}

// Replaces the whole table and does not merge: a group left out of names falls back to its id in
// groupDisplayName.
void RecordingNativeIMBridge::setGroupNamesById(std::map<std::string, std::string> names) {
  // Logging has to come first, since it copies names and the next line moves them away.
  log.add("setGroupNamesById", {names});
  groupNames = std::move(names);
}

bool RecordingNativeIMBridge::connect(const QuorvelLoginSession& session) {
  log.add("connect", {session});
  // A refused connect leaves currentUser as it was, so a user from an earlier successful connect
  // stays in place.
  if (connectAnswer) currentUser = session.userId;
  return connectAnswer;
}

// Clears the user and the group names whatever clearSession says; the flag is only recorded. The
// lists and maps filled by the test survive, so a later connect sees the same data.
void RecordingNativeIMBridge::disconnect(bool clearSession) {
  log.add("disconnect", {clearSession});
  currentUser.clear();
  groupNames.clear();
}

std::vector<QuorvelConversationItem> RecordingNativeIMBridge::loadConversations() {
  log.add("loadConversations");
  // A since of 0 makes give fill wholeList every time, so the dereference has a value. The call
  // also counts as a delivery: it raises the list number and becomes the base for the next
  // differences. Without givesChanges the rows go out in the order the test stored them, unsorted.
  if (givesChanges) return std::move(*give(givenConversations_, conversations, 0).wholeList);
  return conversations;
}

// Works like loadConversations but keeps its own GivenList, so the two lists are numbered
// independently and loading one does not disturb the other's differences.
std::vector<QuorvelConversationItem> RecordingNativeIMBridge::loadGroupConversations() {
  log.add("loadGroupConversations");
  if (givesChanges) return std::move(*give(givenGroups_, groupRows(), 0).wholeList);
  return groupRows();
}

// Derived from conversations on each call, so a test changes one list and both loads follow. Type
// 1 marks the rows that count as groups, and they keep their relative order.
std::vector<QuorvelConversationItem> RecordingNativeIMBridge::groupRows() const {
  std::vector<QuorvelConversationItem> groups;
  for (const QuorvelConversationItem& item : conversations) {
    if (item.conversationType == 1) groups.push_back(item);
  }
  return groups;
}

QuorvelConversationListChanges RecordingNativeIMBridge::loadConversationChanges(uint64_t since) {
  // With givesChanges off the interface's own implementation answers, and this method adds no
  // entry under its own name.
  if (!givesChanges) return QuorvelNativeIMBridgeInterface::loadConversationChanges(since);
  QuorvelConversationListChanges changes = give(givenConversations_, conversations, since);
  // Logged after give because the second argument depends on the answer: true means the caller got
  // differences, false a whole list.
  log.add("loadConversationChanges", {since, !changes.wholeList.has_value()});
  return changes;
}

QuorvelConversationListChanges RecordingNativeIMBridge::loadGroupConversationChanges(
    uint64_t since) {
  if (!givesChanges) return QuorvelNativeIMBridgeInterface::loadGroupConversationChanges(since);
  QuorvelConversationListChanges changes = give(givenGroups_, groupRows(), since);
  log.add("loadGroupConversationChanges", {since, !changes.wholeList.has_value()});
  return changes;
}

// Hands out the next numbered list, as differences if the caller holds the latest one and whole
// otherwise. With given.number at 4, since 4 yields differences based on 4 and numbered 5, while
// since 3 yields the whole list, also numbered 5. The number rises on each call, even when no row
// has changed.
QuorvelConversationListChanges RecordingNativeIMBridge::give(
    GivenList& given, std::vector<QuorvelConversationItem> rows, uint64_t since) {
  // Uses the real bridge's ordering, and the stable sort keeps rows that compare equal in the
  // order the test gave them. changedRows inherits this order.
  std::stable_sort(rows.begin(), rows.end(), &QuorvelNativeIMBridge::conversationSortOrder);
  QuorvelConversationListChanges changes;
  changes.basedOn = given.number;
  changes.listNumber = ++given.number;
  // The test for 0 matters when the base number is itself 0: since would then equal it, and a
  // caller holding nothing would get differences instead of a list.
  if (since == 0 || since != changes.basedOn) {
    changes.wholeList = rows;
  } else {
    // Holds pointers into given.rows, so that vector must stay untouched until the comparison is
    // finished.
    std::map<QuorvelConversationListKey, const QuorvelConversationItem*> before;
    for (const QuorvelConversationItem& row : given.rows) {
      before.emplace(QuorvelConversationListKey{row.conversationType, row.targetId}, &row);
    }
    std::set<QuorvelConversationListKey> keys;
    for (const QuorvelConversationItem& row : rows) {
      QuorvelConversationListKey key{row.conversationType, row.targetId};
      auto earlier = before.find(key);
      // Reports a row if it is new or if its content differs. A row that merely ends up at another
      // position, with equal content, is not reported.
      if (earlier == before.end() || !(*earlier->second == row)) {
        keys.insert(key);
        changes.changedRows.push_back(row);
      }
      // Ticking off the rows seen leaves in before just those that have disappeared.
      if (earlier != before.end()) before.erase(earlier);
    }
    // A removed row adds its key but no row, which is how a caller recognises removal. From A, B,
    // C to A, changed B, D, changedRows holds B and D while changedKeys holds B, C and D.
    for (const auto& [key, row] : before) keys.insert(key);
    changes.changedKeys.assign(keys.begin(), keys.end());
  }
  // Runs for both kinds of answer, since a whole list is also the base for the next call. It must
  // stay after the comparison, which still reads the old rows.
  given.rows = std::move(rows);
  return changes;
}

// refresh is recorded but does not alter the answer, here and in the three loads that follow; to
// imitate fresh data a test changes the field between calls.
std::vector<QuorvelContactItem> RecordingNativeIMBridge::loadContacts(bool refresh) {
  log.add("loadContacts", {refresh});
  return contacts;
}

std::vector<QuorvelFriendRequestItem> RecordingNativeIMBridge::loadFriendRequests(bool refresh) {
  log.add("loadFriendRequests", {refresh});
  return friendRequests;
}

std::vector<std::string> RecordingNativeIMBridge::loadBlockedUserIds(bool refresh) {
  log.add("loadBlockedUserIds", {refresh});
  return blockedUserIds;
}

std::vector<QuorvelChannelItem> RecordingNativeIMBridge::loadChannels(bool refresh) {
  log.add("loadChannels", {refresh});
  return channels;
}

QuorvelSearchPrivacyPolicy RecordingNativeIMBridge::userSearchPrivacyPolicy() {
  log.add("userSearchPrivacyPolicy");
  return privacyPolicy;
}

// The anchor is recorded only, so the conversation's list comes back the same wherever the caller
// wants to start.
std::vector<QuorvelDisplayMessage> RecordingNativeIMBridge::loadMessages(
    const QuorvelConversationItem& conversation, std::optional<int64_t> anchorMessageId) {
  log.add("loadMessages", {conversation, anchorMessageId});
  return Find(messagesByConversation, KeyOf(conversation));
}

// Neither messageId nor count trims the answer. A test that needs a short or empty page has to
// store exactly that page.
std::vector<QuorvelDisplayMessage> RecordingNativeIMBridge::loadOlderMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  log.add("loadOlderMessages", {conversation, messageId, count});
  return Find(olderMessagesByConversation, KeyOf(conversation));
}

std::vector<QuorvelDisplayMessage> RecordingNativeIMBridge::loadNewerMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  log.add("loadNewerMessages", {conversation, messageId, count});
  return Find(newerMessagesByConversation, KeyOf(conversation));
}

// Results are chosen by conversation and not by keyword, whereas searchGroups below chooses by
// keyword.
std::vector<QuorvelDisplayMessage> RecordingNativeIMBridge::searchMessages(
    const QuorvelConversationItem& conversation, const std::string& keyword) {
  log.add("searchMessages", {conversation, keyword});
  return Find(searchResultsByConversation, KeyOf(conversation));
}

std::vector<QuorvelConversationItem> RecordingNativeIMBridge::searchGroups(
    const std::string& keyword) {
  log.add("searchGroups", {keyword});
  auto it = groupSearchResults.find(keyword);
  return it == groupSearchResults.end() ? std::vector<QuorvelConversationItem>{} : it->second;
}

std::vector<QuorvelDisplayMessage> RecordingNativeIMBridge::makeDisplayMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
    int64_t readTimestamp) {
  log.add("makeDisplayMessages", {messages, deliveryTimestamp, readTimestamp});
  // The hook lets a test derive the answer from the actual messages and takes precedence.
  // Otherwise the same displayMessages come back, even for an empty input.
  if (convertMessages) return convertMessages(messages);
  return displayMessages;
}

// Answers 0 when the test has set no timestamp for this type and target.
int64_t RecordingNativeIMBridge::latestDeliveryTimestamp(int64_t type,
                                                         const std::string& targetId) {
  log.add("latestDeliveryTimestamp", {type, targetId});
  return Find(deliveryTimestamps, KeyOf(type, targetId));
}

int64_t RecordingNativeIMBridge::latestReadTimestamp(int64_t type, const std::string& targetId) {
  log.add("latestReadTimestamp", {type, targetId});
  return Find(readTimestamps, KeyOf(type, targetId));
}

int64_t RecordingNativeIMBridge::firstUnreadMessageId(const QuorvelConversationItem& conversation) {
  log.add("firstUnreadMessageId", {conversation});
  return Find(firstUnreadMessageIds, KeyOf(conversation));
}

// Recorded only: the rows in conversations keep their unread state, so a later load shows it until
// the test changes them.
void RecordingNativeIMBridge::clearUnreadStatus(const QuorvelConversationItem& conversation) {
  log.add("clearUnreadStatus", {conversation});
}

void RecordingNativeIMBridge::syncConversationReadStatus(
    const QuorvelConversationItem& conversation, std::optional<int64_t> readTimeMs) {
  log.add("syncConversationReadStatus", {conversation, readTimeMs});
}

// Types 0 to 3 pass through and any other value becomes 0, so 3 stays 3 while 4 or -1 turns into
// 0. No entry is logged.
std::shared_ptr<QuorvelConversation> RecordingNativeIMBridge::makeConversation(
    const QuorvelConversationItem& conversation) {
  const int64_t type = conversation.conversationType >= 0 && conversation.conversationType <= 3
                           ? conversation.conversationType
                           : 0;
  return QuorvelConversation::initWithConversationType(type, conversation.targetId, 0);
}

// The row remains in conversations. A test that expects it to vanish from the next load must take
// it out itself.
void RecordingNativeIMBridge::removeConversation(const QuorvelConversationItem& conversation,
                                                 bool clearMessage) {
  log.add("removeConversation", {conversation, clearMessage});
}

std::string RecordingNativeIMBridge::userDisplayName(const std::string& userId) {
  // The signed-in user is checked before displayNames, so an entry there for that user is not
  // used. The check for an empty currentUser stops an empty userId from counting as the user after
  // a disconnect.
  if (!currentUser.empty() && userId == currentUser) return "你";
  auto it = displayNames.find(userId);
  return it == displayNames.end() ? userId : it->second;
}

// The group affects only the log entry; a user has the same name in every group.
std::string RecordingNativeIMBridge::groupMemberDisplayName(
    const std::string& userId, const std::optional<std::string>& groupId) {
  log.add("groupMemberDisplayName", {userId, groupId});
  return userDisplayName(userId);
}

std::string RecordingNativeIMBridge::groupDisplayName(const std::string& groupId) {
  auto it = groupNames.find(groupId);
  // An empty name counts as missing, so {"g1": ""} shows "g1" and not a blank title.
  return it == groupNames.end() || it->second.empty() ? groupId : it->second;
}

void RecordingNativeIMBridge::sendTyping(const QuorvelConversationItem& conversation) {
  log.add("sendTyping", {conversation});
}

std::optional<std::string> RecordingNativeIMBridge::userAvatarURL(const std::string& userId) {
  auto it = avatarURLs.find(userId);
  if (it == avatarURLs.end()) return std::nullopt;
  return it->second;
}

void RecordingNativeIMBridge::reportNetworkFailure(const std::string& key,
                                                   const std::string& message) {
  log.add("reportNetworkFailure", {key, message});
}

void RecordingNativeIMBridge::sendLink(const QuorvelLinkPreview& preview,
                                       const QuorvelConversationItem& conversation,
                                       QuorvelIMCompletion result) {
  Flat("sendLink", {preview, conversation}, std::move(result));
}

void RecordingNativeIMBridge::sendFile(const std::string& fileName, const std::string& data,
                                       int64_t type, const std::string& targetId,
                                       QuorvelIMCompletion result,
                                       QuorvelIMUploadProgress progress) {
  // There is one slot for progress, shared by all the sends that report it. With two uploads
  // pending, the test can drive the progress of the later one only, though both can still be
  // completed through their own log entries.
  lastProgress = std::move(progress);
  Flat("sendFile", {fileName, data, type, targetId}, std::move(result));
}

// The log keeps the shared pointer to the picture, so the entry also keeps the picture alive.
void RecordingNativeIMBridge::sendImage(const std::shared_ptr<platform::uikit::UIImage>& picture,
                                        int64_t type, const std::string& targetId,
                                        QuorvelIMCompletion result,
                                        QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendImage", {picture, type, targetId}, std::move(result));
}

void RecordingNativeIMBridge::sendImageData(const std::string& data, int64_t type,
                                            const std::string& targetId, QuorvelIMCompletion result,
                                            QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendImageData", {data, type, targetId}, std::move(result));
}

void RecordingNativeIMBridge::sendEmojiSticker(const std::string& text,
                                               const QuorvelConversationItem& conversation,
                                               QuorvelIMCompletion result,
                                               QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendEmojiSticker", {text, conversation}, std::move(result));
}

void RecordingNativeIMBridge::sendVideo(const std::string& filePath, int64_t type,
                                        const std::string& targetId, QuorvelIMCompletion result,
                                        QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendVideo", {filePath, type, targetId}, std::move(result));
}

void RecordingNativeIMBridge::sendVoice(const std::string& filePath, int64_t durationSeconds,
                                        const QuorvelConversationItem& conversation,
                                        QuorvelIMCompletion result,
                                        QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendVoice", {filePath, durationSeconds, conversation}, std::move(result));
}

// Progress comes before the completion here and in sendFileAtURL, the reverse of the other sends.
void RecordingNativeIMBridge::sendImageFile(const std::string& filePath,
                                            const QuorvelConversationItem& conversation,
                                            QuorvelIMUploadProgress progress,
                                            QuorvelIMCompletion result) {
  lastProgress = std::move(progress);
  Flat("sendImageFile", {filePath, conversation}, std::move(result));
}

void RecordingNativeIMBridge::sendFileAtURL(const std::string& filePath,
                                            const std::string& fileName,
                                            const QuorvelConversationItem& conversation,
                                            QuorvelIMUploadProgress progress,
                                            QuorvelIMCompletion result) {
  lastProgress = std::move(progress);
  Flat("sendFileAtURL", {filePath, fileName, conversation}, std::move(result));
}

// Takes the conversation object, the kind makeConversation returns, so a check must cast this
// argument to a shared_ptr and not to a QuorvelConversationItem.
void RecordingNativeIMBridge::sendStickerContent(
    const std::string& filePath, const std::shared_ptr<QuorvelConversation>& conversation,
    QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
  lastProgress = std::move(progress);
  Flat("sendStickerContent", {filePath, conversation}, std::move(result));
}

// Has no progress function and leaves lastProgress alone, so that may still belong to an earlier
// send.
void RecordingNativeIMBridge::forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                                         const QuorvelConversationItem& target,
                                                         QuorvelIMCompletion result) {
  Flat("forwardMessagesAsComposite", {message, target}, std::move(result));
}

// Completing the entry does not remove the message from the message maps; the test does that if a
// later load should lack it.
void RecordingNativeIMBridge::markMessageDeleted(int64_t messageId, QuorvelIMCompletion result) {
  Flat("markMessageDeleted", {messageId}, std::move(result));
}

void RecordingNativeIMBridge::setGroupMembersMuted(const std::string& groupId,
                                                   const std::vector<std::string>& memberUserIds,
                                                   bool muted, QuorvelIMCompletion result) {
  Flat("setGroupMembersMuted", {groupId, memberUserIds, muted}, std::move(result));
}

// Completes with a std::string, or with a code through fail. No conversation row is added on
// success.
void RecordingNativeIMBridge::createGroup(
    const std::string& name, const std::vector<std::string>& memberUserIds,
    std::function<void(QuorvelIMResult<std::string>)> result) {
  Valued<std::string>("createGroup", {name, memberUserIds}, std::move(result));
}

// The caller sees no chatroom until the test passes a QuorvelChatroomItem to succeed; updatedAt is
// kept in the log, nullopt included.
void RecordingNativeIMBridge::loadChatroom(
    const std::string& chatroomId, std::optional<int64_t> updatedAt,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  Valued<QuorvelChatroomItem>("loadChatroom", {chatroomId, updatedAt}, std::move(result));
}

void RecordingNativeIMBridge::joinChatroom(
    const std::string& chatroomId,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  Valued<QuorvelChatroomItem>("joinChatroom", {chatroomId}, std::move(result));
}

QuorvelIMResult<QuorvelChannelItem> RecordingNativeIMBridge::deliverChannelItem(
    const std::shared_ptr<QuorvelChannelInfo>& channel) {
  // Logged before the check, so a null channel or one with no id leaves an entry too, although it
  // ends in failure(-1).
  log.add("deliverChannelItem", {channel});
  if (!channel || !channel->channelId) return QuorvelIMResult<QuorvelChannelItem>::failure(-1);
  QuorvelChannelItem item;
  item.channelId = *channel->channelId;
  item.name = channel->name.value_or("");
  // Copied without a fallback, unlike the name, description and owner, which become "" when
  // absent.
  item.avatarURL = channel->avatar;
  item.channelDescription = channel->channelDescription.value_or("");
  item.ownerUserId = channel->ownerUserId.value_or("");
  // A channel with no owner has "" as ownerUserId, which would match an empty currentUser.
  // Requiring a signed-in user keeps such channels from showing as owned.
  item.isOwned = !currentUser.empty() && item.ownerUserId == currentUser;
  return QuorvelIMResult<QuorvelChannelItem>::success(item);
}

// Logs through deliverChannelItem, one entry per channel, and drops those that fail. Three
// channels with one null give three entries and two items, in the order found.
std::vector<QuorvelChannelItem> RecordingNativeIMBridge::deliverChannelSearchResults(
    const std::vector<std::shared_ptr<QuorvelChannelInfo>>& found) {
  std::vector<QuorvelChannelItem> items;
  for (const auto& channel : found) {
    if (QuorvelIMResult<QuorvelChannelItem> item = deliverChannelItem(channel); item.ok()) {
      items.push_back(*item.value);
    }
  }
  return items;
}

std::vector<QuorvelUserSearchItem> RecordingNativeIMBridge::deliverUserSearchResults(
    const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) {
  log.add("deliverUserSearchResults", {users});
  std::vector<QuorvelUserSearchItem> items;
  for (const auto& user : users) {
    // Users that are null or have no id are skipped, so the answer can be shorter than the input.
    // The log entry above still holds the full list.
    if (!user || !user->userId) continue;
    QuorvelUserSearchItem item;
    item.userId = *user->userId;
    item.nickname = user->nickname.value_or("");
    item.username = user->username.value_or("");
    item.avatar = user->avatar;
    items.push_back(item);
  }
  return items;
}

// Success does not update displayNames or any other field; the name given here is found only in
// the log entry.
void RecordingNativeIMBridge::updateMyDisplayName(const std::string& name,
                                                  QuorvelIMCompletion result) {
  Flat("updateMyDisplayName", {name}, std::move(result));
}

void RecordingNativeIMBridge::updateMyAvatar(const std::string& avatarURL,
                                             QuorvelIMCompletion result) {
  Flat("updateMyAvatar", {avatarURL}, std::move(result));
}
