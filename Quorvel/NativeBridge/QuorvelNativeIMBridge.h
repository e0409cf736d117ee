// The app layer's one front to the IM client bridge. It starts and stops the
// long link for a login session, takes the network service's delegate roles
// and the change notifications, and turns them into calls of its seven
// closures: received messages in 0.05 s batches, data changes coalesced into
// one call 0.1 s after the last of a burst. Failed starts and drops of the
// link go to the failure reporter.
//
// Everything runs on the main queue; the batch and the debounce are timed on
// the main queue's clock.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/AppShell/QuorvelLinkPreview.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelFailureCapture.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMResult.h"
#include "Quorvel/NativeBridge/QuorvelNetworkFailureReporter.h"
#include "Quorvel/NativeBridge/QuorvelPoll.h"
#include "Quorvel/NativeBridge/QuorvelPollTally.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "Quorvel/NativeBridge/QuorvelSchedule.h"
#include "platform/dispatch/task_handle.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/image.h"

class QuorvelNativeIMBridge : public ConnectionStatusDelegate,
                              public ReceiveMessageDelegate,
                              public std::enable_shared_from_this<QuorvelNativeIMBridge> {
 public:
  using LogWriter = QuorvelNetworkFailureReporter::LogWriter;
  // The name a group member is shown with (the user id itself when no better
  // name is known).
  using MemberNameLookup = std::function<std::string(const std::string& userId,
                                                     const std::optional<std::string>& groupId)>;

  // What the bridge stands on. Absent services are tolerated: without an IM
  // service nothing is registered, without a network service nothing
  // connects.
  struct Services {
    std::shared_ptr<QuorvelNetworkService> networkService;
    QuorvelIMService* imService = nullptr;
    std::shared_ptr<QuorvelFailureCapture> diagnostics;
    platform::foundation::NotificationCenter* notificationCenter = nullptr;
    // Opens the encrypted log; takes whole lines for it.
    std::function<void()> startLog;
    LogWriter writeLog;

    // The process's own: the shared services, the default center and the log.
    static Services shared();
  };

  static std::shared_ptr<QuorvelNativeIMBridge> create();
  static std::shared_ptr<QuorvelNativeIMBridge> create(Services services);
  ~QuorvelNativeIMBridge() override;

  QuorvelNativeIMBridge(const QuorvelNativeIMBridge&) = delete;
  QuorvelNativeIMBridge& operator=(const QuorvelNativeIMBridge&) = delete;

  // The closures; each is skipped while unset.
  std::function<void(int64_t status)> onStatusChange;
  std::function<void()> onDataChanged;
  std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> onMessagesReceived;
  std::function<void(int64_t messageUid)> onMessageRecalled;
  std::function<void(int64_t messageUid)> onMessageDeleted;
  std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)>
      onBusinessNotification;
  std::function<void(std::string conversationKey)> onTypingChanged;

  const std::shared_ptr<QuorvelNetworkService>& networkService() const { return networkService_; }
  QuorvelIMService* imService() const { return imService_; }
  const std::shared_ptr<QuorvelNetworkFailureReporter>& failureReporter() const {
    return reporter_;
  }
  const std::optional<std::string>& diagnosticTargetURL() const {
    return reporter_->diagnosticTargetURL();
  }
  bool shouldDiagnoseConnectivity() const { return shouldDiagnoseConnectivity_; }
  bool hasConnected() const { return hasConnected_; }
  const std::string& currentUserId() const { return currentUserId_; }
  const std::map<std::string, std::string>& groupNamesById() const { return groupNamesById_; }
  void setGroupNamesById(std::map<std::string, std::string> names) {
    groupNamesById_ = std::move(names);
  }
  std::map<std::string, std::string>& userAvatarsById() { return userAvatarsById_; }

  // True when the long link was started. A blank host or a port outside
  // 1..65535 is refused before anything starts.
  bool connect(const QuorvelLoginSession& session);
  void disconnect(bool clearSession);

  // One onDataChanged 0.1 s from now, replacing one already scheduled.
  void scheduleDataChanged();

  void reportNetworkFailure(const std::string& key, const std::string& message);

  // The sender shown over a quoted message: the member's name, "你" for the
  // current user, else the quote's own name, else the id; "引用消息" when the
  // quote names nobody.
  std::string quotedSenderName(const std::string& userId,
                               const std::optional<std::string>& fallbackName,
                               const std::optional<std::string>& groupId) const;
  // In place of groupMemberDisplayName for the quoted sender.
  void setMemberNameLookup(MemberNameLookup lookup) { memberName_ = std::move(lookup); }

  static QuorvelMessageContentKind contentKind(const QuorvelMessage& message) {
    return QuorvelMessageContentKind::of(message);
  }

  // ConnectionStatusDelegate
  void onConnectionStatusChanged(int64_t status) override;
  // ReceiveMessageDelegate
  void onReceiveMessage(const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
                        bool hasMore) override;
  bool answersOnRecallMessage() const override { return true; }
  void onRecallMessage(int64_t messageUid) override;
  bool answersOnDeleteMessage() const override { return true; }
  void onDeleteMessage(int64_t messageUid) override;

  // Writes "[Quorvel] file:line message" through the log writer.
  void log(const char* file, int line, const std::string& message) const;

  // ---- sending (QuorvelNativeIMBridgeSending.cc) ----
  // Every send completes exactly once on the main thread: no error for
  // success, else the IM service's code, or -1 where the bridge refused (no
  // IM service, a missing input, a file that cannot be read or written, or
  // the bridge released while a send was being prepared). Failures of the IM
  // service are logged and reported before the completion runs. Progress is
  // the fraction uploaded, 0 to 1, also on the main thread.
  using Completion = std::function<void(std::optional<QuorvelNativeIMError> error)>;
  using Progress = std::function<void(double fraction)>;

  // The progress of an upload: sent / total clamped into 0..1, passed on
  // only for a total above 0.
  static QuorvelIMService::ProgressBlock uploadProgress(Progress progress);

  // Type 0 for a type outside 0..3; line 0.
  static std::shared_ptr<QuorvelConversation> makeConversation(const QuorvelConversationItem& item);

  // The mentioned ids travel only with mention type 1.
  void sendText(const QuorvelConversationItem& item, const std::string& text, int64_t mentionType,
                const std::vector<std::string>& mentionedUserIds,
                const std::optional<QuorvelQuotePreview>& quote, Completion completion);
  void sendLink(const QuorvelConversationItem& item, const QuorvelLinkPreview& preview,
                Completion completion);
  void sendPoll(const QuorvelConversationItem& item, const QuorvelPoll& poll,
                Completion completion);
  // The indexes go without duplicates, ascending; an empty poll id is refused.
  void sendPollVote(const QuorvelConversationItem& item, const std::string& pollId,
                    const std::vector<int64_t>& selectedOptionIndexes, Completion completion);
  void sendSchedule(const QuorvelConversationItem& item, const QuorvelSchedule& schedule,
                    Completion completion);
  void sendLocation(const QuorvelConversationItem& item, const std::string& title,
                    const std::shared_ptr<platform::uikit::UIImage>& thumbnail, double latitude,
                    double longitude, Completion completion);
  // A card of the contact, named by the user's login name when the user is
  // known (else by the contact's id), with the user's avatar.
  void sendContactCard(const QuorvelConversationItem& item, const QuorvelContactItem& contact,
                       const std::optional<std::string>& senderUserId, Completion completion);
  // One stored message, found by its local id, else by its server uid, sent
  // on as a composite titled "转发消息".
  void forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                  const QuorvelConversationItem& target, Completion completion);
  // No completion: the outcome does not matter.
  void sendTyping(const QuorvelConversationItem& item);

  // The media sends check on the calling thread, then prepare their files
  // and hand the message to the IM service on a global queue.
  void sendImage(const QuorvelConversationItem& item,
                 const std::shared_ptr<platform::uikit::UIImage>& picture, Progress progress,
                 Completion completion);
  // Bytes that are no picture are refused.
  void sendImageData(const QuorvelConversationItem& item, const std::string& data,
                     Progress progress, Completion completion);
  // Reads the file off the main thread, then sends it as sendImageData.
  void sendImageFile(const QuorvelConversationItem& item, const std::string& filePath,
                     Progress progress, Completion completion);
  // The emoji drawn at 168 points on a clear 256 by 256 picture, kept as
  // "Sticker/sticker-<UUID>.png" of the user's documents, then sent as a
  // sticker file.
  void sendEmojiSticker(const QuorvelConversationItem& item, const std::string& emoji,
                        Progress progress, Completion completion);
  void sendStickerFile(const QuorvelConversationItem& item, const std::string& filePath,
                       Progress progress, Completion completion);
  // The sticker content of the file, sent on the calling thread.
  void sendStickerContent(const std::string& filePath,
                          const std::shared_ptr<QuorvelConversation>& conversation,
                          Progress progress, Completion completion);
  // With the frame at 0.1 s as its still, or without one when none is read.
  void sendVideo(const QuorvelConversationItem& item, const std::string& filePath,
                 Progress progress, Completion completion);
  void sendVoice(const QuorvelConversationItem& item, const std::string& filePath,
                 int64_t durationSeconds, Progress progress, Completion completion);
  // Kept as "Files/<ms>-<name>" of the user's documents. Only the last path
  // component of |fileName| is used, so the file stays in that folder; a name
  // that is empty, "." or ".." after that is refused.
  void sendFile(const QuorvelConversationItem& item, const std::string& fileName,
                const std::string& data, Progress progress, Completion completion);
  // Reads the file off the main thread (an empty one is refused), then sends
  // it as sendFile under the last component of |name|.
  void sendFileAtURL(const QuorvelConversationItem& item, const std::string& filePath,
                     const std::string& name, Progress progress, Completion completion);

  // ---- group and profile operations (QuorvelNativeIMBridgeProfile.cc) ----
  // Same completion rules as the sends; muting and creating a group report
  // nothing, the profile operations report their failures.
  using TextCompletion = std::function<void(QuorvelNativeIMResult<std::string> result)>;

  // The member ids are trimmed and blank ones dropped; an empty group id or
  // no member left is refused.
  void setGroupMembersMuted(const std::string& groupId,
                            const std::vector<std::string>& memberUserIds, bool muted,
                            Completion completion);
  // Answers with the id the server gave the group, and keeps the trimmed
  // name for it.
  void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                   TextCompletion completion);
  // Needs a session; the own profile is fetched again once the change is in.
  void updateMyDisplayName(const std::string& name, Completion completion);
  // Keeps the URL as the current user's avatar once the change is in.
  void updateMyAvatar(const std::optional<std::string>& avatarURL, Completion completion);
  // Uploads the JPEG as "quorvel-avatar-<UUID>.jpg" (media type 5), then
  // makes the uploaded URL the avatar.
  void uploadMyAvatar(const std::string& jpeg, Progress progress, Completion completion);
  // Media type 3 for a video story, else 1; answers with the uploaded URL.
  void uploadStoryMedia(const std::string& data, const std::string& fileName,
                        QuorvelStoryContentType type, Progress progress, TextCompletion completion);

  // ---- names and avatars (QuorvelNativeIMBridgeNames.cc) ----
  // The current user is always "你" and nobody else ever is; a friend is
  // shown by the best name known, a group member by the name carried in
  // the group unless the group hides member names. Names compare as equal
  // when they are canonically equivalent (the same after NFC).

  // The IM service's local reads that names and avatars stand on; a read
  // that is not set finds nothing.
  struct Directory {
    // The stored profile (absent when not stored); refresh also asks the
    // server, whose answer arrives later as "kUserInfoUpdated".
    std::function<std::shared_ptr<QuorvelUserInfo>(const std::string& userId, bool refresh)>
        getUserInfo;
    // The alias in the group or as a friend, "你" for the current user.
    std::function<std::optional<std::string>(const std::string& userId,
                                             const std::optional<std::string>& groupId)>
        cachedDisplayName;
    std::function<bool(const std::string& groupId)> isHiddenGroupMemberName;
    std::function<std::shared_ptr<QuorvelGroupInfo>(const std::string& groupId, bool refresh)>
        getGroupInfo;

    // The reads of |im|; none without a service.
    static Directory of(QuorvelIMService* im);
  };
  const Directory& directory() const { return directory_; }
  void setDirectory(Directory directory) { directory_ = std::move(directory); }

  // |name| trimmed, unless that leaves nothing or the id itself.
  static std::optional<std::string> meaningfulName(const std::optional<std::string>& name,
                                                   const std::string& id);
  // The first candidate that, trimmed, is neither empty, the id nor "你";
  // else the id as given.
  static std::string firstMeaningfulName(const std::string& id,
                                         const std::vector<std::optional<std::string>>& candidates);
  // Prefers the profile's nickname and user name to the alias.
  std::string userDisplayName(const std::string& userId) const;
  // Prefers the alias in |groupId|, then the friend alias; the id itself in
  // a group that hides member names.
  std::string groupMemberDisplayName(const std::string& userId,
                                     const std::optional<std::string>& groupId) const;
  // Learns the name into groupNamesById; the id when no name is known.
  std::string groupDisplayName(const std::string& groupId);
  // Cached once found; a user without avatar is looked up again next time.
  std::optional<std::string> userAvatarURL(const std::string& userId);
  std::shared_ptr<QuorvelUserInfo> userInfo(const std::string& userId, bool refresh) const;
  // Asks the server; the fresh profile is announced by "kUserInfoUpdated".
  void refreshUserInfo(const std::string& userId) const;

  // ---- display-message conversion (QuorvelNativeIMBridgeConversion.cc;
  // the title and subtitle tables are QuorvelMessageContentTexts) ----
  // Poll id to the votes counted for it.
  using PollTallies = std::map<std::string, QuorvelPollTally>;
  // Server uid (1 or more) to the first message of the list carrying it.
  using MessagesByUid = std::map<int64_t, std::shared_ptr<QuorvelMessage>>;
  // No error on success.
  using MarkDeletedCompletion = std::function<void(std::optional<QuorvelNativeIMError> error)>;

  // One record per displayable message, in the input's order. Typing notices
  // and poll votes are left out but still count: the votes in the tallies,
  // every message as a quote target. The times are the conversation's
  // latest delivery and read receipts, 0 when none.
  std::vector<QuorvelDisplayMessage> makeDisplayMessages(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
      int64_t readTimestamp);
  // A later vote of a user for a poll replaces the earlier one.
  PollTallies tallyPollVotes(const std::vector<std::shared_ptr<QuorvelMessage>>& messages);
  QuorvelDisplayMessage makeDisplayMessage(const QuorvelMessage& message, int64_t deliveryTimestamp,
                                           int64_t readTimestamp,
                                           const MessagesByUid& messagesByUid,
                                           const PollTallies& tallies);
  // Finds the quoted message in the list, else in the store.
  std::optional<QuorvelQuotePreview> makeQuotePreview(const QuorvelMessage& message,
                                                      const MessagesByUid& messagesByUid);
  static std::string contentTitle(const QuorvelMessage& message,
                                  const QuorvelMessageContentKind& kind,
                                  const std::optional<QuorvelQuotePreview>& quote);
  static std::string contentSubtitle(const QuorvelMessage& message,
                                     const QuorvelMessageContentKind& kind,
                                     const std::optional<QuorvelQuotePreview>& quote);
  // JPEG at quality 0.82 of the content's picture; absent without one.
  static std::optional<std::string> thumbnailData(const QuorvelMessage& message);
  // Turns the stored message into a deleted notice in place; the completion
  // hears whether the store now holds that notice.
  void markMessageDeleted(int64_t messageId, MarkDeletedCompletion completion);

 private:
  explicit QuorvelNativeIMBridge(Services services);
  void init();
  void registerMessageContents();
  void handleGroupInfoUpdated(const platform::foundation::Notification& notification);
  // False for events that are handled here and not batched.
  bool routeReceivedMessage(const std::shared_ptr<QuorvelMessage>& message);
  void enqueueReceivedMessages(std::vector<std::shared_ptr<QuorvelMessage>> messages);
  void flushReceivedMessages();

  std::shared_ptr<QuorvelNetworkService> networkService_;
  QuorvelIMService* imService_;
  platform::foundation::NotificationCenter& center_;
  std::function<void()> startLog_;
  LogWriter writeLog_;
  std::shared_ptr<QuorvelNetworkFailureReporter> reporter_;
  MemberNameLookup memberName_;

  bool shouldDiagnoseConnectivity_ = false;
  bool hasConnected_ = false;
  std::string currentUserId_;
  std::map<std::string, std::string> groupNamesById_;
  std::map<std::string, std::string> userAvatarsById_;
  Directory directory_;

  // In the order they are registered and removed.
  std::vector<platform::foundation::NotificationCenter::Token> observers_;

  std::optional<platform::dispatch::TaskHandle> pendingMessageChangeWorkItem_;
  std::vector<std::shared_ptr<QuorvelMessage>> pendingReceivedMessages_;
  std::optional<platform::dispatch::TaskHandle> pendingDataChangeWorkItem_;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGE_H_
