// The store's native IM bridge on a real QuorvelNativeIMBridge: every
// operation the store asks goes to the bridge. The operations are kept in one
// file per area (reads, names, sends, groups) beside this one.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_

#include <memory>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelConversationRowCache.h"
#include "Quorvel/SessionStore/QuorvelIMServiceAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "Quorvel/SessionStore/QuorvelNetworkServiceAdapter.h"

// Implements the store's bridge interface on top of a shared QuorvelNativeIMBridge. Simple
// operations are forwarded inline, events travel back through closures stored in the bridge, and
// the two services are handed out as wrappers this object owns. Calls that can fail later report
// through a completion, while the loads return their results directly.
class QuorvelNativeIMBridgeAdapter : public QuorvelNativeIMBridgeInterface {
 public:
  // The bridge must not be null: the inline methods and the service getters dereference it without
  // a check. Sharing ownership keeps it alive for as long as this adapter.
  explicit QuorvelNativeIMBridgeAdapter(std::shared_ptr<QuorvelNativeIMBridge> bridge)
      : bridge_(std::move(bridge)) {}

  // Returns a reference to the member, so copy the pointer if it has to outlive the adapter.
  const std::shared_ptr<QuorvelNativeIMBridge>& bridge() const { return bridge_; }

  // This closure and those below are stored in the bridge, not here. They outlive the adapter if
  // something else still holds the bridge, so they should not keep a bare pointer to a
  // shorter-lived object.
  void setOnStatusChange(std::function<void(int64_t status)> closure) override;
  void setOnDataChanged(std::function<void()> closure) override;
  void setOnMessagesReceived(
      std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) override;
  // Reports the messageUid, whereas loadOlderMessages, loadNewerMessages and markMessageDeleted
  // take a messageId. Both are int64_t, so keep the two kinds of id apart by hand.
  void setOnMessageRecalled(std::function<void(int64_t messageUid)> closure) override;
  void setOnMessageDeleted(std::function<void(int64_t messageUid)> closure) override;
  void setOnBusinessNotification(
      std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure)
      override;
  void setOnTypingChanged(std::function<void(std::string conversationKey)> closure) override;

  std::string currentUserId() override { return bridge_->currentUserId(); }
  // Returns a copy of the map: editing it changes nothing in the bridge until it is passed to
  // setGroupNamesById.
  std::map<std::string, std::string> groupNamesById() override { return bridge_->groupNamesById(); }
  void setGroupNamesById(std::map<std::string, std::string> names) override {
    bridge_->setGroupNamesById(std::move(names));
  }

  bool connect(const QuorvelLoginSession& session) override { return bridge_->connect(session); }
  void disconnect(bool clearSession) override { bridge_->disconnect(clearSession); }

  void reportNetworkFailure(const std::string& key, const std::string& message) override {
    bridge_->reportNetworkFailure(key, message);
  }

  // The pointer may be null and belongs to this adapter. Ask for it at each use instead of storing
  // it, since a later call can replace the wrapper behind it.
  QuorvelIMServiceInterface* imService() override;
  QuorvelNetworkServiceInterface* networkService() override;

