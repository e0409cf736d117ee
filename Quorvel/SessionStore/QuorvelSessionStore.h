// The application layer's one observed state object: the login session and
// its connection, what the screens show that is not read from the database
// on demand, and the operations the screens start. Bound to the main queue:
// every field is read and written, and every operation runs, there.
//
// Fields are Observed: a read reports access, a write of an unequal value
// reports will- and did-change (apiClient always reports), mutate always
// reports. Writes post nothing; each operation posts kStateDidChange itself
// once the fields of a step are all set.
#ifndef QUORVEL_SESSIONSTORE_QUORVELSESSIONSTORE_H_
#define QUORVEL_SESSIONSTORE_QUORVELSESSIONSTORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelLogCollector.h"
#include "Quorvel/AppShell/QuorvelQuietHours.h"
#include "Quorvel/AppShell/QuorvelSessionStoreNotifications.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelPoll.h"
#include "Quorvel/Model/QuorvelSchedule.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "Quorvel/SessionStore/QuorvelLogUploadState.h"
#include "Quorvel/SessionStore/QuorvelProgressThrottle.h"
#include "Quorvel/SessionStore/QuorvelSessionGeneration.h"
#include "Quorvel/SessionStore/QuorvelSessionStoreDependencies.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/graphics/image.h"
#include "platform/observation/observed.h"
#include "platform/security/keychain.h"

// The session's App API client. It has no equality on purpose: every write
// of it is reported as a change.
struct QuorvelAPIClientHandle {
  std::shared_ptr<QuorvelAPIClientInterface> client;
  QuorvelAPIClientInterface* get() const { return client.get(); }
  explicit operator bool() const { return client != nullptr; }
};

// What a store operation on the IM side reports: success, or the IM code.
using QuorvelStoreCompletion = std::function<void(QuorvelIMResult<QuorvelNothing>)>;

class QuorvelSessionStore : public std::enable_shared_from_this<QuorvelSessionStore> {
 public:
  using Task = platform::dispatch::MainActorTask;
  template <typename T>
  using Field = platform::observation::Observed<T>;
  using Date = platform::dispatch::WallTime;
  enum class OnlineState { online, offline, unknown };

  static constexpr const char* kStateDidChange = kQuorvelSessionStoreStateDidChange;
  static constexpr const char* kAuthenticationDidExpire =
      kQuorvelSessionStoreAuthenticationDidExpire;
  static constexpr const char* kIncomingMessage = kQuorvelSessionStoreIncomingMessage;

  static constexpr const char* kAPIBaseURLDefaultsKey = "Quorvel.AppAPIBaseURL";
  static constexpr const char* kMobileDefaultsKey = "Quorvel.Mobile";
  static constexpr const char* kKeychainAccount = "login-session";

  // Creates the store, wires the bridge's events and, outside UI-test mode,
  // restores the saved session. On the main queue.
  static std::shared_ptr<QuorvelSessionStore> create(QuorvelSessionStoreDependencies dependencies);
  ~QuorvelSessionStore();
  QuorvelSessionStore(const QuorvelSessionStore&) = delete;
  QuorvelSessionStore& operator=(const QuorvelSessionStore&) = delete;

  // Constant fields.
  QuorvelNativeIMBridgeInterface& nativeIM() const { return *nativeIM_; }
  QuorvelNetworkDiagnosticsInterface* networkDiagnostics() const { return deps_.diagnostics; }
  const int64_t messageRecallTimeLimitMillis = 180000;

  // Derived reads.
  bool isLoggedIn() const;
  bool isNotificationSilencedNow() const;
  std::string imNodeSummary() const;
  bool canReconnectIM() const;
  OnlineState isUserOnline(const std::string& userId) const;

  // Login form and session.
  void sendVerificationCode(std::function<void()> done = {});
  void login(std::function<void()> done = {});
  void startVerificationCodeCountdown();
  void persistLoginInputs(const std::string& address, const std::string& mobileNumber);
  void scheduleUITestAuthenticationInvalidation();

  // The saved session.
  std::optional<QuorvelLoginSession> loadPersistedLoginSession();
  bool persistLoginSession(const QuorvelLoginSession& session);
  platform::security::KeychainQuery loginSessionKeychainQuery() const;
  void restorePersistedSession();

  // The end of a session.
  void resetSession();
  void logout();
  void handleAuthenticationExpired();

  // Event handlers the bridge's closures reach, each in a task of its own.
  void handleConnectionStatusChange(int64_t status);
  void reloadSocialState(bool refreshFriends, bool refreshChannels);
  // A screen about to show the contacts' sections: contacts a reload left
  // for later, while the transliteration they are filed by was still being
  // made, are read now (waiting for it).
  void readDeferredContacts();
  void handleReceivedMessages(const std::vector<std::shared_ptr<QuorvelMessage>>& messages);
  void handleRemovedMessage(int64_t messageUid);
  void handleBusinessNotification(
      const std::shared_ptr<QuorvelBusinessNotificationMessageContent>& content);
  void handleTypingEvent(const std::string& conversationKey);

  // Connection state and reconnection.
  void reconnectIM();
  void checkClockSkew();
  void handleApplicationForeground();
  void handleApplicationBackground();

