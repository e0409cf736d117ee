// The IM service: the registry of content classes by type number, through
// which every stored or received payload becomes a content object, and the
// operations that make messages: the sends, which hand the core a result
// adapter and report through their blocks on the main queue, and the local
// insert and content update. Every operation runs on the caller's thread.
#ifndef LEGACYIM_SERVICE_QUORVELIMSERVICE_H_
#define LEGACYIM_SERVICE_QUORVELIMSERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelUserSource.h"
#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelChatroomInfo.h"
#include "Quorvel/Model/QuorvelChatroomMemberInfo.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelConversationInfo.h"
#include "Quorvel/Model/QuorvelConversationSearchInfo.h"
#include "Quorvel/Model/QuorvelFriendRequest.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/Model/QuorvelGroupSearchInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"
#include "Quorvel/Model/QuorvelUnreadCount.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "core/proto/src/im_records.h"

class QuorvelIMService {
 public:
  using ContentMap = std::map<int32_t, QuorvelMessageContentClass>;
  // Receives each registered type's persistence flag; without one the flags
  // go to the local store's flag registry.
  using FlagSink = std::function<void(int32_t type, int32_t flags)>;
  // Local look-ups of a user's alias in a group and of a friend's alias.
  using AliasLookup =
      std::function<std::optional<std::string>(const std::string& userId, const std::string& id)>;

  static QuorvelIMService& sharedQuorvelIMService();

  ContentMap MessageContentMaps() const;
  void setMessageContentMaps(ContentMap maps);
  void setMessageFlagSink(FlagSink sink);
  void setAliasLookups(AliasLookup groupAlias, AliasLookup friendAlias);
  // Where the thumbnail parameter of the last route answer is read from.
  void setImageThumbnailParametersSource(std::function<std::string()> source);

  // Ignores a class without a type; a later class replaces an earlier one of
  // the same type (clamped to 32 bits), and its flags go to the flag sink.
  void registerMessageContent(const QuorvelMessageContentClass& contentClass);
  // A new content of the class registered for the payload's type, decoded
  // from it; an unknown content for a type without a class. Never null.
  std::shared_ptr<QuorvelMessageContent> messageContentFromPayload(
      const std::shared_ptr<QuorvelMessagePayload>& payload) const;

  // The image thumbnail parameter the core kept from the last route answer;
  // absent when it is empty.
  std::optional<std::string> imageThumbnailParameters() const;

  using SendSuccessBlock = std::function<void(int64_t messageUid, int64_t timestamp)>;
  using ErrorBlock = std::function<void(int errorCode)>;
  using ProgressBlock = std::function<void(int64_t uploaded, int64_t total)>;

  // The sends return the message at once, with its local id and time when
  // the content type is stored and its sender the logged-in user; the
  // outcome reaches the blocks later, on the main queue. Absent or empty
  // recipients mean every member; an expire duration below 1 means none.
  std::shared_ptr<QuorvelMessage> send(const std::shared_ptr<QuorvelConversation>& conversation,
                                       const std::shared_ptr<QuorvelMessageContent>& content,
                                       SendSuccessBlock success, ErrorBlock error);
  std::shared_ptr<QuorvelMessage> sendMedia(
      const std::shared_ptr<QuorvelConversation>& conversation,
      const std::shared_ptr<QuorvelMessageContent>& content, SendSuccessBlock success,
      ProgressBlock progress, ErrorBlock error);
  std::shared_ptr<QuorvelMessage> send(const std::shared_ptr<QuorvelConversation>& conversation,
                                       const std::shared_ptr<QuorvelMessageContent>& content,
                                       int32_t expireDuration, SendSuccessBlock success,
                                       ErrorBlock error);
  std::shared_ptr<QuorvelMessage> sendMedia(
      const std::shared_ptr<QuorvelConversation>& conversation,
      const std::shared_ptr<QuorvelMessageContent>& content, int32_t expireDuration,
      SendSuccessBlock success, ProgressBlock progress, ErrorBlock error);
  std::shared_ptr<QuorvelMessage> send(const std::shared_ptr<QuorvelConversation>& conversation,
                                       const std::shared_ptr<QuorvelMessageContent>& content,
                                       const std::optional<std::vector<std::string>>& toUsers,
                                       int32_t expireDuration, SendSuccessBlock success,
                                       ErrorBlock error);
  std::shared_ptr<QuorvelMessage> sendMedia(
      const std::shared_ptr<QuorvelConversation>& conversation,
      const std::shared_ptr<QuorvelMessageContent>& content,
      const std::optional<std::vector<std::string>>& toUsers, int32_t expireDuration,
      SendSuccessBlock success, ProgressBlock progress, ErrorBlock error);

