// What the session store asks of the IM service (through the native
// bridge's imService): settings, friends, groups, channels, chatrooms,
// messages and media uploads. Of every success and error callback pair
// exactly one is called, on the main thread.
#ifndef QUORVEL_SESSIONSTORE_QUORVELIMSERVICEINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELIMSERVICEINTERFACE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelUserInfo.h"

using QuorvelIMSuccess = std::function<void()>;
using QuorvelIMError = std::function<void(int32_t code)>;
using QuorvelSendSuccess = std::function<void(int64_t messageUid, int64_t timestamp)>;
using QuorvelIMProgress = std::function<void(int64_t uploaded, int64_t total)>;

// Defines the contract through which the store reaches the IM service. Local reads and edits
// return directly, while operations whose outcome comes later take success and error callbacks;
// send() does both, returning a local id at once and the outcome afterwards. The class has no
// state, and apart from the destructor its methods are pure virtual, so an implementation must
// define them all to be instantiated. No call can be cancelled through this interface, so a
// callback must own what it touches or hold it weakly and check.
class QuorvelIMServiceInterface {
 public:
  // Virtual so that an implementation can be destroyed through a pointer to this interface;
  // without it such a delete would be undefined behaviour.
  virtual ~QuorvelIMServiceInterface() = default;

