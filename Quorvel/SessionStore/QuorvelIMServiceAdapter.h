// The store's IM service on the real QuorvelIMService. Every answer reaches
// the store on the main queue after the call has returned, whichever thread
// the service answers on (some answer on the core's thread, refusals at
// once on the caller's); notice lines are widened to the service's form.
#ifndef QUORVEL_SESSIONSTORE_QUORVELIMSERVICEADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELIMSERVICEADAPTER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/SessionStore/QuorvelIMServiceInterface.h"

// Holds nothing but the reference to the service: no cache, no lock and no list of calls in
// progress. Whether calls may come from several threads therefore depends on the service alone.
// Waiting callbacks hold the store's function and copied values, not the adapter, so an answer
// that arrives late does not reach back into this object. Whatever a callback captures stays alive
// until the service drops it and its queued blocks have run.
class QuorvelIMServiceAdapter : public QuorvelIMServiceInterface {
 public:
  // Explicit, so a service is not turned into an adapter by accident. The reference is not owned:
  // the service must outlive the adapter, as every call goes through it.
  explicit QuorvelIMServiceAdapter(QuorvelIMService& service) : service_(service) {}
  // Const here covers only the adapter; the caller gets the service itself and can change it.
  // Callbacks given to it directly are not moved to the main queue.
  QuorvelIMService& service() const { return service_; }