  // Stores a message without sending it. A status above 4 (received) makes
  // it incoming, from |sender|, or from the target in a private
  // conversation; the status keeps its low 32 bits. A server time above 0
  // replaces the current time. The result is the stored message as the
  // store holds it (local id 0 or below when the store took none). With
  // |notify| the receive delegate hears of it on the caller's thread.
  std::shared_ptr<QuorvelMessage> insert(const std::shared_ptr<QuorvelConversation>& conversation,
                                         const std::optional<std::string>& sender,
                                         const std::shared_ptr<QuorvelMessageContent>& content,
                                         int64_t status, bool notify, int64_t serverTime);
  // Replaces the stored content of the message; the store's result is not
  // reported.
  void updateMessage(int64_t messageId, const std::shared_ptr<QuorvelMessageContent>& content);

  // From local data only: "你" for the current user, else the user's alias in
  // |groupId| when one is given, else the friend alias; absent when neither
  // is known or the id is absent or empty. The alias look-ups, when set,
  // stand in for the store's member and friend rows.
  std::optional<std::string> cachedDisplayName(const std::optional<std::string>& userId,
                                               const std::optional<std::string>& groupId) const;

  // ---- user settings (QuorvelIMServiceSettings.cc) ----
  // Entries the server keeps per account, by scope, copied into the local
  // store; reads are local, a change goes to the server and is stored once
  // the server accepted it. A flag is set only when its value is exactly "1".
  using SuccessBlock = std::function<void()>;
  static constexpr int64_t kScopeConversationSilent = 1;
  static constexpr int64_t kScopeGlobalSilent = 2;
  static constexpr int64_t kScopeConversationTop = 3;
  static constexpr int64_t kScopeHiddenNotificationDetail = 4;
  static constexpr int64_t kScopeUserSearchPrivacyPolicy = 27;
  // The refusal of a privacy policy outside 0..2.
  static constexpr int kErrorInvalidPrivacyPolicy = 251;

  // The stored value, empty when none; the scope is clamped to 32 bits.
  std::string getUserSetting(int64_t scope, const std::optional<std::string>& key) const;
  std::map<std::string, std::string> getUserSettings(int64_t scope) const;
  // The keys of |scope| whose value is exactly "1" (a flag that is set), in
  // key order.
  std::vector<std::string> getUserSettingKeysSet(int64_t scope) const;
  // Not logged in: |error| gets 6; a server refusal its code; an accepted
  // change the store could not keep -100001. Blocks run on the main queue.
  void setUserSetting(int64_t scope, const std::string& key, const std::string& value,
                      SuccessBlock success, ErrorBlock error);
  bool isGlobalSilent() const;
  void setGlobalSilent(bool silent, SuccessBlock success, ErrorBlock error);
  bool isHiddenNotificationDetail() const;
  void setHiddenNotificationDetail(bool hidden, SuccessBlock success, ErrorBlock error);
  // 0 all identifiers searchable, 1 the mobile number hidden, 2 all hidden;
  // an unknown stored value reads as 2.
  int64_t userSearchPrivacyPolicy() const;
  // A policy outside 0..2 gets kErrorInvalidPrivacyPolicy on the caller's
  // thread before anything is sent.
  void setUserSearchPrivacyPolicy(int64_t policy, SuccessBlock success, ErrorBlock error);
  // The account's web site, empty when none.
  std::string website() const;
  // False when the store could not keep it.
  bool saveWebsite(const std::string& url);

  // ---- stored messages (QuorvelIMServiceMessages.cc) ----
  // Pages come back newest first. A count of 0 or more pages older than the
  // anchor, a negative one newer; its magnitude is clamped to 32 bits and 0
  // asks for nothing. Anchors 0, 2147483647 and above mean none; an anchor
  // that is not stored pages from the newest (older) or the oldest (newer).
  // Empty type, line and content-type lists put no condition on the column.
  using Messages = std::vector<std::shared_ptr<QuorvelMessage>>;
  using LoadSuccessBlock = std::function<void(const Messages& messages)>;
  static constexpr int32_t kMessageSearchLimit = 500;
  static constexpr int32_t kConversationSearchLimit = 50;

