// The app's one handle on the IM core: creates it with the app callback and
// the ten event adapters, logs in with a user id and an IM token, connects,
// logs out, keeps the connection for a bounded time in the background, hands
// push tokens to the server, and keeps and publishes the connection status
// ("kConnectionStatusChanged", then the status delegate). It also relays the
// core's events to the main queue as delegate calls and notifications.
//
// Public operations belong to the main queue; the relays and the status
// intake are called on the core's threads and only post work.
#ifndef LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_
#define LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelNetworkStatus.h"
#include "platform/dispatch/timer.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"

class QuorvelMessage;
class QuorvelUserInfo;
class QuorvelGroupInfo;
class QuorvelGroupMember;
class QuorvelChannelInfo;

// The change notifications of the core.
inline constexpr char kConnectionStatusChanged[] = "kConnectionStatusChanged";
inline constexpr char kReceiveMessages[] = "kReceiveMessages";
inline constexpr char kRecallMessages[] = "kRecallMessages";
inline constexpr char kSendingMessageStatusUpdated[] = "kSendingMessageStatusUpdated";
inline constexpr char kMessageDeliveryUpdated[] = "kMessageDeliveryUpdated";
inline constexpr char kMessageReadUpdated[] = "kMessageReadUpdated";
inline constexpr char kUserInfoUpdated[] = "kUserInfoUpdated";
inline constexpr char kGroupInfoUpdated[] = "kGroupInfoUpdated";
inline constexpr char kGroupMemberUpdated[] = "kGroupMemberUpdated";
inline constexpr char kChannelInfoUpdated[] = "kChannelInfoUpdated";
inline constexpr char kFriendListUpdated[] = "kFriendListUpdated";
inline constexpr char kFriendRequestUpdated[] = "kFriendRequestUpdated";
inline constexpr char kSettingUpdated[] = "kSettingUpdated";

class ConnectionStatusDelegate {
 public:
  virtual ~ConnectionStatusDelegate() = default;
  virtual void onConnectionStatusChanged(int64_t status) = 0;
};

class ReceiveMessageDelegate {
 public:
  virtual ~ReceiveMessageDelegate() = default;
  virtual void onReceiveMessage(const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
                                bool hasMore) = 0;
  // Optional: a delegate answers them by returning true from the matching
  // answers...() query.
  virtual bool answersOnRecallMessage() const { return false; }
  virtual void onRecallMessage(int64_t messageUid) { (void)messageUid; }
  virtual bool answersOnDeleteMessage() const { return false; }
  virtual void onDeleteMessage(int64_t messageUid) { (void)messageUid; }
};

// True drops the message before the receive delegate sees it.
class ReceiveMessageFilter {
 public:
  virtual ~ReceiveMessageFilter() = default;
  virtual bool onReceiveMessage(const std::shared_ptr<QuorvelMessage>& message) = 0;
};