  // The calls from here to clearUnreadFriendRequestStatus answer by return value or not at all,
  // and take as long as the service takes, so the calling thread waits for them.
  int64_t getUnreadFriendRequestStatus() override;
  bool isGlobalSilent() override;
  bool isHiddenNotificationDetail() override;
  // The result is whatever pointer the service returns, null included, so callers need to check it
  // before use. This also holds for getMessage, getGroupInfo and getGroupMember.
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::string& userId, bool refresh) override;
  std::shared_ptr<QuorvelMessage> getMessage(int64_t messageId) override;
  // Shares its name with the overload further down that takes a message and callbacks. Both
  // override the interface, so a change of signature has to be made there as well.
  bool deleteMessage(int64_t messageId) override;
  bool setMediaMessagePlayed(int64_t messageId) override;
  // The conversation is passed on without a null check, as in the other calls that take one.
  void removeConversation(const std::shared_ptr<QuorvelConversation>& conversation,
                          bool clearMessage) override;
  void updateMessage(int64_t messageId,
                     const std::shared_ptr<QuorvelMessageContent>& content) override;
  std::shared_ptr<QuorvelGroupInfo> getGroupInfo(const std::string& groupId, bool refresh) override;
  std::shared_ptr<QuorvelGroupMember> getGroupMember(const std::string& groupId,
                                                     const std::string& memberUserId) override;
  std::vector<std::shared_ptr<QuorvelGroupMember>> getGroupMembers(const std::string& groupId,
                                                                   bool forceUpdate) override;
  bool isBlackListed(const std::string& userId) override;
  bool isFavGroup(const std::string& groupId) override;
  bool isHiddenGroupMemberName(const std::string& groupId) override;
  // The bool is the service's own result, available on return; no callback follows.
  bool setConversationDraft(const std::shared_ptr<QuorvelConversation>& conversation,
                            const std::optional<std::string>& draft) override;
  void clearUnreadFriendRequestStatus() override;
  // The first of the calls that answer later. Returning from it says only that the request was
  // handed over; the outcome arrives through success or error, and an empty function is allowed
  // for either when the caller does not need it.
  void setConversationTop(const std::shared_ptr<QuorvelConversation>& conversation, bool top,
                          QuorvelIMSuccess success, QuorvelIMError error) override;
  void setConversationSilent(const std::shared_ptr<QuorvelConversation>& conversation, bool silent,
                             QuorvelIMSuccess success, QuorvelIMError error) override;
  // Returns the id of the message the service made, or 0 if it made none. A caller can use the id
  // to show the message while the send is still under way, then settle its state when success or
  // error runs.
  int64_t send(const std::shared_ptr<QuorvelConversation>& conversation,
               const std::shared_ptr<QuorvelMessageContent>& content, QuorvelSendSuccess success,
               QuorvelIMError error) override;
  // Progress stands between success and error, here and in uploadMedia; the callbacks go to the
  // service in this same order.
  void sendMedia(const std::shared_ptr<QuorvelConversation>& conversation,
                 const std::shared_ptr<QuorvelMessageContent>& content, QuorvelSendSuccess success,
                 QuorvelIMProgress progress, QuorvelIMError error) override;
  void recall(const std::shared_ptr<QuorvelMessage>& message, QuorvelIMSuccess success,
              QuorvelIMError error) override;
  void deleteMessage(const std::shared_ptr<QuorvelMessage>& message, QuorvelIMSuccess success,
                     QuorvelIMError error) override;
  // File name and data are both strings and must not be swapped. mediaData may hold any bytes,
  // since std::string keeps its length and does not stop at a zero byte. The URL in success is
  // optional only because the interface has it so; this class always fills it.
  void uploadMedia(const std::string& fileName, const std::string& mediaData, int32_t mediaType,
                   std::function<void(std::optional<std::string> remoteURL)> success,
                   QuorvelIMProgress progress, QuorvelIMError error) override;
  void setFavGroup(const std::string& groupId, bool fav, QuorvelIMSuccess success,
                   QuorvelIMError error) override;
  void setHiddenGroupMemberName(bool hidden, const std::string& groupId, QuorvelIMSuccess success,
                                QuorvelIMError error) override;
  // First of the group calls that carry notice lines and a notice content. The lines come as
  // int32_t, the form the store uses, and are copied for the service, so the caller's vector is
  // not needed after the call. The content is passed as the same shared object, null included.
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
  void setGroupManager(const std::string& groupId, bool isSet,
                       const std::vector<std::string>& memberUserIds,
                       const std::vector<int32_t>& notifyLines,
                       const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                       QuorvelIMSuccess success, QuorvelIMError error) override;
  // Here the flag follows the members, whereas in setGroupManager it comes before them.
  void setGroupMemberMute(const std::string& groupId, const std::vector<std::string>& memberUserIds,
                          bool muted, const std::vector<int32_t>& notifyLines,
                          const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                          QuorvelIMSuccess success, QuorvelIMError error) override;
  void addMembers(const std::vector<std::string>& memberUserIds, const std::string& groupId,
                  const std::vector<int32_t>& notifyLines,
                  const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                  QuorvelIMSuccess success, QuorvelIMError error) override;
  void kickoffMembers(const std::vector<std::string>& memberUserIds, const std::string& groupId,
                      const std::vector<int32_t>& notifyLines,
                      const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                      QuorvelIMSuccess success, QuorvelIMError error) override;
  void transferGroup(const std::string& groupId, const std::string& newOwnerUserId,
                     const std::vector<int32_t>& notifyLines,
                     const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                     QuorvelIMSuccess success, QuorvelIMError error) override;
  void modifyGroupAlias(const std::string& groupId, const std::string& memberUserId,
                        const std::string& alias, const std::vector<int32_t>& notifyLines,
                        const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                        QuorvelIMSuccess success, QuorvelIMError error) override;
  // Without a group id the caller learns the id only from success, so work that needs the new
  // group belongs in that callback.
  void createGroup(const std::optional<std::string>& groupId, const std::string& name,
                   const std::optional<std::string>& avatar, int32_t type,
                   const std::vector<std::string>& members, const std::vector<int32_t>& notifyLines,
                   const std::shared_ptr<QuorvelMessageContent>& notifyContent,
                   std::function<void(std::string groupId)> success, QuorvelIMError error) override;
  void setFriend(const std::string& userId, const std::string& alias, QuorvelIMSuccess success,
                 QuorvelIMError error) override;
  void setBlackList(const std::string& userId, bool isBlackListed, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  void deleteFriend(const std::string& userId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  // Each call fetches one page; going on to the next is up to the caller, as no position is kept
  // between calls. Two searches under way at once are not told apart here, so a caller that starts
  // a second must tell by its own callback which answer it has.
  void searchUser(const std::string& keyword, int32_t mode, int32_t page,
                  std::function<void(std::vector<std::shared_ptr<QuorvelUserInfo>>)> success,
                  QuorvelIMError error) override;
  void sendFriendRequest(const std::string& userId, const std::string& reason,
                         QuorvelIMSuccess success, QuorvelIMError error) override;
  void handleFriendRequest(const std::string& userId, bool accept, QuorvelIMSuccess success,
                           QuorvelIMError error) override;
  void createChannel(const std::string& name, const std::string& avatar, int32_t status,
                     const std::string& description, const std::string& extra,
                     std::function<void(std::shared_ptr<QuorvelChannelInfo>)> success,
                     QuorvelIMError error) override;
  // As with modifyGroupInfo, the number selects what changes and the new value is text for each
  // type.
  void modifyChannelInfo(const std::string& channelId, int32_t type, const std::string& newValue,
                         QuorvelIMSuccess success, QuorvelIMError error) override;
  void listenChannel(const std::string& channelId, bool listen, QuorvelIMSuccess success,
                     QuorvelIMError error) override;
  void destroyChannel(const std::string& channelId, QuorvelIMSuccess success,
                      QuorvelIMError error) override;
  void searchChannel(const std::string& keyword,
                     std::function<void(std::vector<std::shared_ptr<QuorvelChannelInfo>>)> success,
                     QuorvelIMError error) override;
  // The chatroom calls carry no notice lines or content, unlike joining or leaving through the
  // group calls.
  void joinChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  void quitChatroom(const std::string& chatroomId, QuorvelIMSuccess success,
                    QuorvelIMError error) override;
  void setUserSearchPrivacyPolicy(int32_t policy, QuorvelIMSuccess success,
                                  QuorvelIMError error) override;
  void setGlobalSilent(bool silent, QuorvelIMSuccess success, QuorvelIMError error) override;
  void setHiddenNotificationDetail(bool hidden, QuorvelIMSuccess success,
                                   QuorvelIMError error) override;
  // Several values can go in one call, keyed by number. A std::map holds each key once, so one
  // request cannot carry two values for the same key, and a single success or error answers for
  // the whole set.
  void modifyMyInfo(const std::map<int32_t, std::string>& values, QuorvelIMSuccess success,
                    QuorvelIMError error) override;

 private:
  // A reference member also means that an adapter cannot be assigned to another or pointed at a
  // different service later; a new service needs a new adapter.
  QuorvelIMService& service_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELIMSERVICEADAPTER_H_
