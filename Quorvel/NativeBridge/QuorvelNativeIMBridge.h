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
#include <unordered_map>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelChatroomInfo.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelConversationInfo.h"
#include "Quorvel/Model/QuorvelFriendRequest.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupSearchInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelPoll.h"
#include "Quorvel/Model/QuorvelSchedule.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelFailureCapture.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "Quorvel/NativeBridge/QuorvelLinkPreview.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMResult.h"
#include "Quorvel/NativeBridge/QuorvelNetworkFailureReporter.h"
#include "Quorvel/NativeBridge/QuorvelPollTally.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "platform/dispatch/task_handle.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"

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
    ++namesVersion_;
  }
  std::map<std::string, std::string>& userAvatarsById() {
    ++namesVersion_;
    return userAvatarsById_;
  }
  // Grows whenever the names and avatars this bridge keeps in memory change
  // other than by reading them from the store, or its user changes: the
  // conversation rows read before then may then title a row otherwise.
  uint64_t namesVersion() const { return namesVersion_; }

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

  // ---- loaders of lists, channels, chatrooms and searches ----
  // (QuorvelNativeIMBridgeConversationLoaders.cc,
  // QuorvelNativeIMBridgeChannelLoaders.cc). Main queue only; the lists come
  // back finished and ordered, read synchronously from the IM service.

  // A row or rows, or the error in their place: the IM service's code, or -1
  // when the bridge itself found nothing to make a row of.
  template <typename T>
  using LoadResult = QuorvelNativeIMResult<T>;
  template <typename T>
  using LoadCompletion = std::function<void(LoadResult<T>)>;

  // The IM service's lists, look-ups and requests that the loaders stand on
  // besides the names' own; a member that is not set finds nothing (as
  // without an IM service).
  struct Catalog {
    using ChatroomSuccess = std::function<void(std::shared_ptr<QuorvelChatroomInfo>)>;
    using ErrorBlock = std::function<void(int code)>;

    // Friends (ids), friend requests and the black list; a refresh also
    // reloads them from the server without waiting.
    std::function<std::vector<std::string>(bool refresh)> getMyFriendList;
    // The stored friend rows' newest update time; read without a pull.
    std::function<int64_t()> getFriendListHead;
    std::function<bool(const std::string& userId)> isMyFriend;
    std::function<void()> loadFriendRequestFromRemote;
    std::function<std::vector<std::shared_ptr<QuorvelFriendRequest>>()> getIncomingFriendRequest;
    std::function<std::vector<std::shared_ptr<QuorvelFriendRequest>>()> getOutgoingFriendRequest;
    std::function<std::vector<std::string>(bool refresh)> getBlackList;
    // The local group search.
    std::function<std::vector<std::shared_ptr<QuorvelGroupSearchInfo>>(const std::string& keyword)>
        searchGroups;
    // Channels: the own and the followed ids, the stored info, the follow flag.
    std::function<std::vector<std::string>()> getMyChannels;
    std::function<std::vector<std::string>()> getListenedChannels;
    std::function<std::shared_ptr<QuorvelChannelInfo>(const std::string& channelId, bool refresh)>
        getChannelInfo;
    std::function<bool(const std::string& channelId)> isListenedChannel;
    // A chatroom's info from the server; the blocks run on the main queue.
    std::function<void(const std::string& chatroomId, int64_t updatedAt, ChatroomSuccess success,
                       ErrorBlock error)>
        getChatroomInfo;
    // Joins a chatroom; the blocks run on the main queue.
    std::function<void(const std::string& chatroomId, std::function<void()> success,
                       ErrorBlock error)>
        joinChatroom;

    // The operations of |im|; none without a service.
    static Catalog of(QuorvelIMService* im);
  };
  const Catalog& catalog() const { return catalog_; }
  void setCatalog(Catalog catalog) {
    catalog_ = std::move(catalog);
    ++namesVersion_;
  }

  // The conversation list: pinned first, then the newest, then by key. A
  // row's unread count is every unread message, mentions included.
  std::vector<QuorvelConversationItem> loadConversations();
  std::vector<QuorvelConversationItem> loadGroupConversations();
  // The rows of those lists that belong to |only|, made the same way.
  std::vector<QuorvelConversationItem> loadConversations(
      const std::vector<std::shared_ptr<QuorvelConversation>>& only);
  std::vector<QuorvelConversationItem> loadGroupConversations(
      const std::vector<std::shared_ptr<QuorvelConversation>>& only);
  // None for an info without a conversation or target id.
  std::optional<QuorvelConversationItem> makeConversationItem(const QuorvelConversationInfo& info);
  static bool conversationSortOrder(const QuorvelConversationItem& a,
                                    const QuorvelConversationItem& b);
  std::string conversationTitle(int64_t conversationType, const std::string& targetId);
  // Learns a group's name into groupNamesById on the way.
  std::optional<std::string> conversationAvatarURL(int64_t conversationType,
                                                   const std::string& targetId);
  // Friends by display name in the locale's file-name order, each with the
  // letter its section is filed under.
  std::vector<QuorvelContactItem> loadContacts(bool refresh);
  QuorvelContactItem makeContactItem(const std::string& friendId, bool refresh) const;
  // "A" to "Z" by the name's first letter in Latin script, else "#".
  static std::string sectionKey(const std::string& displayName);
  // Received then sent requests, newest first; a refresh asks the server
  // without waiting for it.
  std::vector<QuorvelFriendRequestItem> loadFriendRequests(bool refresh);
  QuorvelFriendRequestItem makeFriendRequestItem(const QuorvelFriendRequest& request,
                                                 int64_t direction, bool refresh) const;
  // The other user's best name: "你" only for the current user.
  std::string friendRequestName(const std::string& targetUserId, bool refresh) const;
  // Without empty ids, in the service's order.
  std::vector<std::string> loadBlockedUserIds(bool refresh);
  // Trimmed; empty when none.
  std::string friendAlias(const std::string& userId) const;
  // The most restrictive policy for anything but 0 and 1.
  QuorvelSearchPrivacyPolicy userSearchPrivacyPolicy() const;

  // Own and followed channels, each once, by name (the id for unnamed ones).
  std::vector<QuorvelChannelItem> loadChannels(bool refresh);
  // Trimmed fields; none for an info without a channel id.
  std::optional<QuorvelChannelItem> makeChannelItem(const QuorvelChannelInfo& info) const;
  // The rows of |infos| in their order, without those that make none.
  std::vector<QuorvelChannelItem> channelItems(
      const std::vector<std::shared_ptr<QuorvelChannelInfo>>& infos) const;
  // The file-name order of the locale over the names (the id when unnamed).
  static bool channelSortOrder(const QuorvelChannelItem& a, const QuorvelChannelItem& b);
  static std::optional<QuorvelChatroomItem> makeChatroomItem(const QuorvelChatroomInfo& info);

  // Answers that may arrive on the core's thread: the rows are made on the
  // main queue, where the bridge's state lives, and a bridge that has gone
  // away gives an empty list (search) or -1 (a created channel). Called on
  // the main queue, they complete before they return.
  static void deliverChannelSearchResults(
      const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
      std::optional<std::vector<std::shared_ptr<QuorvelChannelInfo>>> infos,
      LoadCompletion<std::vector<QuorvelChannelItem>> completion);
  static void deliverChannelItem(const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
                                 std::shared_ptr<QuorvelChannelInfo> info,
                                 LoadCompletion<QuorvelChannelItem> completion);

  // The chatroom card from the server: -1 at once without an IM service, -1
  // for an answer without a chatroom id, else the service's code.
  void loadChatroom(const std::string& chatroomId, int64_t updatedAt,
                    LoadCompletion<QuorvelChatroomItem> completion);
  // Joins the trimmed chatroom id, then loads its card afresh. A blank id
  // or a missing IM service fails with -1 from a task on the main queue;
  // a refused join with the service's code.
  void joinChatroom(const std::string& chatroomId, LoadCompletion<QuorvelChatroomItem> completion);
  // After a join: the card afresh, or failure -1 once the bridge is gone.
  static void reloadChatroom(const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
                             const std::string& chatroomId,
                             LoadCompletion<QuorvelChatroomItem> completion);

  // A found user with the best names of the answer and of the stored
  // profile (refreshed on the way); none without a user id.
  std::optional<QuorvelUserSearchItem> makeUserSearchItem(const QuorvelUserInfo& found) const;
  std::vector<QuorvelUserSearchItem> userSearchItems(
      const std::vector<std::shared_ptr<QuorvelUserInfo>>& found) const;
  // The user search's answers complete on the main queue, after the current
  // task; a bridge that has gone away gives an empty list.
  static void deliverUserSearchResults(
      const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
      std::optional<std::vector<std::shared_ptr<QuorvelUserInfo>>> found,
      LoadCompletion<std::vector<QuorvelUserSearchItem>> completion);
  static void deliverUserSearchFailure(
      int code, LoadCompletion<std::vector<QuorvelUserSearchItem>> completion);

  // Local group hits as group rows whose preview says what matched, in the
  // service's order; nothing for a blank keyword.
  std::vector<QuorvelConversationItem> searchGroups(const std::string& keyword) const;
  static std::optional<QuorvelConversationItem> formatGroupSearchHit(
      const QuorvelGroupSearchInfo& hit);
  // "成员：" and the matched member names, or "群组 ID · " and the group id.
  static std::string groupSearchMatchText(const QuorvelGroupSearchInfo& hit,
                                          const std::string& groupId);

  // ---- message loaders, read marks and receipts
  // (QuorvelNativeIMBridgeMessageLoaders.cc) ----
  // The conversation of a row: its type (0 for one outside 0..3), its
  // target id as it is, line 0.
  static std::shared_ptr<QuorvelConversation> conversationOf(const QuorvelConversationItem& item);
  // The newest 100 messages, oldest first; with a stored anchor of this
  // conversation, the anchor and at most 99 newer ones.
  std::vector<QuorvelDisplayMessage> loadMessages(const QuorvelConversationItem& conversation,
                                                  std::optional<int64_t> anchorMessageId);
  // At most |count| messages before |messageId|, ascending by time and uid.
  std::vector<QuorvelDisplayMessage> loadOlderMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count);
  // At most |count| messages after |messageId|, ascending by time and uid.
  std::vector<QuorvelDisplayMessage> loadNewerMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count);
  // Hits of the trimmed keyword, newest first; nothing for a blank one.
  std::vector<QuorvelDisplayMessage> searchMessages(const QuorvelConversationItem& conversation,
                                                    const std::string& keyword);
  int64_t firstUnreadMessageId(const QuorvelConversationItem& conversation);
  void clearUnreadStatus(const QuorvelConversationItem& conversation);
  // Without a time, now (milliseconds since 1970).
  void syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                  std::optional<int64_t> readTime);
  // The greatest delivery (read) time any user reported; 0 when none.
  int64_t latestDeliveryTimestamp(int64_t conversationType, const std::string& targetId);
  int64_t latestReadTimestamp(int64_t conversationType, const std::string& targetId);
  void removeConversation(const QuorvelConversationItem& conversation, bool clearMessages);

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
    // The stored profiles of |userIds| in one read, as getUserInfo finds
    // each (one not stored is absent or has no fields, and is asked of the
    // server); none: the list reads them one by one.
    std::function<std::vector<std::shared_ptr<QuorvelUserInfo>>(
        const std::vector<std::string>& userIds)>
        getUserInfos;
    // The stored infos of |groupIds| in one read, in their order (null where
    // not stored, which is asked of the server as getGroupInfo does); none:
    // the list reads them one by one.
    std::function<std::vector<std::shared_ptr<QuorvelGroupInfo>>(
        const std::vector<std::string>& groupIds)>
        getGroupInfos;

    // The reads of |im|; none without a service.
    static Directory of(QuorvelIMService* im);
  };
  const Directory& directory() const { return directory_; }
  void setDirectory(Directory directory) {
    directory_ = std::move(directory);
    ++namesVersion_;
  }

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
  // groupMemberDisplayName with no group of each of |userIds|, in their
  // order, over their profiles read at once.
  std::vector<std::string> groupMemberDisplayNames(const std::vector<std::string>& userIds);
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
  // The page of at most |count| messages before |messageId|, or after it.
  std::vector<QuorvelDisplayMessage> loadMessagesBeside(const QuorvelConversationItem& conversation,
                                                        int64_t messageId, int64_t count,
                                                        bool newer);
  // The list of the conversations of |types|, line 0, in list order.
  std::vector<QuorvelConversationItem> loadConversationsOf(
      const std::vector<int64_t>& types,
      const std::optional<std::vector<std::shared_ptr<QuorvelConversation>>>& only);
  using ProfilesById = std::unordered_map<std::string, std::shared_ptr<QuorvelUserInfo>>;
  // The stored profile of |userId|: from the profiles the list being built
  // read at once, else read on its own.
  std::shared_ptr<QuorvelUserInfo> storedProfile(const std::string& userId) const;
  // The stored profiles of |userIds| (the current user's left out) in one
  // read, by id; empty without that read.
  ProfilesById readProfiles(const std::vector<std::string>& userIds) const;
  // The stored info of |groupId| without refresh: from the groups the list
  // being built read at once, else read on its own.
  std::shared_ptr<QuorvelGroupInfo> storedGroupInfo(const std::string& groupId) const;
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
  // While a list is built: the profiles of its private peers, read at once.
  const ProfilesById* listProfiles_ = nullptr;
  // While a list is built and its groups were read at once: their infos by
  // id (null for a group not stored).
  const std::unordered_map<std::string, std::shared_ptr<QuorvelGroupInfo>>* listGroups_ = nullptr;
  platform::foundation::NotificationCenter& center_;
  std::function<void()> startLog_;
  LogWriter writeLog_;
  std::shared_ptr<QuorvelNetworkFailureReporter> reporter_;
  MemberNameLookup memberName_;
  Catalog catalog_ = Catalog::of(imService_);
  // The stored friend list's head when loadContacts last read it.
  int64_t loadedFriendHead_ = -1;

  bool shouldDiagnoseConnectivity_ = false;
  bool hasConnected_ = false;
  std::string currentUserId_;
  std::map<std::string, std::string> groupNamesById_;
  std::map<std::string, std::string> userAvatarsById_;
  uint64_t namesVersion_ = 0;
  Directory directory_;

  // In the order they are registered and removed.
  std::vector<platform::foundation::NotificationCenter::Token> observers_;

  std::optional<platform::dispatch::TaskHandle> pendingMessageChangeWorkItem_;
  std::vector<std::shared_ptr<QuorvelMessage>> pendingReceivedMessages_;
  std::optional<platform::dispatch::TaskHandle> pendingDataChangeWorkItem_;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGE_H_
