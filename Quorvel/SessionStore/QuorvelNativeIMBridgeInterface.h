// What the session store asks of its native IM bridge: the seven event
// closures it installs once, the reads that turn IM data into display
// records, the connection, and the sends. Results of IM operations come as
// (code, failed): (0, false) on success, (the IM code or -1, true) on
// failure; answers of the IM service arrive on the main thread.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEINTERFACE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "Quorvel/NativeBridge/QuorvelLinkPreview.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "Quorvel/SessionStore/QuorvelConversationListChanges.h"
#include "Quorvel/SessionStore/QuorvelIMServiceInterface.h"
#include "Quorvel/SessionStore/QuorvelNetworkServiceInterface.h"
#include "platform/graphics/image.h"

// (code, failed): the flat form of a bridge result.
using QuorvelIMCompletion = std::function<void(int64_t code, bool failed)>;
// The fraction uploaded, 0.0 to 1.0.
using QuorvelIMUploadProgress = std::function<void(double fraction)>;

// A value or the bridge error in its place.
template <typename T>
struct QuorvelIMResult {
  std::optional<T> value;
  std::optional<QuorvelNativeIMError> error;

  static QuorvelIMResult success(T v) { return {std::move(v), std::nullopt}; }
  static QuorvelIMResult failure(int64_t code) {
    return {std::nullopt, QuorvelNativeIMError::operationFailed(code)};
  }
  bool ok() const { return value.has_value(); }
};

class QuorvelNativeIMBridgeInterface {
 public:
  virtual ~QuorvelNativeIMBridgeInterface() = default;

  // The event closures, unset until the store sets them (once, at its
  // creation); each is called on the main thread.
  virtual void setOnStatusChange(std::function<void(int64_t status)> closure) = 0;
  virtual void setOnDataChanged(std::function<void()> closure) = 0;
  virtual void setOnMessagesReceived(
      std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) = 0;
  virtual void setOnMessageRecalled(std::function<void(int64_t messageUid)> closure) = 0;
  virtual void setOnMessageDeleted(std::function<void(int64_t messageUid)> closure) = 0;
  virtual void setOnBusinessNotification(
      std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure) = 0;
  virtual void setOnTypingChanged(std::function<void(std::string conversationKey)> closure) = 0;

  // The IM side; null when it is not set up.
  virtual QuorvelIMServiceInterface* imService() = 0;
  virtual QuorvelNetworkServiceInterface* networkService() = 0;
  // The logged-in user's id, empty when nobody is connected.
  virtual std::string currentUserId() = 0;
  // Group id -> display name; the store writes names it reads.
  virtual std::map<std::string, std::string> groupNamesById() = 0;
  virtual void setGroupNamesById(std::map<std::string, std::string> names) = 0;

  // Connection. connect answers at once whether the start was accepted.
  virtual bool connect(const QuorvelLoginSession& session) = 0;
  virtual void disconnect(bool clearSession) = 0;