  // Typing.
  bool isTypingInConversation(const QuorvelConversationItem& conversation) const;

  // Online status: one user's, and the peers' of the private conversations.
  void refreshOnlineStatus(const std::string& userId);
  void refreshConversationPeersOnlineStatus();

  // Version check; the app shell presents versionUpdate.
  platform::dispatch::Async<void> checkForUpdate(bool force);
  void dismissVersionUpdate();

  // Discovery configuration, cached per user.
  platform::dispatch::Async<void> refreshDiscoveryConfig(bool force);
  void loadCachedDiscoveryConfig(const std::string& userId);
  void cacheDiscoveryConfig(const QuorvelDiscoveryConfig& config, const std::string& userId);
  platform::dispatch::Async<void> applyDiscoverySubscriptions(
      std::vector<QuorvelDiscoveryTopic> topics);
  static std::string discoveryConfigCacheKey(const std::string& userId);

  // The server's event streams, and the refresh of each return to the
  // foreground.
  void startVersionEventStream();
  void startDiscoveryConfigEventStream();
  void startForegroundAPIRefresh();

  // Stories.
  platform::dispatch::Async<void> refreshStories();
  void finishStoriesRefresh();
  void restartStoriesRefreshTask();
  platform::dispatch::Async<std::optional<QuorvelStory>> publishStory(
      QuorvelStoryPublishRequest request);
  // The remote address of the uploaded photo or video.
  platform::dispatch::Async<QuorvelIMResult<std::string>> uploadStoryMedia(
      std::string data, std::string fileName, QuorvelStoryContentType contentType,
      std::function<void(double fraction)> progress);
  platform::dispatch::Async<void> markStoryViewed(QuorvelStory story);
  platform::dispatch::Async<bool> deleteStory(QuorvelStory story);

  // Client log upload.
  std::vector<std::string> logDirectories() const;
  // The log files changed in the last |days| calendar days, or the scan's
  // error.
  QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>> collectLogFiles(
      int64_t days) const;
  // The state the upload ended in.
  platform::dispatch::Async<QuorvelLogUploadState> uploadClientLog(QuorvelLogFileDescriptor file);

  // Actions on existing messages and conversations
  // (QuorvelSessionStoreMessageActions.cc). The completions get (code,
  // failed): -403 when the user may not act, -1 when the IM service or the
  // stored message is missing. Recall and forward complete in a task and
  // only while the store exists; delete completes in every case.
  bool canManageMessage(const QuorvelDisplayMessage& message,
                        const QuorvelConversationItem& conversation);
  bool canRecallMessage(const QuorvelDisplayMessage& message,
                        const QuorvelConversationItem& conversation);
  void recallMessage(const QuorvelDisplayMessage& message,
                     const QuorvelConversationItem& conversation, QuorvelIMCompletion completion);
  void forwardMessage(const QuorvelDisplayMessage& message, const QuorvelConversationItem& target,
                      QuorvelIMCompletion completion);
  void deleteMessage(const QuorvelDisplayMessage& message,
                     const QuorvelConversationItem& conversation, QuorvelIMCompletion completion);
  void deleteConversation(const QuorvelConversationItem& conversation, bool clearMessages);
  // Drops the records with these local ids from the conversation's list and
  // its failed records; posts nothing.
  void removeMessages(const std::vector<int64_t>& messageIds,
                      const QuorvelConversationItem& conversation);

