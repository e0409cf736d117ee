// An IM service that records every call. Reads answer from the public
// fields; callback operations wait until the test completes the recorded
// call (succeed with the value's type, or fail with a code).
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_IM_SERVICE_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_IM_SERVICE_H_

#include <map>
#include <set>

#include "Quorvel/SessionStore/QuorvelIMServiceInterface.h"
#include "tests/support/session_store/recorded_call.h"

// Lets a test play the IM server from both ends: it fills the public fields with what the service
// should know, runs the code under test, then works through log to check and finish what was
// asked. Methods that return a value directly need their field set before the call. Methods that
// take success and error functions match the private helpers Plain and WithValue, which differ in
// whether success carries a value. The type named in a comment above a method is the one its
// completion must be given, the T of WithValue.
class RecordingIMService : public QuorvelIMServiceInterface {
 public:
  // What the reads answer.
  int64_t unreadFriendRequestStatus = 0;
  // What send answers as the local id of the stored message (0: refused
  // before storing).
  int64_t storedMessageId = 1000;
  // These two switches start as false, so a test that does not touch them runs with notifications
  // neither silenced nor stripped of detail.
  bool globalSilent = false;
  bool hiddenNotificationDetail = false;
  // Holds shared pointers, so a test that keeps its own copy of a pointer can alter the object
  // later and the entry here changes with it.
  std::map<std::string, std::shared_ptr<QuorvelUserInfo>> users;
  // Keyed by the same int64_t id that getMessage takes. The messageUid that a send completes with
  // is a separate number.
  std::map<int64_t, std::shared_ptr<QuorvelMessage>> messages;
  std::map<std::string, std::shared_ptr<QuorvelGroupInfo>> groups;
  // One list per group id. No other field holds members, so this is the only source for both the
  // single member read and the whole list read.
  std::map<std::string, std::vector<std::shared_ptr<QuorvelGroupMember>>> groupMembers;
  // Membership is the whole state in these three sets: an id is present or it is not, and
  // inserting it twice changes nothing. They start empty, which means nobody is blacklisted.
  std::set<std::string> blackList;
  std::set<std::string> favouriteGroups;
  // Stores the exceptions, so an empty set means that no group hides the names of its members.
  std::set<std::string> groupsHidingMemberNames;

  // Public because a test needs it twice, first to look at the name and arguments of a call and
  // then to reach the functions that complete it.
  CallLog log;