  // Reads (synchronous; empty without an IM service).
  virtual std::vector<QuorvelConversationItem> loadConversations() = 0;
  virtual std::vector<QuorvelConversationItem> loadGroupConversations() = 0;
  // The same lists as what changed since the list numbered |since|, when
  // that is the one given last (by either call), else whole; 0 asks for
  // the whole list. A bridge that does not number its lists gives them whole.
  virtual QuorvelConversationListChanges loadConversationChanges(uint64_t since) {
    (void)since;
    return QuorvelConversationListChanges::whole(loadConversations());
  }
  virtual QuorvelConversationListChanges loadGroupConversationChanges(uint64_t since) {
    (void)since;
    return QuorvelConversationListChanges::whole(loadGroupConversations());
  }
  virtual std::vector<QuorvelContactItem> loadContacts(bool refresh) = 0;
  virtual std::vector<QuorvelFriendRequestItem> loadFriendRequests(bool refresh) = 0;
  virtual std::vector<std::string> loadBlockedUserIds(bool refresh) = 0;
  virtual std::vector<QuorvelChannelItem> loadChannels(bool refresh) = 0;
  virtual QuorvelSearchPrivacyPolicy userSearchPrivacyPolicy() = 0;
  virtual std::vector<QuorvelDisplayMessage> loadMessages(
      const QuorvelConversationItem& conversation, std::optional<int64_t> anchorMessageId) = 0;
  virtual std::vector<QuorvelDisplayMessage> loadOlderMessages(
      const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) = 0;
  virtual std::vector<QuorvelDisplayMessage> loadNewerMessages(
      const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) = 0;
  virtual std::vector<QuorvelDisplayMessage> searchMessages(
      const QuorvelConversationItem& conversation, const std::string& keyword) = 0;
  // The groups the IM service's local search finds, as group conversation
  // rows; none for a blank keyword.
  virtual std::vector<QuorvelConversationItem> searchGroups(const std::string& keyword) = 0;
  virtual std::vector<QuorvelDisplayMessage> makeDisplayMessages(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
      int64_t readTimestamp) = 0;
  virtual int64_t latestDeliveryTimestamp(int64_t conversationType,
                                          const std::string& targetId) = 0;
  virtual int64_t latestReadTimestamp(int64_t conversationType, const std::string& targetId) = 0;
  virtual int64_t firstUnreadMessageId(const QuorvelConversationItem& conversation) = 0;
  virtual void clearUnreadStatus(const QuorvelConversationItem& conversation) = 0;
  virtual void syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                          std::optional<int64_t> readTimeMs) = 0;
  virtual std::shared_ptr<QuorvelConversation> makeConversation(
      const QuorvelConversationItem& conversation) = 0;
  virtual void removeConversation(const QuorvelConversationItem& conversation,
                                  bool clearMessage) = 0;

  // Names and avatars.
  virtual std::string userDisplayName(const std::string& userId) = 0;
  virtual std::string groupMemberDisplayName(const std::string& userId,
                                             const std::optional<std::string>& groupId) = 0;
  // True when loadConversations titles each private row with
  // groupMemberDisplayName of its target id and no group.
  virtual bool titlesPrivateConversationsByMemberName() const { return false; }
  // groupMemberDisplayName with no group of each of |userIds|, in their
  // order; a bridge may read what they need at once.
  virtual std::vector<std::string> groupMemberDisplayNames(
      const std::vector<std::string>& userIds) {
    std::vector<std::string> names;
    names.reserve(userIds.size());
    for (const std::string& id : userIds) names.push_back(groupMemberDisplayName(id, std::nullopt));
    return names;
  }
  virtual std::optional<std::string> userAvatarURL(const std::string& userId) = 0;
  // The cached name of the group, else its info's, else the group id.
  virtual std::string groupDisplayName(const std::string& groupId) = 0;

  // The log line and diagnosis capture of a failed network operation.
  virtual void reportNetworkFailure(const std::string& key, const std::string& message) = 0;

  // Sends. The media sends run their preparation off the main thread.
  virtual void sendLink(const QuorvelLinkPreview& preview,
                        const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion result) = 0;
  virtual void sendFile(const std::string& fileName, const std::string& data,
                        int64_t conversationType, const std::string& targetId,
                        QuorvelIMCompletion result, QuorvelIMUploadProgress progress) = 0;
  virtual void sendImage(const std::shared_ptr<platform::uikit::UIImage>& picture,
                         int64_t conversationType, const std::string& targetId,
                         QuorvelIMCompletion result, QuorvelIMUploadProgress progress) = 0;
  virtual void sendImageData(const std::string& data, int64_t conversationType,
                             const std::string& targetId, QuorvelIMCompletion result,
                             QuorvelIMUploadProgress progress) = 0;
  virtual void sendEmojiSticker(const std::string& text,
                                const QuorvelConversationItem& conversation,
                                QuorvelIMCompletion result, QuorvelIMUploadProgress progress) = 0;
  virtual void sendVideo(const std::string& filePath, int64_t conversationType,
                         const std::string& targetId, QuorvelIMCompletion result,
                         QuorvelIMUploadProgress progress) = 0;
  virtual void sendVoice(const std::string& filePath, int64_t durationSeconds,
                         const QuorvelConversationItem& conversation, QuorvelIMCompletion result,
                         QuorvelIMUploadProgress progress) = 0;
  virtual void sendImageFile(const std::string& filePath,
                             const QuorvelConversationItem& conversation,
                             QuorvelIMUploadProgress progress, QuorvelIMCompletion result) = 0;
  virtual void sendFileAtURL(const std::string& filePath, const std::string& fileName,
                             const QuorvelConversationItem& conversation,
                             QuorvelIMUploadProgress progress, QuorvelIMCompletion result) = 0;
  virtual void sendStickerContent(const std::string& filePath,
                                  const std::shared_ptr<QuorvelConversation>& conversation,
                                  QuorvelIMCompletion result, QuorvelIMUploadProgress progress) = 0;
  virtual void forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                          const QuorvelConversationItem& target,
                                          QuorvelIMCompletion result) = 0;
  virtual void markMessageDeleted(int64_t messageId, QuorvelIMCompletion result) = 0;
  // A typing notice to the conversation; nothing is reported back.
  virtual void sendTyping(const QuorvelConversationItem& conversation) = 0;

  // Groups, chatrooms, channels, users, profile.
  virtual void setGroupMembersMuted(const std::string& groupId,
                                    const std::vector<std::string>& memberUserIds, bool muted,
                                    QuorvelIMCompletion result) = 0;
  virtual void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                           std::function<void(QuorvelIMResult<std::string>)> result) = 0;
  virtual void loadChatroom(const std::string& chatroomId, std::optional<int64_t> updatedAt,
                            std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) = 0;
  // Joins, then loads the joined room.
  virtual void joinChatroom(const std::string& chatroomId,
                            std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) = 0;
  virtual QuorvelIMResult<QuorvelChannelItem> deliverChannelItem(
      const std::shared_ptr<QuorvelChannelInfo>& channel) = 0;
  virtual std::vector<QuorvelChannelItem> deliverChannelSearchResults(
      const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channels) = 0;
  virtual std::vector<QuorvelUserSearchItem> deliverUserSearchResults(
      const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) = 0;
  virtual void updateMyDisplayName(const std::string& name, QuorvelIMCompletion result) = 0;
  virtual void updateMyAvatar(const std::string& avatarURL, QuorvelIMCompletion result) = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEINTERFACE_H_