  // Synchronous reads of the local database.
  virtual int64_t getUnreadFriendRequestStatus() = 0;
  // Returns at once, while its counterpart setGlobalSilent answers through callbacks. A caller
  // that needs the new value should read it after that success, not straight after the call.
  virtual bool isGlobalSilent() = 0;
  virtual bool isHiddenNotificationDetail() = 0;
  // The result is a shared_ptr, which can be empty, so test it before use. A caller also shares
  // the object with whoever else holds it, so changing it in place shows up there too.
  virtual std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::string& userId, bool refresh) = 0;
  // Takes the local id, the one send() returns, and not the messageUid that its success callback
  // reports. Both are int64_t, so the compiler cannot tell them apart.
  virtual std::shared_ptr<QuorvelMessage> getMessage(int64_t messageId) = 0;
  // The one-argument overload: it takes a local id and gives its result as the return value. The
  // overload further down takes the message itself with two callbacks, so the number of arguments
  // decides which one runs.
  virtual bool deleteMessage(int64_t messageId) = 0;
  // Marks a received media message (a voice) as played; false when it is
  // not one or is not stored.
  virtual bool setMediaMessagePlayed(int64_t messageId) = 0;
  // Has neither a return value nor callbacks, so a caller cannot learn from it whether the removal
  // worked.
  virtual void removeConversation(const std::shared_ptr<QuorvelConversation>& conversation,
                                  bool clearMessage) = 0;
  virtual void updateMessage(int64_t messageId,
                             const std::shared_ptr<QuorvelMessageContent>& content) = 0;
  virtual std::shared_ptr<QuorvelGroupInfo> getGroupInfo(const std::string& groupId,
                                                         bool refresh) = 0;
  virtual std::shared_ptr<QuorvelGroupMember> getGroupMember(const std::string& groupId,
                                                             const std::string& memberUserId) = 0;
  // The vector is the caller's own copy and can be sorted or trimmed freely, but its elements are
  // shared pointers, so editing a member through one changes the object for its other holders.
  virtual std::vector<std::shared_ptr<QuorvelGroupMember>> getGroupMembers(
      const std::string& groupId, bool forceUpdate) = 0;
  // The single-user read that goes with setBlackList.
  virtual bool isBlackListed(const std::string& userId) = 0;
  // The user's own marks on a group: a favourite, member nicknames hidden.
  virtual bool isFavGroup(const std::string& groupId) = 0;
  virtual bool isHiddenGroupMemberName(const std::string& groupId) = 0;
  virtual void clearUnreadFriendRequestStatus() = 0;
  // Stores the conversation's draft; none or an empty text clears it.
  virtual bool setConversationDraft(const std::shared_ptr<QuorvelConversation>& conversation,
                                    const std::optional<std::string>& draft) = 0;

  // Conversation settings (user settings of scope 3 and 1).
  virtual void setConversationTop(const std::shared_ptr<QuorvelConversation>& conversation,
                                  bool top, QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // Concerns one conversation, whereas setGlobalSilent has no conversation argument and covers the
  // user's setting as a whole.
  virtual void setConversationSilent(const std::shared_ptr<QuorvelConversation>& conversation,
                                     bool silent, QuorvelIMSuccess success,
                                     QuorvelIMError error) = 0;

  // Messages. The local id the IM service stored the message under, 0 when
  // it refused the message before storing it (its error then follows).
  virtual int64_t send(const std::shared_ptr<QuorvelConversation>& conversation,
                       const std::shared_ptr<QuorvelMessageContent>& content,
                       QuorvelSendSuccess success, QuorvelIMError error) = 0;
  // Returns nothing, unlike send(), so the local id is not available here; the success callback
  // gives only the messageUid and timestamp. QuorvelSendSuccess and QuorvelIMProgress are both
  // std::function<void(int64_t, int64_t)>, so swapping these two arguments compiles and would
  // treat a progress report such as (512, 2048) as message uid 512 sent at time 2048.
  virtual void sendMedia(const std::shared_ptr<QuorvelConversation>& conversation,
                         const std::shared_ptr<QuorvelMessageContent>& content,
                         QuorvelSendSuccess success, QuorvelIMProgress progress,
                         QuorvelIMError error) = 0;
  virtual void recall(const std::shared_ptr<QuorvelMessage>& message, QuorvelIMSuccess success,
                      QuorvelIMError error) = 0;
  // The asynchronous overload: it needs the message object rather than its local id, and the
  // outcome comes only through the callbacks.
  virtual void deleteMessage(const std::shared_ptr<QuorvelMessage>& message,
                             QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // mediaData carries the raw bytes, which may include zero bytes because std::string keeps its
  // own length. Empty data is refused with -100002, and that error comes only after the call has
  // returned. Success can arrive without a URL, so check the optional before using it.
  virtual void uploadMedia(const std::string& fileName, const std::string& mediaData,
                           int32_t mediaType,
                           std::function<void(std::optional<std::string> remoteURL)> success,
                           QuorvelIMProgress progress, QuorvelIMError error) = 0;

  // Groups.
  virtual void setFavGroup(const std::string& groupId, bool fav, QuorvelIMSuccess success,
                           QuorvelIMError error) = 0;
  // The flag comes before the group id, the reverse of setFavGroup.
  virtual void setHiddenGroupMemberName(bool hidden, const std::string& groupId,
                                        QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // Changes one field per call: type selects it and newValue is its text, so several changes take
  // several calls, each with its own outcome. From here to createGroup, the group operations end
  // with the same four arguments: notifyLines, notifyContent, success and error.
  virtual void modifyGroupInfo(const std::string& groupId, int32_t type,
                               const std::string& newValue, const std::vector<int32_t>& notifyLines,
                               const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                               QuorvelIMSuccess success, QuorvelIMError error) = 0;
  virtual void dismissGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                            const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                            QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // Has the same parameter list as dismissGroup, so calling one in place of the other compiles
  // without a warning.
  virtual void quitGroup(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                         const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                         QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // isSet applies to the whole list: promoting some members and demoting others takes two calls.
  // The flag stands before the ids here but after them in setGroupMemberMute.
  virtual void setGroupManager(const std::string& groupId, bool isSet,
                               const std::vector<std::string>& memberUserIds,
                               const std::vector<int32_t>& notifyLines,
                               const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                               QuorvelIMSuccess success, QuorvelIMError error) = 0;
  virtual void setGroupMemberMute(const std::string& groupId,
                                  const std::vector<std::string>& memberUserIds, bool muted,
                                  const std::vector<int32_t>& notifyLines,
                                  const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                                  QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // The member list comes before the group id, the reverse of setGroupManager and
  // setGroupMemberMute. kickoffMembers follows this order too, with an identical parameter list.
  virtual void addMembers(const std::vector<std::string>& memberUserIds, const std::string& groupId,
                          const std::vector<int32_t>& notifyLines,
                          const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                          QuorvelIMSuccess success, QuorvelIMError error) = 0;
  virtual void kickoffMembers(const std::vector<std::string>& memberUserIds,
                              const std::string& groupId, const std::vector<int32_t>& notifyLines,
                              const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                              QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // Both leading arguments are strings, so a swapped group and owner id is not caught by the
  // compiler.
  virtual void transferGroup(const std::string& groupId, const std::string& newOwnerUserId,
                             const std::vector<int32_t>& notifyLines,
                             const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                             QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // Three strings in a row: the group, the member whose alias changes, then the alias itself.
  virtual void modifyGroupAlias(const std::string& groupId, const std::string& memberUserId,
                                const std::string& alias, const std::vector<int32_t>& notifyLines,
                                const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                                QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // An id is optional on the way in, so take the group's id from the success callback instead of
  // reusing the argument. For groupId and avatar, nullopt means that none is given, which is
  // distinct from passing an empty string.
  virtual void createGroup(const std::optional<std::string>& groupId, const std::string& name,
                           const std::optional<std::string>& avatar, int32_t type,
                           const std::vector<std::string>& members,
                           const std::vector<int32_t>& notifyLines,
                           const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                           std::function<void(std::string groupId)> success,
                           QuorvelIMError error) = 0;

  // Friends and the black list.
  virtual void setFriend(const std::string& userId, const std::string& alias,
                         QuorvelIMSuccess success, QuorvelIMError error) = 0;
  // One method both adds and removes: isBlackListed is the state wanted after the call, not the
  // present one.
  virtual void setBlackList(const std::string& userId, bool isBlackListed, QuorvelIMSuccess success,
                            QuorvelIMError error) = 0;
  virtual void deleteFriend(const std::string& userId, QuorvelIMSuccess success,
                            QuorvelIMError error) = 0;
  // A negative page is refused with -100002 through the error callback, after the call has
  // returned. The success callback receives its vector by value and may keep it; a search can
  // succeed with an empty one.
  virtual void searchUser(
      const std::string& keyword, int32_t mode, int32_t page,
      std::function<void(std::vector<std::shared_ptr<QuorvelUserInfo>>)> success,
      QuorvelIMError error) = 0;
  virtual void sendFriendRequest(const std::string& userId, const std::string& reason,
                                 QuorvelIMSuccess success, QuorvelIMError error) = 0;
  virtual void handleFriendRequest(const std::string& userId, bool accept, QuorvelIMSuccess success,
                                   QuorvelIMError error) = 0;

  // Channels and chatrooms.
  virtual void createChannel(const std::string& name, const std::string& avatar, int32_t status,
                             const std::string& description, const std::string& extra,
                             std::function<void(std::shared_ptr<QuorvelChannelInfo>)> success,
                             QuorvelIMError error) = 0;
  // Like modifyGroupInfo, it sets one field, chosen by type, per call, but takes no notification
  // arguments.
  virtual void modifyChannelInfo(const std::string& channelId, int32_t type,
                                 const std::string& newValue, QuorvelIMSuccess success,
                                 QuorvelIMError error) = 0;
  virtual void listenChannel(const std::string& channelId, bool listen, QuorvelIMSuccess success,
                             QuorvelIMError error) = 0;
  virtual void destroyChannel(const std::string& channelId, QuorvelIMSuccess success,
                              QuorvelIMError error) = 0;
  // Has no mode or page, unlike searchUser, so a caller cannot ask for a further page of results.
  virtual void searchChannel(
      const std::string& keyword,
      std::function<void(std::vector<std::shared_ptr<QuorvelChannelInfo>>)> success,
      QuorvelIMError error) = 0;
  // Success carries no data about the room; the bridge interface's joinChatroom is the one that
  // delivers a chatroom item.
  virtual void joinChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                            QuorvelIMError error) = 0;
  virtual void quitChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                            QuorvelIMError error) = 0;

  // Settings of the user and the profile.
  virtual void setUserSearchPrivacyPolicy(int32_t policy, QuorvelIMSuccess success,
                                          QuorvelIMError error) = 0;
  virtual void setGlobalSilent(bool silent, QuorvelIMSuccess success, QuorvelIMError error) = 0;
  virtual void setHiddenNotificationDetail(bool hidden, QuorvelIMSuccess success,
                                           QuorvelIMError error) = 0;
  // Field 0 is the display name, 1 the avatar URL.
  virtual void modifyMyInfo(const std::map<int32_t, std::string>& values, QuorvelIMSuccess success,
                            QuorvelIMError error) = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELIMSERVICEINTERFACE_H_
