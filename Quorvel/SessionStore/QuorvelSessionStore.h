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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelLogCollector.h"
#include "Quorvel/AppShell/QuorvelQuietHours.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/SessionStore/QuorvelLogUploadState.h"
#include "Quorvel/SessionStore/QuorvelSessionGeneration.h"
#include "Quorvel/SessionStore/QuorvelSessionStoreDependencies.h"
#include "Quorvel/SessionStore/QuorvelSessionStoreNotifications.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/main_actor_task.h"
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

  // Channels.
  void setChannelListened(const std::string& channelId, bool listen,
                          QuorvelStoreCompletion completion);

  // Settings. Quiet hours are kept per account once a session exists.
  void setQuietHours(bool enabled, int64_t startMinutes, int64_t endMinutes);

  // Posts kStateDidChange with the store as the object.
  void postStateDidChange();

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
  // What a logged-in session keeps running once the IM start was accepted.
  void startSessionWork();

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

  // What statuses 1 and 2 start, and what -1 and -4 do.
  void handleConnectionEstablished();
  void handleLinkLost();
  // Cancels a pending reconnect and starts the back-off again from 1 s.
  void cancelReconnect();
  static Task runReconnect(std::weak_ptr<QuorvelSessionStore> weak,
                           platform::dispatch::Duration delay);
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
  bool discoveryRefreshRunning_ = false;
  bool discoveryRefreshQueued_ = false;
  bool discoveryRefreshQueuedForce_ = false;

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