  Messages getMessages(const std::shared_ptr<QuorvelConversation>& conversation,
                       const std::vector<int64_t>& contentTypes, uint64_t from, int64_t count,
                       const std::optional<std::string>& withUser);
  // Across conversations; |withUser| selects the messages from that user.
  Messages getMessages(const std::vector<int64_t>& conversationTypes,
                       const std::vector<int64_t>& lines, const std::vector<int64_t>& contentTypes,
                       uint64_t from, int64_t count, const std::optional<std::string>& withUser);
  // Named apart: with braces, {5} would pick a status over a type list.
  Messages getMessagesMessageStatus(const std::vector<int64_t>& conversationTypes,
                                    const std::vector<int64_t>& lines, int64_t messageStatus,
                                    uint64_t from, int64_t count,
                                    const std::optional<std::string>& withUser);
  // Null when not stored.
  std::shared_ptr<QuorvelMessage> getMessage(int64_t messageId);
  std::shared_ptr<QuorvelMessage> getMessageByUid(int64_t messageUid);
  // The oldest unread message's local id, 0 when none.
  int64_t getFirstUnreadMessageId(const std::shared_ptr<QuorvelConversation>& conversation);
  // Absent for an empty keyword; else at most 500 matches, oldest first.
  std::optional<Messages> searchMessage(const std::shared_ptr<QuorvelConversation>& conversation,
                                        const std::optional<std::string>& keyword);
  // Absent for an empty keyword; an empty line list searches line 0. At
  // most 50 conversations, the newest match first.
  std::optional<std::vector<std::shared_ptr<QuorvelConversationSearchInfo>>> searchConversation(
      const std::optional<std::string>& keyword, const std::vector<int64_t>& conversationTypes,
      const std::vector<int64_t>& lines);
  // Marks a received media message played (status 7); true when it did.
  bool setMediaMessagePlayed(int64_t messageId);
  bool deleteMessage(int64_t messageId);
  // Deletes the first |maxDeleteCount| ids; returns how many were deleted.
  int64_t deleteMessages(const std::vector<int64_t>& messageIds, int64_t maxDeleteCount);
  bool clearMessages(const std::shared_ptr<QuorvelConversation>& conversation);
  // Times 0 leave that end open; an end before the start deletes nothing and
  // is false.
  bool clearMessages(const std::shared_ptr<QuorvelConversation>& conversation,
                     const std::optional<std::string>& senderUserId, int64_t startTime,
                     int64_t endTime);
  // Older messages from the server, before |beforeUid|; the count is
  // clamped to 32 bits.
  void getRemoteMessages(const std::shared_ptr<QuorvelConversation>& conversation,
                         int64_t beforeUid, uint64_t count, LoadSuccessBlock success,
                         ErrorBlock error);
  // An absent message gets -1 on the main queue, after the call returned.
  void recall(const std::shared_ptr<QuorvelMessage>& message, SuccessBlock success,
              ErrorBlock error);
  // An absent message or one without a server uid gets -1 on the main queue.
  void deleteMessage(const std::shared_ptr<QuorvelMessage>& message, SuccessBlock success,
                     ErrorBlock error);

  // ---- conversations, unread counts and receipts
  // (QuorvelIMServiceConversations.cc) ----
  // Empty type or line lists put no condition on the column. The writes
  // return false when the store could not make them.
  using ConversationInfos = std::vector<std::shared_ptr<QuorvelConversationInfo>>;
  // User id to a time in milliseconds; empty user ids are left out.
  using ReceiptTimes = std::map<std::string, int64_t>;

