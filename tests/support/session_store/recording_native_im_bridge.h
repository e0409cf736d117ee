// A native IM bridge that records every call. Reads answer from the public
// fields; operations with a result wait until the test completes the
// recorded call: succeed (no value for (code, failed) results, which then
// give (0, false); the value's type otherwise) or fail with a code. The
// event closures the store installs are kept so the test can fire them.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_NATIVE_IM_BRIDGE_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_NATIVE_IM_BRIDGE_H_

#include <map>

#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "tests/support/session_store/recorded_call.h"

// Stands in for the IM bridge under a session store, so a test plays both the stored data and the
// remote side. The test fills the public fields, the store reads them through the load and lookup
// methods, and the requests it makes are kept in log. An operation with a result goes through Flat
// or Valued and stays open until the test completes it. Traffic the other way starts when the test
// calls one of the installed closures. The change lists depend on state kept between calls: what
// was last given, and under which number.
class RecordingNativeIMBridge : public QuorvelNativeIMBridgeInterface {
 public:
  // The closures the store installed.
  std::function<void(int64_t)> onStatusChange;
  // Empty until the store has installed it, and calling an empty std::function throws
  // std::bad_function_call, so a test fires it only after the store is created. The same holds for
  // the other closures here.
  std::function<void()> onDataChanged;
  // The messages are passed as shared pointers, so the store and the test see the same objects; a
  // message changed by the test after firing is changed for whoever still holds it.
  std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> onMessagesReceived;
  std::function<void(int64_t)> onMessageRecalled;
  std::function<void(int64_t)> onMessageDeleted;
  std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)>
      onBusinessNotification;
  std::function<void(std::string)> onTypingChanged;

  // What the bridge stands on and answers with.
  QuorvelIMServiceInterface* im = nullptr;
  // Not owned, like im: networkService() hands the pointer out as it is, so the object must
  // outlive its use by the store, and it is null until the test sets it.
  QuorvelNetworkServiceInterface* network = nullptr;
  std::string currentUser;
  // Read both as a whole map and name by name. With {"g1": "Team"}, groupDisplayName gives "Team"
  // for "g1" and falls back to "g2" for "g2".
  std::map<std::string, std::string> groupNames;
  bool connectAnswer = true;
  // A plain field: changing it tells the store nothing. A test that wants the store to hear of new
  // rows has to fire onDataChanged itself.
  std::vector<QuorvelConversationItem> conversations;
  std::vector<QuorvelContactItem> contacts;
  std::vector<QuorvelFriendRequestItem> friendRequests;
  std::vector<std::string> blockedUserIds;
  std::vector<QuorvelChannelItem> channels;
  // Starts at the hiding policy, so a test about visible identifiers has to set another one before
  // the store asks.
  QuorvelSearchPrivacyPolicy privacyPolicy = QuorvelSearchPrivacyPolicy::hideAllIdentifiers;
  // By conversation key; what loadMessages answers.
  std::map<std::string, std::vector<QuorvelDisplayMessage>> messagesByConversation;
  // Held apart from messagesByConversation, under the same kind of key, so one conversation can
  // have a first page, an older page and a newer page that differ.
  std::map<std::string, std::vector<QuorvelDisplayMessage>> olderMessagesByConversation;
  std::map<std::string, std::vector<QuorvelDisplayMessage>> newerMessagesByConversation;
  std::map<std::string, std::vector<QuorvelDisplayMessage>> searchResultsByConversation;
  // By keyword as given; what searchGroups answers.
  std::map<std::string, std::vector<QuorvelConversationItem>> groupSearchResults;
  std::vector<QuorvelDisplayMessage> displayMessages;  // what makeDisplayMessages answers
  // When set, what makeDisplayMessages answers in place of displayMessages.
  std::function<std::vector<QuorvelDisplayMessage>(
      const std::vector<std::shared_ptr<QuorvelMessage>>&)>
      convertMessages;
  std::map<std::string, int64_t> deliveryTimestamps;
  std::map<std::string, int64_t> readTimestamps;
  std::map<std::string, int64_t> firstUnreadMessageIds;
  std::map<std::string, std::string> displayNames;
  std::map<std::string, std::string> avatarURLs;
  // Whether the loaded private rows count as titled by the member name.
  bool titlesByMemberName = false;
  // When set, both lists are numbered, sorted as a bridge sorts them, and
  // given as their rows changed since the list given before (compared by
  // conversation) when asked for that list's changes; the log says whether
  // changes were given.
  bool givesChanges = false;

  // Gathers calls from the moment the bridge exists, those made while the store is being created
  // included. SessionStoreHarness clears it after creation, so its tests count from an empty log.
  CallLog log;

  void setOnStatusChange(std::function<void(int64_t)> closure) override;
  void setOnDataChanged(std::function<void()> closure) override;
  void setOnMessagesReceived(
      std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) override;
  void setOnMessageRecalled(std::function<void(int64_t)> closure) override;
  void setOnMessageDeleted(std::function<void(int64_t)> closure) override;
  void setOnBusinessNotification(
      std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure)
      override;
  void setOnTypingChanged(std::function<void(std::string)> closure) override;

  // This getter and the three after it return their field directly and add nothing to log, so a
  // test can't count or wait for these reads.
  QuorvelIMServiceInterface* imService() override { return im; }
  QuorvelNetworkServiceInterface* networkService() override { return network; }
  std::string currentUserId() override { return currentUser; }
  std::map<std::string, std::string> groupNamesById() override { return groupNames; }
  void setGroupNamesById(std::map<std::string, std::string> names) override;

  bool connect(const QuorvelLoginSession& session) override;
  void disconnect(bool clearSession) override;

  std::vector<QuorvelConversationItem> loadConversations() override;
  std::vector<QuorvelConversationItem> loadGroupConversations() override;
  // The number in since names the list the caller already holds. With givesChanges set, a match
  // with the number of the list given last lets the answer be just the changed rows; after a
  // mismatch the caller's base is unknown, so the whole list is given.
  QuorvelConversationListChanges loadConversationChanges(uint64_t since) override;
  QuorvelConversationListChanges loadGroupConversationChanges(uint64_t since) override;
  std::vector<QuorvelContactItem> loadContacts(bool refresh) override;
  std::vector<QuorvelFriendRequestItem> loadFriendRequests(bool refresh) override;
  std::vector<std::string> loadBlockedUserIds(bool refresh) override;
  std::vector<QuorvelChannelItem> loadChannels(bool refresh) override;
  QuorvelSearchPrivacyPolicy userSearchPrivacyPolicy() override;
  std::vector<QuorvelDisplayMessage> loadMessages(const QuorvelConversationItem& conversation,
                                                  std::optional<int64_t> anchorMessageId) override;
  std::vector<QuorvelDisplayMessage> loadOlderMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count) override;
  std::vector<QuorvelDisplayMessage> loadNewerMessages(const QuorvelConversationItem& conversation,
                                                       int64_t messageId, int64_t count) override;
  std::vector<QuorvelDisplayMessage> searchMessages(const QuorvelConversationItem& conversation,
                                                    const std::string& keyword) override;
  std::vector<QuorvelConversationItem> searchGroups(const std::string& keyword) override;
  // convertMessages, when set, wins over displayMessages. It receives the messages but neither
  // timestamp, so a test whose rows depend on delivery or read times must capture those values in
  // the closure.
  std::vector<QuorvelDisplayMessage> makeDisplayMessages(
      const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
      int64_t readTimestamp) override;
  int64_t latestDeliveryTimestamp(int64_t conversationType, const std::string& targetId) override;
  int64_t latestReadTimestamp(int64_t conversationType, const std::string& targetId) override;
  int64_t firstUnreadMessageId(const QuorvelConversationItem& conversation) override;
  void clearUnreadStatus(const QuorvelConversationItem& conversation) override;
  void syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                  std::optional<int64_t> readTimeMs) override;
  std::shared_ptr<QuorvelConversation> makeConversation(
      const QuorvelConversationItem& conversation) override;
  void removeConversation(const QuorvelConversationItem& conversation, bool clearMessage) override;

  std::string userDisplayName(const std::string& userId) override;
  // The name in groupNames, else the group id.
  std::string groupDisplayName(const std::string& groupId) override;
  // Adds nothing to log; being const, it couldn't call a method that changes that member.
  bool titlesPrivateConversationsByMemberName() const override { return titlesByMemberName; }
  std::string groupMemberDisplayName(const std::string& userId,
                                     const std::optional<std::string>& groupId) override;
  std::optional<std::string> userAvatarURL(const std::string& userId) override;
  void reportNetworkFailure(const std::string& key, const std::string& message) override;

  // The progress callback of the latest media send.
  QuorvelIMUploadProgress lastProgress;
  // Has no completion, so there is nothing for the test to succeed or fail; it can check only that
  // the call was made.
  void sendTyping(const QuorvelConversationItem& conversation) override;
  // Takes no progress callback, so it has none to put in lastProgress, which goes on holding the
  // one from an earlier media send.
  void sendLink(const QuorvelLinkPreview& preview, const QuorvelConversationItem& conversation,
                QuorvelIMCompletion result) override;
  // Both callbacks outlive the call: result waits in the recorded call, progress in lastProgress.
  // As there is a single lastProgress, a second media send replaces the first one's callback, so a
  // test with two uploads under way must copy the first before starting the second.
  void sendFile(const std::string& fileName, const std::string& data, int64_t conversationType,
                const std::string& targetId, QuorvelIMCompletion result,
                QuorvelIMUploadProgress progress) override;
  void sendImage(const std::shared_ptr<platform::uikit::UIImage>& picture, int64_t conversationType,
                 const std::string& targetId, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override;
  void sendImageData(const std::string& data, int64_t conversationType, const std::string& targetId,
                     QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendEmojiSticker(const std::string& text, const QuorvelConversationItem& conversation,
                        QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendVideo(const std::string& filePath, int64_t conversationType, const std::string& targetId,
                 QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void sendVoice(const std::string& filePath, int64_t durationSeconds,
                 const QuorvelConversationItem& conversation, QuorvelIMCompletion result,
                 QuorvelIMUploadProgress progress) override;
  // Here progress comes before result, the reverse of sendVideo and sendVoice. The order is set by
  // the interface, so check it for each send when adding or calling one.
  void sendImageFile(const std::string& filePath, const QuorvelConversationItem& conversation,
                     QuorvelIMUploadProgress progress, QuorvelIMCompletion result) override;
  void sendFileAtURL(const std::string& filePath, const std::string& fileName,
                     const QuorvelConversationItem& conversation, QuorvelIMUploadProgress progress,
                     QuorvelIMCompletion result) override;
  void sendStickerContent(const std::string& filePath,
                          const std::shared_ptr<QuorvelConversation>& conversation,
                          QuorvelIMCompletion result, QuorvelIMUploadProgress progress) override;
  void forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                  const QuorvelConversationItem& target,
                                  QuorvelIMCompletion result) override;
  void markMessageDeleted(int64_t messageId, QuorvelIMCompletion result) override;

  void setGroupMembersMuted(const std::string& groupId,
                            const std::vector<std::string>& memberUserIds, bool muted,
                            QuorvelIMCompletion result) override;
  // succeed takes std::string (the group id).
  void createGroup(const std::string& name, const std::vector<std::string>& memberUserIds,
                   std::function<void(QuorvelIMResult<std::string>)> result) override;
  // succeed takes QuorvelChatroomItem.
  void loadChatroom(const std::string& chatroomId, std::optional<int64_t> updatedAt,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override;
  // As with loadChatroom, succeed takes QuorvelChatroomItem, because the result type is the same.
  void joinChatroom(const std::string& chatroomId,
                    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) override;
  // Answers through its return value, as do the two search deliveries below, so the test has no
  // recorded call to complete before the store goes on.
  QuorvelIMResult<QuorvelChannelItem> deliverChannelItem(
      const std::shared_ptr<QuorvelChannelInfo>& channel) override;
  std::vector<QuorvelChannelItem> deliverChannelSearchResults(
      const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channels) override;
  std::vector<QuorvelUserSearchItem> deliverUserSearchResults(
      const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) override;
  void updateMyDisplayName(const std::string& name, QuorvelIMCompletion result) override;
  void updateMyAvatar(const std::string& avatarURL, QuorvelIMCompletion result) override;

 private:
  // The base for the next set of changes: the rows of the list last given, with the number a
  // caller must name in since to get only what changed.
  struct GivenList {
    uint64_t number = 0;
    std::vector<QuorvelConversationItem> rows;
  };
  // No field holds group rows of their own; they are worked out anew for each call, and being
  // const this leaves the bridge's state as it was.
  std::vector<QuorvelConversationItem> groupRows() const;
  // |rows| given as the list after |given|; whole unless |since| names it.
  QuorvelConversationListChanges give(GivenList& given, std::vector<QuorvelConversationItem> rows,
                                      uint64_t since);
  // Each list has its own record, so giving one doesn't move the other's base. If the
  // conversations stand at number 5 and the groups at 2, a group request with since 2 can be
  // answered with changes, while since 5 gets the whole group list.
  GivenList givenConversations_;
  GivenList givenGroups_;

  // For operations whose result is (code, failed). A std::any gives a value back only as the exact
  // type it was stored as, so args must hold the types the tests ask for: a string literal would
  // be kept as const char*, not as std::string.
  void Flat(std::string name, std::vector<std::any> args, QuorvelIMCompletion result);
  // For operations that hand back a value. T fixes what succeed must be given: std::string for
  // createGroup, QuorvelChatroomItem for the chatroom calls. A value of another type, even a
  // convertible one, is not a match inside std::any.
  template <typename T>
  void Valued(std::string name, std::vector<std::any> args,
              std::function<void(QuorvelIMResult<T>)> result);
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_NATIVE_IM_BRIDGE_H_