  // Reads.
  std::vector<QuorvelConversationItem> loadConversations() override;
  std::vector<QuorvelConversationItem> loadGroupConversations() override;
  // The caller supplies the starting point on each call, so it has to remember how far it has
  // read. Keep that value separate from the one for loadGroupConversationChanges, which reads
  // another list.
  QuorvelConversationListChanges loadConversationChanges(uint64_t since) override;
  QuorvelConversationListChanges loadGroupConversationChanges(uint64_t since) override;
  std::vector<QuorvelContactItem> loadContacts(bool refresh) override;
  std::vector<QuorvelFriendRequestItem> loadFriendRequests(bool refresh) override;
  std::vector<std::string> loadBlockedUserIds(bool refresh) override;
  std::vector<QuorvelChannelItem> loadChannels(bool refresh) override;
  QuorvelSearchPrivacyPolicy userSearchPrivacyPolicy() override;
  // The anchor is optional: nullopt says that there is none, which is not the same as passing an
  // id of 0.
  std::vector<QuorvelDisplayMessage> loadMessages(const QuorvelConversationItem& conversation,
                                                  std::optional<int64_t> anchorMessageId) override;
  std::vector<QuorvelDisplayMessage> loadOlderMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count) override;
  // Differs from loadOlderMessages only in name and direction; the parameters are identical, so
  // the compiler will not notice a mix-up.
  std::vector<QuorvelDisplayMessage> loadNewerMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count) override;
  std::vector<QuorvelConversationItem> searchGroups(const std::string& keyword) override;
  std::vector<QuorvelDisplayMessage> searchMessages(const QuorvelConversationItem& conversation,
                                                    const std::string& keyword) override;
  // This value and latestReadTimestamp fit the last two arguments of makeDisplayMessages, delivery
  // first and read second. Both are int64_t, so a swap compiles.
  int64_t latestDeliveryTimestamp(int64_t conversationType, const std::string& targetId) override;
  int64_t latestReadTimestamp(int64_t conversationType, const std::string& targetId) override;
  int64_t firstUnreadMessageId(const QuorvelConversationItem& conversation) override;
  void clearUnreadStatus(const QuorvelConversationItem& conversation) override;
  void syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                  std::optional<int64_t> readTimeMs) override;
  void removeConversation(const QuorvelConversationItem& conversation, bool clearMessage) override;

  // Names.
  std::string userDisplayName(const std::string& userId) override;
  std::string groupDisplayName(const std::string& groupId) override;
  // A fixed answer that needs no call to the bridge.
  bool titlesPrivateConversationsByMemberName() const override { return true; }
  std::vector<std::string> groupMemberDisplayNames(
      const std::vector<std::string>& userIds) override;
  // Can name a user within a given group, or without one when groupId is nullopt. The plural
  // method above takes no group at all.
  std::string groupMemberDisplayName(const std::string& userId,
                                     const std::optional<std::string>& groupId) override;
  std::optional<std::string> userAvatarURL(const std::string& userId) override;
  std::vector<QuorvelDisplayMessage> makeDisplayMessages(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
      int64_t readTimestamp) override;
  void markMessageDeleted(int64_t messageId, QuorvelIMCompletion result) override;

  // Sends.
  std::shared_ptr<QuorvelConversation> makeConversation(
      const QuorvelConversationItem& conversation) override;
  // Has no completion, so a failure to send the typing notice is not reported to the caller.
  void sendTyping(const QuorvelConversationItem& conversation) override;
  void sendLink(const QuorvelLinkPreview& preview, const QuorvelConversationItem& conversation,
                QuorvelIMCompletion result) override;
  void sendFile(const std::string& fileName, const std::string& data, int64_t conversationType,
                const std::string& targetId, QuorvelIMCompletion result,
                QuorvelIMUploadProgress progress) override;
  void sendImage(const std::shared_ptr<platform::uikit::UIImage>& picture, int64_t conversationType,
                 const std::string& targetId, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override;
  // data is the image's bytes, while sendImageFile takes a path. Both are strings, so a path
  // passed here compiles and is taken as image content.
  void sendImageData(const std::string& data, int64_t conversationType, const std::string& targetId,
                     QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendEmojiSticker(const std::string& text, const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendVideo(const std::string& filePath, int64_t conversationType, const std::string& targetId,
                 QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendVoice(const std::string& filePath, int64_t durationSeconds,
                 const QuorvelConversationItem& conversation, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override;
  // progress comes before result here and in sendFileAtURL, the reverse of the other sends that
  // report progress.
  void sendImageFile(const std::string& filePath, const QuorvelConversationItem& conversation,
                     QuorvelIMUploadProgress progress, QuorvelIMCompletion result) override;
  void sendFileAtURL(const std::string& filePath, const std::string& fileName,
                     const QuorvelConversationItem& conversation, QuorvelIMUploadProgress progress,
                     QuorvelIMCompletion result) override;
  // Takes a QuorvelConversation rather than the store's item; makeConversation turns an item into
  // one.
  void sendStickerContent(const std::string& filePath,
                          const std::shared_ptr<QuorvelConversation>& conversation,
                          QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                  const QuorvelConversationItem& target,
                                  QuorvelIMCompletion result) override;

  // Groups.
  void setGroupMembersMuted(const std::string& groupId,
                            const std::vector<std::string>& memberUserIds, bool muted,
                            QuorvelIMCompletion result) override;
  // A single callback receives either the new group's id or the failure, so check the result
  // before reading the id.
  void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                   std::function<void(QuorvelIMResult<std::string>)> result) override;
  void updateMyDisplayName(const std::string& name, QuorvelIMCompletion result) override;
  void updateMyAvatar(const std::string& avatarURL, QuorvelIMCompletion result) override;
  void loadChatroom(const std::string& chatroomId, std::optional<int64_t> updatedAt,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override;
  void joinChatroom(const std::string& chatroomId,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override;
  // Converts the channel info that the service's createChannel delivers into the store's own item.
  // It returns at once but can fail, unlike the two search conversions below, which return plain
  // lists.
  QuorvelIMResult<QuorvelChannelItem> deliverChannelItem(
      const std::shared_ptr<QuorvelChannelInfo>& channel) override;
  std::vector<QuorvelChannelItem> deliverChannelSearchResults(
      const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channels) override;
  std::vector<QuorvelUserSearchItem> deliverUserSearchResults(
      const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) override;

 private:
  // The store's flat (code, failed) answer made from a bridge completion
  // (QuorvelNativeIMBridgeAdapterSends.cc).
  static QuorvelNativeIMBridge::Completion flatCompletion(QuorvelIMCompletion result);

  // Declared first and so destroyed last: the service wrappers below go away while this adapter
  // still holds the bridge their services came from.
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  // The bridge's services in the store's terms, made when first asked for.
  std::unique_ptr<QuorvelIMServiceAdapter> imService_;
  std::unique_ptr<QuorvelNetworkServiceAdapter> networkService_;
  // Conversation and group rows are kept in separate caches, so work on one list does not disturb
  // the rows of the other.
  QuorvelConversationRowCache conversationRows_;
  QuorvelConversationRowCache groupRows_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_