  int64_t getUnreadFriendRequestStatus() override;
  bool isGlobalSilent() override;
  bool isHiddenNotificationDetail() override;
  // There is one users map and no second, fresher copy, so refresh has no other source to choose
  // from.
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::string& userId, bool refresh) override;
  std::shared_ptr<QuorvelMessage> getMessage(int64_t messageId) override;
  // The argument count picks the overload. This one takes a local id and answers at once with a
  // bool, while the one further down takes the message itself plus two callbacks.
  bool deleteMessage(int64_t messageId) override;
  bool setMediaMessagePlayed(int64_t messageId) override;
  void removeConversation(const std::shared_ptr<QuorvelConversation>& conversation,
                          bool clearMessage) override;
  // Returns nothing and takes no callbacks, so a test has no way to make this call report a
  // failure.
  void updateMessage(int64_t messageId,
                     const std::shared_ptr<QuorvelMessageContent>& content) override;
  std::shared_ptr<QuorvelGroupInfo> getGroupInfo(const std::string& groupId, bool refresh) override;
  // Needs both ids, because the same user can be a member of several groups with a separate entry
  // in each.
  std::shared_ptr<QuorvelGroupMember> getGroupMember(const std::string& groupId,
                                                     const std::string& memberUserId) override;
  // As with refresh above, groupMembers is the single source, whatever forceUpdate says.
  std::vector<std::shared_ptr<QuorvelGroupMember>> getGroupMembers(const std::string& groupId,
                                                                   bool forceUpdate) override;
  bool isBlackListed(const std::string& userId) override;
  bool isFavGroup(const std::string& groupId) override;
  bool isHiddenGroupMemberName(const std::string& groupId) override;
  // The draft is optional, so removing a draft (nullopt) and storing an empty one ("") stay two
  // different requests.
  bool setConversationDraft(const std::shared_ptr<QuorvelConversation>& conversation,
                            const std::optional<std::string>& draft) override;
  void clearUnreadFriendRequestStatus() override;

  // Covers both directions: top true pins the conversation and false unpins it, so a check on this
  // call has to look at the flag as well as the name.
  void setConversationTop(const std::shared_ptr<QuorvelConversation>& conversation, bool top,
                          QuorvelIMSuccess success, QuorvelIMError error) override;
  void setConversationSilent(const std::shared_ptr<QuorvelConversation>& conversation, bool silent,
                             QuorvelIMSuccess success, QuorvelIMError error) override;
  // succeed takes std::pair<int64_t, int64_t>: (messageUid, timestamp).
  int64_t send(const std::shared_ptr<QuorvelConversation>& conversation,
               const std::shared_ptr<QuorvelMessageContent>& content, QuorvelSendSuccess success,
               QuorvelIMError error) override;
  // Unlike send, this returns no local id, so storedMessageId plays no part and the caller learns
  // the outcome from the callbacks alone. The progress function sits between success and error in
  // the parameter list.
  void sendMedia(const std::shared_ptr<QuorvelConversation>& conversation,
                 const std::shared_ptr<QuorvelMessageContent>& content, QuorvelSendSuccess success,
                 QuorvelIMProgress progress, QuorvelIMError error) override;
  // Takes the message object, not an id, so the caller must already hold the message it wants to
  // recall.
  void recall(const std::shared_ptr<QuorvelMessage>& message, QuorvelIMSuccess success,
              QuorvelIMError error) override;
  void deleteMessage(const std::shared_ptr<QuorvelMessage>& message, QuorvelIMSuccess success,
                     QuorvelIMError error) override;
  // succeed takes std::optional<std::string>.
  void uploadMedia(const std::string& fileName, const std::string& mediaData, int32_t mediaType,
                   std::function<void(std::optional<std::string>)> success,
                   QuorvelIMProgress progress, QuorvelIMError error) override;
  // The progress callbacks of the latest sendMedia and uploadMedia.
  QuorvelIMProgress lastProgress;

  // The group id comes first here, but in setHiddenGroupMemberName the flag does. Keep the two
  // orders apart when adding calls or checks.
  void setFavGroup(const std::string& groupId, bool fav, QuorvelIMSuccess success,
                   QuorvelIMError error) override;
  void setHiddenGroupMemberName(bool hidden, const std::string& groupId, QuorvelIMSuccess success,
                                QuorvelIMError error) override;
  // The new value is a string whatever type selects, so a setting that is not text has to be
  // written as text by the caller.
  void modifyGroupInfo(const std::string& groupId, int32_t type, const std::string& newValue,
                       const std::vector<int32_t>& notifyLines,
                       const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                       QuorvelIMSuccess success, QuorvelIMError error) override;
  void dismissGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                    const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                    QuorvelIMSuccess success, QuorvelIMError error) override;
  void quitGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                 const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                 QuorvelIMSuccess success, QuorvelIMError error) override;
  // Handles both granting and removing: isSet gives the direction and applies to the whole list of
  // members in the call.
  void setGroupManager(const std::string& groupId, bool isSet,
                       const std::vector<std::string>& memberUserIds,
                       const std::vector<int32_t>& notifyLines,
                       const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                       QuorvelIMSuccess success, QuorvelIMError error) override;
  void setGroupMemberMute(const std::string& groupId, const std::vector<std::string>& memberUserIds,
                          bool muted, const std::vector<int32_t>& notifyLines,
                          const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                          QuorvelIMSuccess success, QuorvelIMError error) override;
  // Here and in kickoffMembers the member list comes before the group id, the reverse of
  // setGroupManager and setGroupMemberMute.
  void addMembers(const std::vector<std::string>& memberUserIds, const std::string& groupId,
                  const std::vector<int32_t>& notifyLines,
                  const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                  QuorvelIMSuccess success, QuorvelIMError error) override;
  void kickoffMembers(const std::vector<std::string>& memberUserIds, const std::string& groupId,
                      const std::vector<int32_t>& notifyLines,
                      const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                      QuorvelIMSuccess success, QuorvelIMError error) override;
  // The group id and the new owner are both strings side by side, so the compiler cannot notice if
  // they are swapped; only a check of the recorded arguments can.
  void transferGroup(const std::string& groupId, const std::string& newOwnerUserId,
                     const std::vector<int32_t>& notifyLines,
                     const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                     QuorvelIMSuccess success, QuorvelIMError error) override;
  // Three strings in a row: group, member, alias. Their order is part of the interface and a
  // mix-up would still compile.
  void modifyGroupAlias(const std::string& groupId, const std::string& memberUserId,
                        const std::string& alias, const std::vector<int32_t>& notifyLines,
                        const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                        QuorvelIMSuccess success, QuorvelIMError error) override;
  // succeed takes std::string (the group id).
  void createGroup(const std::optional<std::string>& groupId, const std::string& name,
                   const std::optional<std::string>& avatar, int32_t type,
                   const std::vector<std::string>& members, const std::vector<int32_t>& notifyLines,
                   const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                   std::function<void(std::string)> success, QuorvelIMError error) override;

  void setFriend(const std::string& userId, const std::string& alias, QuorvelIMSuccess success,
                 QuorvelIMError error) override;
  // Asks for a change that isBlackListed reads back as a plain bool. The parameter has the same
  // name as that method but is the wanted state, not the present one.
  void setBlackList(const std::string& userId, bool isBlackListed, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  void deleteFriend(const std::string& userId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  // succeed takes std::vector<std::shared_ptr<QuorvelUserInfo>>.
  void searchUser(const std::string& keyword, int32_t mode, int32_t page,
                  std::function<void(std::vector<std::shared_ptr<QuorvelUserInfo>>)> success,
                  QuorvelIMError error) override;
  void sendFriendRequest(const std::string& userId, const std::string& reason,
                         QuorvelIMSuccess success, QuorvelIMError error) override;
  // Accepting and declining share this call, so accept is what tells them apart.
  void handleFriendRequest(const std::string& userId, bool accept, QuorvelIMSuccess success,
                           QuorvelIMError error) override;

  // succeed takes std::shared_ptr<QuorvelChannelInfo>.
  void createChannel(const std::string& name, const std::string& avatar, int32_t status,
                     const std::string& description, const std::string& extra,
                     std::function<void(std::shared_ptr<QuorvelChannelInfo>)> success,
                     QuorvelIMError error) override;
  // Has the shape of modifyGroupInfo without the notify lines and notify content.
  void modifyChannelInfo(const std::string& channelId, int32_t type, const std::string& newValue,
                         QuorvelIMSuccess success, QuorvelIMError error) override;
  void listenChannel(const std::string& channelId, bool listen, QuorvelIMSuccess success,
                     QuorvelIMError error) override;
  void destroyChannel(const std::string& channelId, QuorvelIMSuccess success,
                      QuorvelIMError error) override;
  // succeed takes std::vector<std::shared_ptr<QuorvelChannelInfo>>.
  void searchChannel(const std::string& keyword,
                     std::function<void(std::vector<std::shared_ptr<QuorvelChannelInfo>>)> success,
                     QuorvelIMError error) override;
  void joinChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  void quitChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;

  void setUserSearchPrivacyPolicy(int32_t policy, QuorvelIMSuccess success,
                                  QuorvelIMError error) override;
  void setGlobalSilent(bool silent, QuorvelIMSuccess success, QuorvelIMError error) override;
  void setHiddenNotificationDetail(bool hidden, QuorvelIMSuccess success,
                                   QuorvelIMError error) override;
  // One call can change several entries. The map keeps its int32_t keys unique and in ascending
  // order, so {3: "a", 1: "b"} is walked as 1, then 3.
  void modifyMyInfo(const std::map<int32_t, std::string>& values, QuorvelIMSuccess success,
                    QuorvelIMError error) override;

 private:
  // Records a call whose success carries nothing.
  void Plain(std::string name, std::vector<std::any> args, QuorvelIMSuccess success,
             QuorvelIMError error);
  // Records a call whose success carries a T.
  template <typename T>
  void WithValue(std::string name, std::vector<std::any> args, std::function<void(T)> success,
                 QuorvelIMError error);
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_IM_SERVICE_H_