class QuorvelNetworkService : public QuorvelNetworkStatusDelegate,
                              public std::enable_shared_from_this<QuorvelNetworkService> {
 public:
  using Application = platform::foundation::Application;
  using NotificationCenter = platform::foundation::NotificationCenter;

  // The process's service, on the shared application and the default center.
  static QuorvelNetworkService& sharedInstance();
  // A service of its own (tests): observes |application|'s life cycle, posts
  // to |center|. Both must outlive it.
  static std::shared_ptr<QuorvelNetworkService> create(Application& application,
                                                       NotificationCenter& center);
  ~QuorvelNetworkService() override;

  // Sets the deployment's built-in payload key from the configuration
  // ("QUORVEL_IM_BUILTIN_KEY" in the environment) and starts the protocol.
  // False, with nothing started, when no key is configured.
  static bool startProtocol();

  // The one encrypted log (Documents/log, prefix "Quorvel"), usable before
  // the service exists and from any thread. The log reader's public key is
  // a setting: "QUORVEL_LOG_PUBLIC_KEY" in the environment, else the build's
  // value. startLog opens the log once and counts it open only when the
  // open succeeded, so a failed one is tried again.
  static void startLog();
  static void stopLog();
  static void flushLog();
  static bool isLogStarted();
  // One info line, written as it is; an empty text is dropped.
  static void writeLogMessage(const std::string& message);

  // Writes one crash report for the last crash: the text of an uncaught
  // exception, or of a fatal signal (the process still dies by it).
  static void installCrashReporter();
  // Application Support/Quorvel/Diagnostics/QuorvelCrashReport.crash; the
  // folder is made, the file need not exist.
  static std::string pendingCrashReportPath();
  static void clearPendingCrashReport();

  bool isLoggedIn() const { return logged_in_.load(); }
  // Absent before the first login and after a disconnect. Any thread.
  std::optional<std::string> userId() const;
  void setUserId(std::optional<std::string> userId);
  std::string passwd() const { return passwd_; }
  std::string serverHost() const { return server_host_; }
  int32_t serverPort() const { return server_port_; }
  int64_t currentConnectionStatus() const { return current_connection_status_; }
  platform::foundation::BackgroundTaskId bgTaskId() const { return bg_task_id_; }
  uint64_t backgroudRunTime() const { return backgroud_run_time_; }
  std::string backupDeviceToken() const { return backup_device_token_; }
  std::string backupVoipDeviceToken() const { return backup_voip_device_token_; }

  void setConnectionStatusDelegate(std::weak_ptr<ConnectionStatusDelegate> delegate);
  void setReceiveMessageDelegate(std::weak_ptr<ReceiveMessageDelegate> delegate);
  std::shared_ptr<ReceiveMessageDelegate> receiveMessageDelegate() const {
    return receive_message_delegate_.lock();
  }

  void setServerAddress(const std::string& host, uint32_t port);
  // Logs in and connects; false when the core refused the user id or token.
  bool connect(const std::string& userId, const std::string& token);
  // Points the protocol at the address; the protocol's answer.
  bool connect(const std::string& host, int32_t port);
  void disconnect(bool clearSession);

  void createCore();
  // Takes the event adapters out of the installed core and frees them (a
  // test's fake core, or a core about to be replaced).
  static void releaseEventAdapters();
  void destroyCore();
  void onDisconnected();

  void onAppSuspend();
  void onAppResume();
  void onAppTerminate();
  void reportEvent_OnForeground(bool foreground);
  void startBackgroundTask();
  void checkBackGroundTask();
  void suspend();
  void endBgTask();
  void forceConnect(uint64_t seconds);
  void forceConnectTimeOut();
  void cancelForceConnect();

  void setDeviceToken(const std::string& token);
  void setVoIPDeviceToken(const std::string& token);

  int64_t serverDeltaTime() const;
  std::string clientId() const;
  std::string encodedClientId() const;
  std::string encodeData(const std::string& data) const;
  std::string decodeData(const std::string& data) const;

  // QuorvelNetworkStatusDelegate
  void reachabilityDidChange(uint32_t flags) override;

  // Status intake, on a core thread.
  void onConnectionStatusChanged(int64_t status);
  void setCurrentConnectionStatus(int64_t status);

  // Relays of the core's events, on a core thread; each posts one block to
  // the main queue.
  void onReceiveMessage(const std::vector<std::shared_ptr<QuorvelMessage>>& messages, bool hasMore);
  void onRecallMessage(int64_t messageUid);
  void onDeleteMessage(int64_t messageUid);
  void onUserInfoUpdated(const std::vector<std::shared_ptr<QuorvelUserInfo>>& userInfos);
  void onGroupInfoUpdated(const std::vector<std::shared_ptr<QuorvelGroupInfo>>& groupInfos);
  void onGroupMemberUpdated(const std::string& groupId,
                            const std::vector<std::shared_ptr<QuorvelGroupMember>>& members);
  void onChannelInfoUpdated(const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channelInfos);
  void onFriendListUpdated();
  void onFriendRequestUpdated();
  void onSettingUpdated();
  // Posts a list of receipt dictionaries as |name|, if the service still
  // exists when the block runs.
  static void postReceipts(std::weak_ptr<QuorvelNetworkService> service, const char* name,
                           std::vector<std::map<std::string, std::any>> receipts);

  // The receive filters, in the order they were added; main queue.
  void addReceiveMessageFilter(const std::shared_ptr<ReceiveMessageFilter>& filter);
  void removeReceiveMessageFilter(const std::shared_ptr<ReceiveMessageFilter>& filter);
  std::vector<std::shared_ptr<ReceiveMessageFilter>> messageFilterList() const;

  NotificationCenter& notificationCenter() const { return center_; }

 private:
  QuorvelNetworkService(Application& application, NotificationCenter& center);
  void init();

  bool IsInBackground() const;
  static void Invalidate(std::shared_ptr<platform::dispatch::Timer>& timer);
  std::shared_ptr<platform::dispatch::Timer> ScheduleTimer(double seconds,
                                                           void (QuorvelNetworkService::*step)());

  Application& application_;
  NotificationCenter& center_;
  std::vector<NotificationCenter::Token> observers_;

  std::atomic<bool> logged_in_{false};
  // Raised by every login, so that a logout judged for an earlier one on a
  // core thread leaves a later login alone.
  std::atomic<uint64_t> login_generation_{0};
  mutable std::mutex user_mutex_;
  std::optional<std::string> user_id_;

  std::string passwd_;
  std::string server_host_;
  int32_t server_port_ = 0;
  int64_t current_connection_status_ = -2;
  std::weak_ptr<ConnectionStatusDelegate> connection_status_delegate_;
  std::weak_ptr<ReceiveMessageDelegate> receive_message_delegate_;
  std::vector<std::shared_ptr<ReceiveMessageFilter>> message_filter_list_;

  platform::foundation::BackgroundTaskId bg_task_id_ = platform::foundation::kInvalidBackgroundTask;
  std::shared_ptr<platform::dispatch::Timer> force_connect_timer_;
  std::shared_ptr<platform::dispatch::Timer> suspend_timer_;
  std::shared_ptr<platform::dispatch::Timer> end_bg_task_timer_;
  uint64_t backgroud_run_time_ = 0;

  std::string backup_device_token_;
  std::string backup_voip_device_token_;
};

#endif  // LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_