  // The setting key of a conversation: "type-line-target".
  static std::string conversationSettingKey(const QuorvelConversation& conversation);
  // Pinned first, then the newest first; unread counts status 5 only here.
  ConversationInfos getConversationInfos(const std::vector<int64_t>& conversationTypes,
                                         const std::vector<int64_t>& lines);
  // The rows of the list above that belong to |only|, read the same way.
  ConversationInfos getConversationInfos(
      const std::vector<int64_t>& conversationTypes, const std::vector<int64_t>& lines,
      const std::vector<std::shared_ptr<QuorvelConversation>>& only);
  // A mark of the store's writes, taken before a list is read; then the
  // conversations whose rows the writes since that mark may have changed,
  // or nothing when one of them may have changed every row.
  uint64_t conversationChangeMark();
  std::optional<std::vector<std::shared_ptr<QuorvelConversation>>> conversationsChangedSince(
      uint64_t mark);
  // Never null: a conversation that is not stored reads empty.
  std::shared_ptr<QuorvelConversationInfo> getConversationInfo(
      const std::shared_ptr<QuorvelConversation>& conversation);
  bool removeConversation(const std::shared_ptr<QuorvelConversation>& conversation,
                          bool clearMessage);
  // Also moves the conversation to now, creating it when missing. Named
  // apart from the flag setters, which a text literal would pick.
  bool setConversationDraft(const std::shared_ptr<QuorvelConversation>& conversation,
                            const std::optional<std::string>& draft);
  // Server settings: the flags change once the server accepted them.
  void setConversationTop(const std::shared_ptr<QuorvelConversation>& conversation, bool top,
                          SuccessBlock success, ErrorBlock error);
  void setConversationSilent(const std::shared_ptr<QuorvelConversation>& conversation, bool silent,
                             SuccessBlock success, ErrorBlock error);
  std::shared_ptr<QuorvelUnreadCount> getUnreadCount(
      const std::shared_ptr<QuorvelConversation>& conversation);
  // The sum over conversations with a time that are not silent.
  std::shared_ptr<QuorvelUnreadCount> getUnreadCount(const std::vector<int64_t>& conversationTypes,
                                                     const std::vector<int64_t>& lines);
  // Also tells the server up to when the conversation was read.
  bool clearUnreadStatus(const std::shared_ptr<QuorvelConversation>& conversation);
  bool clearUnreadStatus(const std::vector<int64_t>& conversationTypes,
                         const std::vector<int64_t>& lines);
  bool clearAllUnreadStatus();
  // Publishes the read time; nothing is reported back.
  void syncConversationReadStatus(int64_t type, const std::optional<std::string>& target,
                                  int64_t line, int64_t readDt);
  // The newest incoming message's time, 0 when none.
  int64_t getConversationReadMaxDt(int64_t type, const std::optional<std::string>& target,
                                   int64_t line);
  ReceiptTimes getMessageDelivery(int64_t type, const std::optional<std::string>& target);
  ReceiptTimes getConversationRead(int64_t type, const std::optional<std::string>& target,
                                   int64_t line);

  // ---- users, friends, the black list, the account's own profile and
  // media uploads (QuorvelIMServiceUsers.cc) ----
  // Reads are local and may also ask the server, whose answer arrives as a
  // change notification; changes answer on the main queue.
  using UserInfos = QuorvelUserSource::UserInfos;
  using SearchUserSuccessBlock = QuorvelUserSource::SearchUserSuccessBlock;
  using FriendRequests = std::vector<std::shared_ptr<QuorvelFriendRequest>>;
  using ProfileValues = QuorvelUserSource::ProfileValues;
  // The refusal of a request the service or the core will not send.
  static constexpr int kErrorRefusedRequest = -100002;
  static constexpr int32_t kFriendSearchLimit = 50;
  // User search modes.
  static constexpr int64_t kUserSearchGeneral = 0;
  static constexpr int64_t kUserSearchUserId = 1;
  static constexpr int64_t kUserSearchName = 2;
  static constexpr int64_t kUserSearchMobile = 3;
  static constexpr int64_t kUserSearchNameOrMobile = 4;