  // Groups (QuorvelSessionStoreGroups.cc). Every operation completes in a
  // task, also once the store is gone; its follow-up runs only while the
  // store exists.
  bool isGroupOwner(const std::string& groupId);
  bool canManageGroup(const std::string& groupId);
  std::shared_ptr<QuorvelGroupInfo> groupInfo(const std::string& groupId);
  void refreshGroupInfo(const std::string& groupId);
  // Shows the aliases this client set over what the IM layer still lacks,
  // and forgets those the IM layer now reports. Members change in place.
  std::vector<std::shared_ptr<QuorvelGroupMember>> applyPendingGroupMemberAliases(
      std::vector<std::shared_ptr<QuorvelGroupMember>> members, const std::string& groupId);
  void setGroupFavorite(const std::string& groupId, bool favorite, QuorvelIMCompletion completion);
  void setGroupMemberNamesHidden(const std::string& groupId, bool hidden,
                                 QuorvelIMCompletion completion);
  void modifyGroupInfo(const std::string& groupId, int32_t type, const std::string& newValue,
                       QuorvelIMCompletion completion);
  void dismissGroup(const std::string& groupId, QuorvelIMCompletion completion);
  void quitGroup(const std::string& groupId, QuorvelIMCompletion completion);
  void setGroupManagers(const std::string& groupId, bool isSet,
                        const std::vector<std::string>& memberUserIds,
                        QuorvelIMCompletion completion);
  void muteGroupMembers(const std::string& groupId, const std::vector<std::string>& memberUserIds,
                        bool muted, QuorvelIMCompletion completion);
  void addGroupMembers(const std::string& groupId, const std::vector<std::string>& memberUserIds,
                       QuorvelIMCompletion completion);
  void removeGroupMembers(const std::string& groupId, const std::vector<std::string>& memberUserIds,
                          QuorvelIMCompletion completion);
  void transferGroupOwner(const std::string& groupId, const std::string& newOwnerUserId,
                          QuorvelIMCompletion completion);
  void setGroupMemberAlias(const std::string& groupId, const std::string& memberUserId,
                           const std::string& alias, QuorvelIMCompletion completion);
  // The completion gets the new group's id.
  void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                   std::function<void(QuorvelIMResult<std::string>)> completion);
  void registerCreatedGroupConversation(const QuorvelConversationItem& item);

  // Friends, friend requests, the black list and the own profile
  // (QuorvelSessionStoreContacts.cc). Completions run in a task and only
  // while the store exists, except searchUsers' and uploadMyAvatar's.
  void setFriendAlias(const std::string& userId, const std::string& alias,
                      QuorvelStoreCompletion completion);
  bool isUserBlocked(const std::string& userId);
  void setUserBlocked(const std::string& userId, bool blocked, QuorvelStoreCompletion completion);
  // Shows the removal at once and undoes it when the IM service refuses.
  void deleteFriend(const std::string& userId, QuorvelStoreCompletion completion);
  void searchUsers(
      const std::string& keyword, int32_t mode, int32_t page,
      std::function<void(QuorvelIMResult<std::vector<QuorvelUserSearchItem>>)> completion);
  void sendFriendRequest(const std::string& userId, const std::string& reason,
                         QuorvelStoreCompletion completion);
  void respondToFriendRequest(const std::string& userId, bool accept,
                              QuorvelStoreCompletion completion);
  void markFriendRequestsRead();
  void updateMyDisplayName(const std::string& name, QuorvelStoreCompletion completion);
  // |imageData| is JPEG bytes; |progress| may be empty.
  void uploadMyAvatar(const std::string& imageData, std::function<void(double)> progress,
                      QuorvelStoreCompletion completion);

  // Channels and chatrooms (QuorvelSessionStoreChannels.cc). A channel
  // change reads the channel list again on success.
  // Succeeds once the server made the channel; the item is absent when its
  // answer yields none.
  void createChannel(
      const std::string& name, const std::string& description, int64_t status,
      std::function<void(QuorvelIMResult<std::optional<QuorvelChannelItem>>)> completion);
  void modifyChannelInfo(const std::string& channelId, int32_t type, const std::string& newValue,
                         QuorvelStoreCompletion completion);
  void setChannelListened(const std::string& channelId, bool listen,
                          QuorvelStoreCompletion completion);
  void destroyChannel(const std::string& channelId, QuorvelStoreCompletion completion);
  void searchChannels(
      const std::string& keyword,
      std::function<void(QuorvelIMResult<std::vector<QuorvelChannelItem>>)> completion);
  void joinChatroom(const std::string& chatroomId,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> completion);
  void quitChatroom(const std::string& chatroomId, QuorvelStoreCompletion completion);
  void loadChatroom(const std::string& chatroomId,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> completion);

  // Server-side settings (QuorvelSessionStoreSettings.cc): the field takes
  // the new value only once the IM service confirms it.
  void setUserSearchPrivacyPolicy(QuorvelSearchPrivacyPolicy policy,
                                  QuorvelStoreCompletion completion);
  void setGlobalSilent(bool silent, QuorvelStoreCompletion completion);
  void setHiddenNotificationDetail(bool hidden, QuorvelStoreCompletion completion);

  // Settings. Quiet hours are kept per account once a session exists.
  void setQuietHours(bool enabled, int64_t startMinutes, int64_t endMinutes);

  // Posts kStateDidChange with the store as the object.
  void postStateDidChange();

  // Display names of users (QuorvelSessionStoreNames.cc).
  std::string displayNameForUser(const std::string& userId);
  // The logged-in user's record; none without a current user or IM service.
  std::shared_ptr<QuorvelUserInfo> currentUserInfo(bool refresh);
  // Has the IM side fetch |userId|'s record from the server; the answer
  // arrives later as a data change.
  void refreshUserInfo(const std::string& userId);

  // The social reload's merging of loaded lists with the local overrides
  // (QuorvelSessionStoreSocial.cc). Each list comes back in its order
  // unless said otherwise; settled overrides are dropped.
  std::vector<QuorvelConversationItem> mergePendingCreatedGroups(
      std::vector<QuorvelConversationItem> items);
  std::vector<QuorvelConversationItem> applyPrivateConversationTitles(
      std::vector<QuorvelConversationItem> items);
  // Aliases applied, then sorted by name (stable).
  std::vector<QuorvelContactItem> applyContactOverrides(std::vector<QuorvelContactItem> items);
  QuorvelContactItem applyFriendAliasOverride(QuorvelContactItem contact);
  // "A" to "Z" by the name's Latin initial, else "#".
  static std::string contactSectionKey(const std::string& name);
  // The reload's contacts: loaded, overrides applied, deleted friends left out.
  void readContacts(bool refresh);
  // True when the contacts would wait for the transliteration still being
  // made: they are then read once it is made (a refresh asked meanwhile kept).
  bool deferContacts(bool refresh);
  std::vector<QuorvelFriendRequestItem> applyPendingFriendRequestStatuses(
      std::vector<QuorvelFriendRequestItem> items);
  void prunePendingCreatedGroups(const std::vector<QuorvelConversationItem>& loadedConversations,
                                 const std::vector<QuorvelConversationItem>& loadedGroups);
  std::vector<std::string> applyBlockedUserOverrides(std::vector<std::string> userIds);
  // What to hand the bridge as the result of an own profile change: the
  // answer is applied in a main-actor task (a reload on success), then
  // |completion| runs. The display name's is skipped once the store is
  // gone; the avatar's runs |completion| all the same, and has the own
  // record fetched again first. |progress| reports come in tasks too.
  QuorvelIMCompletion ownDisplayNameChangeCompletion(QuorvelIMCompletion completion);
  QuorvelIMCompletion ownAvatarChangeCompletion(QuorvelIMCompletion completion);
  static QuorvelIMUploadProgress ownAvatarUploadProgress(QuorvelIMUploadProgress progress);

  // Message lists of conversations (QuorvelSessionStoreMessages.cc).
  // The incoming list with the conversation's failed outgoing messages it
  // lacks, sorted; keeps failedMessagesByConversation[key] up to date.
  std::vector<QuorvelDisplayMessage> mergeMessages(
      const std::vector<QuorvelDisplayMessage>& existing,
      const std::vector<QuorvelDisplayMessage>& incoming, const std::string& conversationKey);
  void loadMessages(const QuorvelConversationItem& conversation,
                    std::optional<int64_t> anchorMessageId, bool sendReadMark, bool notify);
  // |completion| gets the number of messages added, once, before the
  // call returns.
  void loadEarlierMessages(const QuorvelConversationItem& conversation, int64_t beforeMessageId,
                           int64_t count, std::function<void(int64_t added)> completion);
  // The same toward the newer end, for a list that opened at an anchor (the
  // first unread message) and is read down to its last page.
  void loadLaterMessages(const QuorvelConversationItem& conversation, int64_t afterMessageId,
                         int64_t count, std::function<void(int64_t added)> completion);
  // |cached| laid over |page| by local id, else server uid; sorted.
  static std::vector<QuorvelDisplayMessage> mergeMessageLists(
      std::vector<QuorvelDisplayMessage> page, const std::vector<QuorvelDisplayMessage>& cached);
  // Newest first.
  std::vector<QuorvelDisplayMessage> searchMessages(const QuorvelConversationItem& conversation,
                                                    const std::string& keyword);
  void markConversationRead(const QuorvelConversationItem& conversation);
  // |completion| runs in a main-actor task, unless the store is gone by then.
  void setConversationPinned(const QuorvelConversationItem& conversation, bool pinned,
                             QuorvelIMCompletion completion);
  void setConversationSilent(const QuorvelConversationItem& conversation, bool silent,
                             QuorvelIMCompletion completion);

  // Incoming messages (QuorvelSessionStoreIncoming.cc): one kIncomingMessage
  // per conversation of |conversationItems| that received messages.
  void postIncomingMessageNotification(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
      const std::vector<QuorvelConversationItem>& conversationItems);
  static std::string incomingMessagePreviewText(
      const std::optional<QuorvelDisplayMessage>& display);

  // Sending messages. Every send needs connectionState "正常连接"; until its
  // result the lists are untouched (the IM service stores the message), and
  // the result reloads the conversation. isWorking stays set while any send
  // is under way.
  // QuorvelSessionStoreSending.cc: the text is draft, trimmed; a success
  // empties draft.
  void sendTextMessage(const QuorvelConversationItem& conversation,
                       const std::optional<QuorvelQuotePreview>& quote, int64_t mentionType,
                       const std::vector<std::string>& mentionedUserIds);
  // Sent with a preview of the page (http and https only), or of the
  // address alone when the page cannot be had in time.
  void sendLinkMessage(const std::string& url, const QuorvelConversationItem& conversation);

  // QuorvelSessionStoreStructuredSends.cc. The poll's, vote's and
  // schedule's |completion| runs even when the store is gone by the result.
  void sendPollMessage(const QuorvelPoll& poll, const QuorvelConversationItem& conversation,
                       QuorvelIMCompletion completion = {});
  // Sends the indexes without repeats, ascending; leaves isWorking alone.
  void sendPollVote(const std::string& pollId, const std::vector<int64_t>& optionIndexes,
                    const QuorvelConversationItem& conversation,
                    QuorvelIMCompletion completion = {});
  void sendScheduleMessage(const QuorvelSchedule& schedule,
                           const QuorvelConversationItem& conversation,
                           QuorvelIMCompletion completion = {});
  void sendLocationMessage(const std::string& title,
                           const std::shared_ptr<platform::uikit::UIImage>& picture,
                           double latitude, double longitude,
                           const QuorvelConversationItem& conversation,
                           QuorvelIMCompletion completion);
  void sendCardMessage(const QuorvelContactItem& contact,
                       const QuorvelConversationItem& conversation, QuorvelIMCompletion completion);

  // Attachments (QuorvelSessionStoreAttachments.cc): handed to the bridge
  // on the main queue, which prepares and uploads them on its global
  // queues; the conversation's progress entry lives while any upload to it
  // is under way.
  // Only the last path component of |filePath| is used, as the file name.
  void sendFileMessage(const std::string& data, const std::string& filePath,
                       const QuorvelConversationItem& conversation, QuorvelIMCompletion completion);
  void sendImageMessage(const std::shared_ptr<platform::uikit::UIImage>& picture,
                        const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion completion);
  void sendImageData(const std::string& data, const QuorvelConversationItem& conversation,
                     QuorvelIMCompletion completion);
  void sendStickerMessage(const std::string& text, const QuorvelConversationItem& conversation,
                          QuorvelIMCompletion completion);
  void sendVideoMessage(const std::string& filePath, const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion completion);
  void sendVoiceMessage(const std::string& filePath, int64_t durationSeconds,
                        const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion completion);
  std::optional<double> mediaUploadProgress(const QuorvelConversationItem& conversation) const;
  // Stores |fraction| limited to 0..1 and posts kStateDidChange.
  void setMediaUploadProgress(const QuorvelConversationItem& conversation, double fraction);
  // Removes the entry; posts nothing.
  void clearMediaUploadProgress(const QuorvelConversationItem& conversation);

  // Retry of failed outgoing messages (QuorvelSessionStoreRetry.cc): a new
  // message of the same kind made from the record. Once the IM service has
  // taken the new one, the old record and its row go.
  bool canRetryFailedMessage(const QuorvelDisplayMessage& message);
  void retryFailedMessage(const QuorvelDisplayMessage& message,
                          const QuorvelConversationItem& conversation,
                          QuorvelIMCompletion completion);
  // The leading whole number of a voice message's subtitle ("12 秒"), at
  // least 1.
  static int64_t retryVoiceDuration(const std::string& subtitle);
  // The record's title unless it is blank, else the file's own name.
  static std::string retryFileName(const std::string& title, const std::string& filePath);

 private:
  explicit QuorvelSessionStore(QuorvelSessionStoreDependencies dependencies);
  static QuorvelSessionStoreDependencies resolved(QuorvelSessionStoreDependencies dependencies);

  void configureLoginForm();
  void installEventClosures();
  // The address as given when it is an https URL, or an http URL of a
  // loopback host; none otherwise.
  static std::optional<std::string> acceptedAPIBaseURL(const std::string& address);
  std::shared_ptr<QuorvelAPIClientInterface> makeClient(const std::string& address);
  std::string clientId();
  void log(const std::string& message, int line = __builtin_LINE());
  void post(const char* name);
  // Forgets the App API's cookies, its session with the server.
  void forgetAPISession();
  // What a logged-in session keeps running once the IM start was accepted.
  void startSessionWork();

  // The conversation list and the group list as the social reload builds
  // them from the bridge's reads (pending created groups merged in; the
  // conversation list's private titles replaced).
  std::vector<QuorvelConversationItem> conversationRows(
      std::vector<QuorvelConversationItem> loaded);
  std::vector<QuorvelConversationItem> groupRows(std::vector<QuorvelConversationItem> loaded);
  // The conversation list (or the group list) brought up to date from the
  // bridge's changes; true when it changed. Where the whole list was read,
  // |loaded| gets the bridge's list as read. The rows changed alone are
  // made and put in place only where that gives what the whole list would:
  // the list is the one last made from the bridge's list the changes apply
  // to, nothing else wrote it since, and nothing its rows are made from
  // (names, contacts, aliases, the session, pending created groups) did.
  // A read may be applied later, when nothing but other fields was written.
  struct ConversationListRead {
    bool groups = false;
    QuorvelConversationListChanges changes;
    std::vector<uint64_t> inputVersions;
  };
  ConversationListRead readConversationList(bool groups);
  bool applyConversationList(ConversationListRead read,
                             std::vector<QuorvelConversationItem>* loaded = nullptr);
  bool refreshConversations() { return applyConversationList(readConversationList(false)); }
  bool refreshGroupChats() { return applyConversationList(readConversationList(true)); }
  // What a list of the store was last made from.
  struct ConversationListBase {
    bool valid = false;
    uint64_t bridgeListNumber = 0;
    uint64_t listVersion = 0;
    std::vector<uint64_t> inputVersions;
  };
  // The versions of what the list's rows are made from.
  std::vector<uint64_t> conversationRowInputVersions(bool groups) const;
  // applyPrivateConversationTitles; with |bridgeTitled| the private rows are
  // the bridge's own load, titled with the bridge's name of their peer, which
  // then is not asked for again.
  std::vector<QuorvelConversationItem> titledPrivateConversations(
      std::vector<QuorvelConversationItem> items, bool bridgeTitled);
  // The display name of the trimmed, non-empty |userId|, given its first
  // entry in contacts (null when none).
  std::string displayNameForTrimmedUser(const std::string& userId,
                                        const QuorvelContactItem* contact);
  // The same name when the store itself knows it (an alias set here, the own
  // account, a cleared alias, a contact); none when the bridge's name for
  // the user decides.
  std::optional<std::string> storeNameForTrimmedUser(const std::string& userId,
                                                     const QuorvelContactItem* contact);
  // The bridge's name for the trimmed |userId| as the display name shows it.
  static std::string shownBridgeName(const std::string& bridgeName, const std::string& userId);
  // Merges the newest page of the open |conversation|, with |received|
  // of the batch over it, into its cached list; true when the list changed.
  bool refreshOpenConversation(const QuorvelConversationItem& conversation,
                               const std::vector<std::shared_ptr<QuorvelMessage>>& received);
  // A chatroom's messages live on the server and in this session only: the
  // local store keeps none. Those received or sent since the login are kept
  // here, for when the room is opened.
  void keepChatroomMessages(const std::vector<std::shared_ptr<QuorvelMessage>>& messages);
  // |page| of |conversation| with the messages kept of it, when it is a
  // chatroom, oldest first.
  std::vector<QuorvelDisplayMessage> withKeptChatroomMessages(
      const QuorvelConversationItem& conversation, std::vector<QuorvelDisplayMessage> page) const;
  // A message just sent: kept when it went to a chatroom (the local store
  // gives a chatroom's messages no row).
  void keepSentChatroomMessage(const std::shared_ptr<QuorvelConversation>& conversation,
                               const std::shared_ptr<QuorvelMessageContent>& content,
                               int64_t messageUid, int64_t timestamp);
  // Runs |apply| on the store in a task of its own, unless the store is
  // gone by the time the task runs.
  static Task runOnStore(std::weak_ptr<QuorvelSessionStore> weak,
                         std::function<void(QuorvelSessionStore&)> apply);
  void setConversationSetting(const QuorvelConversationItem& conversation, bool pinned, bool value,
                              QuorvelIMCompletion completion);

  // The rules every send shares, and where the sends differ in applying
  // their result (QuorvelSessionStoreSending.cc).
  struct SendRules {
    std::string failureText;  // followed by the code and "）"
    bool emptiesDraftOnSuccess = false;
    bool reloadsOnFailure = true;
    bool countsAsWork = true;
    bool isUpload = false;
    bool completesWithoutStore = false;
  };
  // False, with the error text set and |completion| given (-1, failed),
  // unless connected.
  bool passesSendConnectionGate(const QuorvelIMCompletion& completion);
  // isWorking is a count of the operations under way, so that one result
  // does not show another send as finished. Sends, retries and forwards
  // belong to the session they started in: its reset forgets them.
  void beginWork();
  void endWork();
  void showWork();
  // The same for the uploads of one conversation and its progress entry.
  void beginUpload(const QuorvelConversationItem& conversation);
  void endUpload(const QuorvelConversationItem& conversation);
  // The conversation a send goes to: types 0..3 kept, others 0; line 0.
  static std::shared_ptr<QuorvelConversation> sendConversation(
      const QuorvelConversationItem& conversation);
  // What the IM side reports a send's outcome to: it starts the result task.
  QuorvelIMCompletion sendResult(const QuorvelConversationItem& conversation, SendRules rules,
                                 QuorvelIMCompletion completion,
                                 std::shared_ptr<QuorvelProgressThrottle> progress = nullptr);
  static Task runSendResult(std::weak_ptr<QuorvelSessionStore> weak,
                            QuorvelSessionGeneration::Value session,
                            QuorvelConversationItem conversation, SendRules rules,
                            QuorvelIMCompletion completion,
                            std::shared_ptr<QuorvelProgressThrottle> progress, int64_t code,
                            bool failed);
  // Whether a result that starts its task now belongs to the running
  // session; one of an ended session touches nothing of the store, but its
  // completion is still called.
  bool isCurrentSession(QuorvelSessionGeneration::Value session) const {
    return sessionGeneration_.isCurrent(session);
  }
  void applySendResult(const QuorvelConversationItem& conversation, const SendRules& rules,
                       const QuorvelIMCompletion& completion, int64_t code, bool failed);
  // Sends |content| with the IM service; an error is first reported to the
  // diagnosis under |failureKey| as |failurePrefix| and the code. The local
  // id the message was stored under, 0 when it was not stored.
  int64_t sendContent(QuorvelIMServiceInterface& im,
                      const std::shared_ptr<QuorvelConversation>& conversation,
                      const std::shared_ptr<QuorvelMessageContent>& content,
                      const std::string& failureKey, const std::string& failurePrefix,
                      QuorvelIMCompletion result);
  // The upload progress of one media send, at most ten reports a second.
  std::shared_ptr<QuorvelProgressThrottle> uploadProgress(
      const QuorvelConversationItem& conversation);
  static QuorvelIMUploadProgress progressCallback(std::shared_ptr<QuorvelProgressThrottle> gate);
  // The start every media send shares; false when refused by the gate.
  bool beginMediaSend(const QuorvelConversationItem& conversation,
                      const QuorvelIMCompletion& completion);
  // One media send past the gate: |send| gets the result and the throttled
  // progress, unless |refused| fails it with -1 first.
  void runMediaSend(const QuorvelConversationItem& conversation, const char* failureText,
                    bool refused, QuorvelIMCompletion completion,
                    const std::function<void(QuorvelIMCompletion, QuorvelIMUploadProgress)>& send);
  // The result of a retry (QuorvelSessionStoreRetry.cc); |accepted| tells
  // whether the IM service took the new message (and so holds a record
  // of it whatever the outcome).
  QuorvelIMCompletion retryResult(const QuorvelDisplayMessage& record,
                                  const QuorvelConversationItem& conversation, bool isUpload,
                                  QuorvelIMCompletion completion,
                                  std::shared_ptr<QuorvelProgressThrottle> progress);
  static Task runRetryResult(std::weak_ptr<QuorvelSessionStore> weak,
                             QuorvelSessionGeneration::Value session, QuorvelDisplayMessage record,
                             QuorvelConversationItem conversation, bool isUpload,
                             QuorvelIMCompletion completion,
                             std::shared_ptr<QuorvelProgressThrottle> progress, int64_t code,
                             bool failed, bool accepted);
  void resendFailedMessage(const QuorvelDisplayMessage& record,
                           const QuorvelConversationItem& conversation,
                           QuorvelIMCompletion completion);

  // Work of the session's background parts (streams, stories, discovery,
  // reconnection), kept as their own steps.
  void scheduleReconnect();
  static Task runStoriesPoll(std::weak_ptr<QuorvelSessionStore> weak);

  std::string deviceSystemVersion() const;
  // One fetch of the discovery refresh, throttled unless forced.
  platform::dispatch::Async<void> fetchDiscoveryConfig(bool force);
  enum class EventStream { version, discoveryConfig };
  Field<std::optional<Task>>& eventStreamTask(EventStream stream);
  // Waits for one event and runs the check it asks for; false when the
  // connection failed or ended without one.
  platform::dispatch::Async<bool> awaitStreamEvent(EventStream stream);
  static Task runEventStream(std::weak_ptr<QuorvelSessionStore> weak, EventStream stream);
  // The end of a channel change: on success the channel list is read again.
  static void finishChannelChange(std::weak_ptr<QuorvelSessionStore> weak,
                                  QuorvelStoreCompletion completion,
                                  std::optional<int64_t> failureCode);
  // A group operation: |call| reaches the IM service (absent: -1), its
  // answer starts a task that runs |followUp| while the store exists and
  // the operation succeeded, then |completion| in every case.
  using GroupCall = std::function<void(QuorvelIMServiceInterface& im, QuorvelIMSuccess success,
                                       QuorvelIMError error)>;
  using GroupFollowUp = std::function<void(QuorvelSessionStore& store)>;
  void runGroupOperation(GroupCall call, GroupFollowUp followUp, QuorvelIMCompletion completion);
  static void finishGroupOperation(std::weak_ptr<QuorvelSessionStore> weak, int64_t code,
                                   bool failed, GroupFollowUp followUp,
                                   QuorvelIMCompletion completion);
  // The members of the group read again from the server (answer unused).
  void reloadGroupMembers(const std::string& groupId);
  // The step that ends a delete: runs in the IM service's callback.
  static void finishMessageDelete(std::weak_ptr<QuorvelSessionStore> weak, int64_t messageId,
                                  QuorvelConversationItem conversation, int64_t code, bool failed,
                                  QuorvelIMCompletion completion);
  // A server-side setting: |write| runs on the store once the IM service
  // confirmed the change.
  using SettingCall = std::function<void(QuorvelIMServiceInterface& im, QuorvelIMSuccess success,
                                         QuorvelIMError error)>;
  void changeServerSetting(SettingCall call, std::function<void(QuorvelSessionStore&)> write,
                           QuorvelStoreCompletion completion);

  // What statuses 1 and 2 start, and what -1 and -4 do.
  void handleConnectionEstablished();
  void handleLinkLost();
  // Cancels a pending reconnect and starts the back-off again from 1 s.
  void cancelReconnect();
  static Task runReconnect(std::weak_ptr<QuorvelSessionStore> weak,
                           platform::dispatch::Duration delay);
  // The peers' online states asked again a while after a reconnection.
  static Task runPresenceRecheck(std::weak_ptr<QuorvelSessionStore> weak,
                                 QuorvelSessionGeneration::Value session);
  static Task runTypingExpiry(std::weak_ptr<QuorvelSessionStore> weak, std::string conversationKey);
  static Task runOnlineStatusRefresh(std::weak_ptr<QuorvelSessionStore> weak,
                                     std::shared_ptr<QuorvelAPIClientInterface> client,
                                     std::string userId, QuorvelSessionGeneration::Value session);
  static Task runPeersOnlineStatusRefresh(std::weak_ptr<QuorvelSessionStore> weak,
                                          std::shared_ptr<QuorvelAPIClientInterface> client,
                                          std::vector<std::string> userIds,
                                          QuorvelSessionGeneration::Value session);

  static Task runCountdown(std::weak_ptr<QuorvelSessionStore> weak);
  static Task runUITestInvalidation(std::weak_ptr<QuorvelSessionStore> weak);
  static Task runSendVerificationCode(std::weak_ptr<QuorvelSessionStore> weak,
                                      std::shared_ptr<QuorvelAPIClientInterface> client,
                                      std::string number, std::function<void()> done);
  static Task runLogin(std::weak_ptr<QuorvelSessionStore> weak,
                       std::shared_ptr<QuorvelAPIClientInterface> client, std::string address,
                       std::string stateBefore, QuorvelLoginRequest request,
                       std::function<void()> done);

  QuorvelSessionStoreDependencies deps_;
  std::shared_ptr<QuorvelNativeIMBridgeInterface> nativeIM_;
  // The saved session's keychain service: the bundle's identifier, worked
  // out once.
  std::string keychainService_;
  bool uiTestMode_ = false;
  // Advanced by every reset and every login that sets a session; a request
  // takes it at its start and drops its answer once it has moved on.
  QuorvelSessionGeneration sessionGeneration_;
  ConversationListBase conversationsBase_;
  ConversationListBase groupChatsBase_;
  // Contacts left by a reload until the transliteration is made, and
  // whether one of the reloads meanwhile asked the server for them.
  bool contactsDeferred_ = false;
  bool deferredContactsRefresh_ = false;
  bool discoveryRefreshRunning_ = false;
  bool discoveryRefreshQueued_ = false;
  bool discoveryRefreshQueuedForce_ = false;
  // Sends (and other work) of the session under way, logins under way, and
  // the session's uploads under way by conversation key.
  int64_t worksUnderWay_ = 0;
  int64_t loginsUnderWay_ = 0;
  std::map<std::string, int64_t> uploadsUnderWay_;

 public:
  // App API address and login form.
  Field<std::string> appAPIBaseURLString;
  Field<std::string> mobile;
  Field<std::string> verificationCode;
  Field<bool> isSendingVerificationCode;
  Field<int64_t> verificationCodeCountdown;
  Field<std::optional<Task>> verificationCodeCountdownTask;
  Field<std::optional<Task>> uiTestAuthenticationInvalidationTask;
  // Session and connection.
  Field<std::optional<QuorvelLoginSession>> loginSession;
  Field<QuorvelAPIClientHandle> apiClient;
  Field<std::string> connectionState;
  Field<std::optional<Task>> reconnectTask;
  Field<int64_t> reconnectAttempt;
  Field<bool> didPerformInitialFullRefresh;
  Field<bool> didWarnAboutClockSkew;
  // Work in progress and errors.
  Field<bool> isWorking;
  Field<std::optional<std::string>> errorMessage;
  // Conversations and messages, by conversation key.
  Field<std::vector<QuorvelConversationItem>> conversations;
  Field<std::vector<QuorvelConversationItem>> groupChats;
  Field<std::map<std::string, std::vector<QuorvelDisplayMessage>>> messagesByConversation;
  // The chatrooms' messages of this session, by conversation key, oldest
  // first (see keepChatroomMessages).
  std::map<std::string, std::vector<QuorvelDisplayMessage>> chatroomMessages_;
  Field<std::map<std::string, std::map<std::string, QuorvelDisplayMessage>>>
      failedMessagesByConversation;
  Field<std::map<std::string, double>> mediaUploadProgressByConversationId;
  Field<std::optional<QuorvelConversationItem>> activeConversation;
  Field<std::optional<std::string>> activeConversationId;
  Field<std::string> draft;
  Field<std::set<std::string>> loadingEarlierMessagesConversationIds;
  Field<std::map<std::string, QuorvelConversationItem>> pendingCreatedGroupConversations;
  // Contacts, friend requests and black list, by user id.
  Field<std::vector<QuorvelContactItem>> contacts;
  Field<std::vector<QuorvelFriendRequestItem>> friendRequests;
  Field<int64_t> friendRequestUnreadCount;
  Field<std::vector<std::string>> blockedUserIds;
  Field<std::map<std::string, int64_t>> pendingFriendRequestStatuses;
  Field<std::map<std::string, std::string>> friendAliasOverrides;
  Field<std::set<std::string>> clearedFriendAliasUserIds;
  Field<std::set<std::string>> deletedFriendUserIds;
  Field<std::map<std::string, bool>> blockedUserOverrides;
  // Group id -> member user id -> alias.
  Field<std::map<std::string, std::map<std::string, std::string>>> pendingGroupMemberAliases;
  // Channels, presence and typing.
  Field<std::vector<QuorvelChannelItem>> channels;
  Field<std::map<std::string, bool>> onlineStatusByUserId;
  Field<std::map<std::string, bool>> typingByConversation;
  Field<std::map<std::string, Task>> typingExpiryTasks;
  // Settings.
  Field<QuorvelSearchPrivacyPolicy> userSearchPrivacyPolicy;
  Field<bool> isGlobalSilent;
  Field<QuorvelQuietHours> quietHours;
  Field<bool> isHiddenNotificationDetail;
  // Stories.
  Field<std::vector<QuorvelStory>> stories;
  Field<bool> isLoadingStories;
  Field<bool> storiesRefreshQueued;
  Field<std::optional<std::string>> storyErrorMessage;
  Field<std::optional<Task>> storiesRefreshTask;
  // Version and discovery.
  Field<std::optional<QuorvelVersionCheck>> versionUpdate;
  Field<bool> isCheckingVersion;
  Field<std::optional<Date>> lastVersionCheckAt;
  Field<std::optional<Task>> versionEventTask;
  Field<std::optional<QuorvelDiscoveryConfig>> discoveryConfig;
  Field<std::optional<Date>> lastDiscoveryConfigRefreshAt;
  Field<std::optional<std::string>> loadedDiscoveryConfigCacheUserId;
  Field<std::set<std::string>> appliedDiscoveryTopicIds;
  Field<std::optional<Task>> discoveryConfigEventTask;
  // Log upload.
  Field<QuorvelLogUploadState> logUploadState;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELSESSIONSTORE_H_