  // Null for an absent id and, until the server answered, for a user that is
  // not stored. The group alias is filled when |groupId| is given.
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                               bool refresh);
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                               const std::optional<std::string>& groupId,
                                               bool refresh);
  // One info per id, the stored users first, then the others with only their
  // id; absent for an empty list.
  std::optional<UserInfos> getUserInfos(const std::vector<std::string>& userIds,
                                        const std::optional<std::string>& groupId);
  // An absent or empty keyword or a negative page gets -100002 on the
  // caller's thread and nothing is sent. The mode and page are clamped to 32
  // bits. The result reaches the blocks on the core's thread.
  void searchUser(const std::optional<std::string>& keyword, int64_t mode, int64_t page,
                  SearchUserSuccessBlock success, ErrorBlock error);
  bool isMyFriend(const std::string& userId);
  std::vector<std::string> getMyFriendList(bool refresh);
  // The newest update time among the stored friend rows (0 when none); it
  // moves whenever a friend pull stored something. Never asks the server.
  int64_t getFriendListHead();
  // Friends whose nickname, alias or user name holds the keyword (at most 50).
  UserInfos searchFriends(const std::string& keyword);
  // Empty when none.
  std::string getFriendAlias(const std::string& userId);
  // An absent alias clears it.
  void setFriend(const std::string& userId, const std::optional<std::string>& alias,
                 SuccessBlock success, ErrorBlock error);
  void deleteFriend(const std::string& userId, SuccessBlock success, ErrorBlock error);
  // Asks for requests newer than the newest stored one; nothing is reported.
  void loadFriendRequestFromRemote();
  // Newest first.
  FriendRequests getIncomingFriendRequest();
  FriendRequests getOutgoingFriendRequest();
  static FriendRequests convertFriendRequest(
      const std::vector<core::stn::TFriendRequest>& requests);
  int32_t getUnreadFriendRequestStatus();
  // Also tells the server up to when the requests were read.
  void clearUnreadFriendRequestStatus();
  void sendFriendRequest(const std::string& userId, const std::string& reason, SuccessBlock success,
                         ErrorBlock error);
  void handleFriendRequest(const std::string& userId, bool accept, SuccessBlock success,
                           ErrorBlock error);
  bool isBlackListed(const std::string& userId);
  std::vector<std::string> getBlackList(bool refresh);
  void setBlackList(const std::string& userId, bool isBlackListed, SuccessBlock success,
                    ErrorBlock error);
  using UploadSuccessBlock = std::function<void(const std::string& remoteUrl)>;
  // Profile field kinds.
  static constexpr int64_t kProfileDisplayName = 0;
  static constexpr int64_t kProfileAvatar = 1;
  static constexpr int64_t kProfileGender = 2;
  static constexpr int64_t kProfileMobile = 3;
  static constexpr int64_t kProfileEmail = 4;
  static constexpr int64_t kProfileAddress = 5;
  static constexpr int64_t kProfileCompany = 6;
  static constexpr int64_t kProfileSocial = 7;
  static constexpr int64_t kProfileExtra = 8;
  // Media types of an upload.
  static constexpr int64_t kMediaGeneral = 0;
  static constexpr int64_t kMediaImage = 1;
  static constexpr int64_t kMediaVoice = 2;
  static constexpr int64_t kMediaVideo = 3;
  static constexpr int64_t kMediaFile = 4;
  static constexpr int64_t kMediaAvatar = 5;
  static constexpr int64_t kMediaFavourite = 6;
  static constexpr int64_t kMediaSticker = 7;
  static constexpr int64_t kMediaMoments = 8;

  // Answered by the user directory instead of the core while one is set (it
  // is not kept alive).
  std::shared_ptr<QuorvelUserSource> userSource() const;
  void setUserSource(std::weak_ptr<QuorvelUserSource> source);

  // One entry per kind, kinds clamped to 32 bits; the account's stored row
  // changes once the server accepted them. Blocks run on the main queue.
  void modifyMyInfo(const ProfileValues& values, SuccessBlock success, ErrorBlock error);
  // Uploads |mediaData| to the storage service; |success| gets its URL.
  // Empty data is refused with -100002. Blocks run on the main queue.
  void uploadMedia(const std::optional<std::string>& fileName, const std::string& mediaData,
                   int64_t mediaType, UploadSuccessBlock success, ProgressBlock progress,
                   ErrorBlock error);

  // ---- groups (QuorvelIMServiceGroups.cc) ----
  // Every change may carry a notice: the lines the server posts it on (each
  // clamped to 32 bits) and its content (absent: an empty content of type
  // 0). Changes return at once and answer on the main queue; the group's
  // rows change when the server's notices and the pulls they start arrive.
  using NotifyLines = std::vector<int64_t>;
  using NotifyContent = std::shared_ptr<QuorvelMessageContent>;
  using CreateGroupSuccessBlock = std::function<void(const std::string& groupId)>;
  using GroupMembers = std::vector<std::shared_ptr<QuorvelGroupMember>>;
  using GroupSearchInfos = std::vector<std::shared_ptr<QuorvelGroupSearchInfo>>;
  static constexpr int64_t kScopeHiddenGroupMemberName = 5;
  static constexpr int64_t kScopeFavouriteGroup = 6;
  static constexpr int32_t kGroupSearchLimit = 50;
  // Group field types of modifyGroupInfo.
  static constexpr int64_t kGroupFieldName = 0;
  static constexpr int64_t kGroupFieldPortrait = 1;
  static constexpr int64_t kGroupFieldExtra = 2;
  static constexpr int64_t kGroupFieldMute = 3;
  static constexpr int64_t kGroupFieldJoinType = 4;
  static constexpr int64_t kGroupFieldPrivateChat = 5;
  static constexpr int64_t kGroupFieldSearchable = 6;
  static constexpr int64_t kGroupFieldHistoryMessage = 7;
  static constexpr int64_t kGroupFieldMaxMemberCount = 8;

  // An absent id asks the server to name the group; |success| gets the id
  // of the server's answer. The type is clamped to 32 bits.
  void createGroup(const std::optional<std::string>& groupId,
                   const std::optional<std::string>& name, const std::optional<std::string>& avatar,
                   int64_t type, const std::vector<std::string>& members,
                   const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                   CreateGroupSuccessBlock success, ErrorBlock error);
  void addMembers(const std::vector<std::string>& members, const std::string& groupId,
                  const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                  SuccessBlock success, ErrorBlock error);
  void kickoffMembers(const std::vector<std::string>& members, const std::string& groupId,
                      const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                      SuccessBlock success, ErrorBlock error);
  void quitGroup(const std::string& groupId, const NotifyLines& notifyLines,
                 const NotifyContent& notifyContent, SuccessBlock success, ErrorBlock error);
  void dismissGroup(const std::string& groupId, const NotifyLines& notifyLines,
                    const NotifyContent& notifyContent, SuccessBlock success, ErrorBlock error);
  // The type keeps its low 32 bits.
  void modifyGroupInfo(const std::string& groupId, int64_t type, const std::string& newValue,
                       const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                       SuccessBlock success, ErrorBlock error);
  void modifyGroupAlias(const std::string& groupId, const std::string& memberUserId,
                        const std::string& alias, const NotifyLines& notifyLines,
                        const NotifyContent& notifyContent, SuccessBlock success, ErrorBlock error);
  void transferGroup(const std::string& groupId, const std::string& newOwner,
                     const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                     SuccessBlock success, ErrorBlock error);
  // Member ids are trimmed and blank ones dropped; an absent or empty group
  // id or no member left gets -1 on the caller's thread, and nothing is sent.
  void setGroupMemberMute(const std::optional<std::string>& groupId,
                          const std::optional<std::vector<std::string>>& memberUserIds, bool muted,
                          const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                          SuccessBlock success, ErrorBlock error);
  void setGroupManager(const std::string& groupId, bool isSet,
                       const std::vector<std::string>& memberUserIds,
                       const NotifyLines& notifyLines, const NotifyContent& notifyContent,
                       SuccessBlock success, ErrorBlock error);

  // Local reads; a refresh (or a group or members not stored) also asks the
  // server, whose answer arrives as "kGroupInfoUpdated" or
  // "kGroupMemberUpdated". Null when not stored.
  std::shared_ptr<QuorvelGroupInfo> getGroupInfo(const std::optional<std::string>& groupId,
                                                 bool refresh);
  // getGroupInfo without refresh of each of |groupIds|, in their order (null
  // where not stored), read at once.
  std::vector<std::shared_ptr<QuorvelGroupInfo>> getGroupInfos(
      const std::vector<std::string>& groupIds);
  // Removed members left out, in store order.
  GroupMembers getGroupMembers(const std::string& groupId, bool forceUpdate);
  std::shared_ptr<QuorvelGroupMember> getGroupMember(const std::string& groupId,
                                                     const std::string& memberUserId);
  // Groups whose name or a member's user name holds the keyword (at most 50).
  GroupSearchInfos searchGroups(const std::string& keyword);
  // Setting flags, in key order.
  std::vector<std::string> getFavGroups();
  bool isFavGroup(const std::string& groupId);
  void setFavGroup(const std::string& groupId, bool fav, SuccessBlock success, ErrorBlock error);
  bool isHiddenGroupMemberName(const std::string& groupId);
  void setHiddenGroupMemberName(bool hidden, const std::string& groupId, SuccessBlock success,
                                ErrorBlock error);

  // ---- chatrooms and channels (QuorvelIMServiceChannels.cc) ----
  // Chatrooms are never stored: every read asks the server. Channels are
  // read from the store, which asks the server for a channel it does not
  // hold (or when asked to refresh) and announces the answer as
  // "kChannelInfoUpdated". Network blocks run on the main queue.
  using ChatroomInfoSuccessBlock =
      std::function<void(const std::shared_ptr<QuorvelChatroomInfo>& info)>;
  using ChatroomMemberInfoSuccessBlock =
      std::function<void(const std::shared_ptr<QuorvelChatroomMemberInfo>& info)>;
  using ChannelInfoSuccessBlock =
      std::function<void(const std::shared_ptr<QuorvelChannelInfo>& info)>;
  using ChannelInfos = std::vector<std::shared_ptr<QuorvelChannelInfo>>;
  using SearchChannelSuccessBlock = std::function<void(const ChannelInfos& channels)>;
  static constexpr int64_t kScopeMyChannel = 8;
  static constexpr int64_t kScopeListenedChannel = 9;
  static constexpr int32_t kDefaultChatroomMemberCount = 30;
  // Channel field types of modifyChannelInfo.
  static constexpr int64_t kChannelFieldName = 0;
  static constexpr int64_t kChannelFieldPortrait = 1;
  static constexpr int64_t kChannelFieldDescription = 2;
  static constexpr int64_t kChannelFieldExtra = 3;
  static constexpr int64_t kChannelFieldSecret = 4;
  static constexpr int64_t kChannelFieldCallbackUrl = 5;
  static constexpr int64_t kChannelFieldAutomatic = 6;

  // One chatroom at a time: a join while one is joined, or while a join has
  // not been answered yet, gets -100002 and nothing is sent.
  void joinChatroom(const std::string& chatroomId, SuccessBlock success, ErrorBlock error);
  void quitChatroom(const std::string& chatroomId, SuccessBlock success, ErrorBlock error);
  // |updatedAt|: the time of the info the caller holds (0: none).
  void getChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                       ChatroomInfoSuccessBlock success, ErrorBlock error);
  // A maximum below 1 asks for 30 members.
  void getChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                             ChatroomMemberInfoSuccessBlock success, ErrorBlock error);
  // The server names the channel; the account owns it. No secret and no
  // callback URL yet; an absent extra is empty.
  void createChannel(const std::string& name, const std::string& avatar, int32_t status,
                     const std::string& description, const std::optional<std::string>& extra,
                     ChannelInfoSuccessBlock success, ErrorBlock error);
  void destroyChannel(const std::string& channelId, SuccessBlock success, ErrorBlock error);
  // Null when not stored.
  std::shared_ptr<QuorvelChannelInfo> getChannelInfo(const std::string& channelId, bool refresh);
  // The type is clamped to 32 bits; the stored channel changes once the
  // server accepted it.
  void modifyChannelInfo(const std::string& channelId, int64_t type, const std::string& newValue,
                         SuccessBlock success, ErrorBlock error);
  // Fuzzy, first page.
  void searchChannel(const std::string& keyword, SearchChannelSuccessBlock success,
                     ErrorBlock error);
  void listenChannel(const std::string& channelId, bool listen, SuccessBlock success,
                     ErrorBlock error);
  // Setting flags, in key order.
  bool isListenedChannel(const std::string& channelId);
  std::vector<std::string> getMyChannels();
  std::vector<std::string> getListenedChannels();

 private:
  QuorvelIMService() = default;

  mutable std::mutex mutex_;
  ContentMap content_maps_;
  FlagSink flag_sink_;
  AliasLookup group_alias_;
  AliasLookup friend_alias_;
  std::function<std::string()> thumb_parameters_;
  std::weak_ptr<QuorvelUserSource> user_source_;
  // The ticket of the chatroom join that is out and not yet answered; 0
  // when none.
  uint64_t chatroom_join_ = 0;
  uint64_t chatroom_join_tickets_ = 0;
};

#endif  // LEGACYIM_SERVICE_QUORVELIMSERVICE_H_
