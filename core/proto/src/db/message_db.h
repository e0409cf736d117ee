// The local IM store that the protocol and the bridge call: messages,
// conversations, unread counts and the rest, over the one connection of DB2.
// It has no lock of its own; DB2 serialises statements and transactions.
//
// Every operation but the flag registry returns its empty result (false, -1,
// 0, an empty record or list) while the database is closed. Message and
// conversation times are milliseconds since 1970.
#ifndef CORE_PROTO_SRC_DB_MESSAGE_DB_H_
#define CORE_PROTO_SRC_DB_MESSAGE_DB_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/src/db/conversation_changes.h"
#include "core/proto/src/db/search_results.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

class GetChannelInfoCallback;

class MessageDB {
 public:
  // Bit 0 of a content type's flags: its messages are stored. Bit 1: a
  // received message of the type may stay unread.
  static constexpr int32_t kFlagPersist = 1;
  static constexpr int32_t kFlagCount = 2;

  // Tells the server up to when a conversation was read, with the senders of
  // the messages that just became read. Set by the protocol.
  using ReadTimeSync =
      std::function<void(int32_t type, const std::string& target, int32_t line, int64_t readTime,
                         const std::vector<std::string>& senders)>;

  static MessageDB* Instance();
  virtual ~MessageDB() = default;

  MessageDB(const MessageDB&) = delete;
  MessageDB& operator=(const MessageDB&) = delete;

  // ---- content-type flags (no database needed) ----
  void RegisterMessageFlag(int32_t type, int32_t flags);
  // 1 (stored, not counted) for a type that was never registered.
  int32_t GetMessageFlag(int32_t type);

  // ---- single messages ----
  // The local id (also set in |msg|), 0 when the type is not stored, a
  // negative id for a chatroom message (never stored), -1 on failure.
  int64_t InsertMessage(TMessage& msg);
  // As InsertMessage for a message whose uid the caller has just looked up,
  // inside its open transaction, and found no row for: the look-up is not
  // repeated.
  int64_t InsertNewMessage(TMessage& msg);
  // Not found: messageId -1.
  TMessage GetMessageByUid(int64_t uid);
  // What storing a received message of |uid| asks first, in one statement:
  // the id of the row holding the uid (0: none) and whether a recall or
  // delete notice waits for it. |ok| is false when the statement failed.
  struct ReceivedUid {
    int64_t id = 0;
    bool pending = false;
    bool ok = false;
  };
  ReceivedUid LookUpReceivedUid(int64_t uid);
  // In one statement: the largest uid a row holds (0: none), and whether a
  // recall or delete notice waits for a uid of |from| or above. |ok| is false
  // when the statement failed.
  struct ReceivedUidBound {
    int64_t largest = 0;
    bool pending_from = false;
    bool ok = false;
  };
  ReceivedUidBound LookUpReceivedUidBound(int64_t from);
  TMessage GetMessageById(int64_t id);
  bool UpdateMessageContentByUid(int64_t uid, const TMessageContent& content);
  bool UpdateMessageContent(int64_t id, const TMessageContent& content);
  bool DeleteMessage(int64_t id);
  // Keeps a recall (80) or delete (81) notice for a uid that has no row yet.
  bool SaveMessageState(int64_t uid, int32_t stateType, const std::string& operatorId,
                        int64_t timeMs);
  // Whether a waiting notice of |stateType| by |operatorId| may change the
  // message that just arrived.
  using PendingStateFilter = std::function<bool(int32_t stateType, const std::string& operatorId)>;
  // Turns the new row |id| of |uid| into the notice that waited for it. A
  // notice that |mayApply| refuses is dropped and the row stays as it is.
  // Joins a transaction the caller has open.
  bool ApplyPendingMessageState(int64_t uid, int64_t id, TMessageContent& content,
                                std::string& operatorId, bool& applied,
                                const PendingStateFilter& mayApply = nullptr);
  bool DeleteExpiredMessages(int64_t nowMs);
  bool UpdateMessageStatus(int64_t id, int32_t status);
  bool UpdateMessageUidAndTimestamp(int64_t id, int64_t uid, int64_t timestamp);
  bool MarkMessageSent(int64_t id, int64_t uid, int64_t timestamp);
  // One acknowledged send of a batch; |marked| tells whether its row took
  // the mark.
  struct SentMark {
    int64_t id = 0;
    int64_t uid = 0;
    int64_t timestamp = 0;
    bool marked = false;
  };
  // The changes of MarkMessageSent for each of |marks|, inside the
  // transaction the caller has open. A row the mark cannot go on (missing, or
  // its uid held by another row) stays unmarked; false when a statement
  // failed, and the caller then rolls the transaction back.
  bool MarkMessagesSent(std::vector<SentMark>& marks);
  bool UpdateMessageRemoteMediaUrl(int64_t id, const std::string& url);
  bool FailSendingMessages();
  // How far the server's time of a message may lie from the time its sender's
  // row was stored (device clocks drift) for the two to count as one send.
  static constexpr int64_t kServerCopyWindowMs = 10 * 60 * 1000;
  // The row of this account's own send that |copy|, a message the server
  // holds, is the server's copy of: same conversation, the same encoded
  // content, sent from here with no uid yet, still sending or failed, stored within
  // kServerCopyWindowMs of the copy's time. The oldest such row: the server
  // keeps a device's sends in the order they went out. 0 when there is none.
  int64_t FindUnacknowledgedSend(const TMessage& copy);
  // Gives the row |id| the server's uid and time and the sent status, in one
  // statement, when it has no uid yet.
  bool TakeServerCopy(int64_t id, int64_t uid, int64_t timestamp);
  // Run inside the callers' transactions; no opened check of their own.
  bool RefreshConversationTimestamp(int32_t type, const std::string& target, int32_t line);
  bool RefreshAllConversationTimestamps();

  // ---- conversations and unread counts ----
  std::vector<TConversation> GetConversationList(const std::vector<int32_t>& types,
                                                 const std::vector<int32_t>& lines);
  // The rows of the list above that belong to |only| (all rows without it).
  std::vector<TConversation> GetConversationList(
      const std::vector<int32_t>& types, const std::vector<int32_t>& lines,
      const std::optional<std::vector<ConversationRef>>& only);
  TConversation GetConversation(int32_t type, const std::string& target, int32_t line);
  bool UpdateConversationTimestamp(int32_t type, const std::string& target, int32_t line,
                                   int64_t timestamp);
  bool UpdateConversationDraft(int32_t type, const std::string& target, int32_t line,
                               const std::string& draft);
  bool SetConversationSilent(int32_t type, const std::string& target, int32_t line, int32_t silent);
  bool SetConversationTop(int32_t type, const std::string& target, int32_t line, int32_t top);
  bool MarkConversationReadUntil(int32_t type, const std::string& target, int32_t line,
                                 int64_t timestamp);
  bool IsConversationSilent(int32_t type, const std::string& target, int32_t line);
  bool RemoveConversation(int32_t type, const std::string& target, int32_t line,
                          bool deleteMessages);
  bool ClearMessages(int32_t type, const std::string& target, int32_t line,
                     const std::string& sender, int64_t start, int64_t end);
  TUnreadCount GetUnreadCount(int32_t type, const std::string& target, int32_t line);
  TUnreadCount GetUnreadCountByTypes(const std::vector<int32_t>& types,
                                     const std::vector<int32_t>& lines);
  int64_t GetFirstUnreadMessageId(int32_t type, const std::string& target, int32_t line);
  int64_t GetConversationReadMaxDt(int32_t type, const std::string& target, int32_t line);
  std::vector<std::string> GetUnreadSenders(int32_t type, const std::string& target, int32_t line,
                                            int64_t timestamp);
  bool ClearUnreadStatus(int32_t type, const std::string& target, int32_t line);
  bool ClearUnreadStatusByTypes(const std::vector<int32_t>& types,
                                const std::vector<int32_t>& lines);
  bool ClearAllUnreadStatus();
  void setReadTimeSync(ReadTimeSync sync);

  // ---- paging: results run from the oldest to the newest ----
  // |fromIndex| 0, INT32_MAX or INT64_MAX: no cursor. |count| <= 0: no limit.
  std::vector<TMessage> GetMessages(int32_t type, const std::string& target, int32_t line,
                                    const std::vector<int32_t>& contentTypes, bool old,
                                    int32_t count, int64_t fromIndex, const std::string& user,
                                    bool includeHidden);
  std::vector<TMessage> GetMessagesByTypes(const std::vector<int32_t>& conversationTypes,
                                           const std::vector<int32_t>& lines,
                                           const std::vector<int32_t>& contentTypes, bool old,
                                           int32_t count, int64_t fromIndex,
                                           const std::string& sender);
  std::vector<TMessage> GetMessagesByStatus(const std::vector<int32_t>& conversationTypes,
                                            const std::vector<int32_t>& lines, int32_t status,
                                            bool old, int32_t count, int64_t fromIndex,
                                            const std::string& sender);

  // ---- sync heads ----
  bool UpdateMessageTimeline(int64_t head);
  int64_t GetMessageHead();
  bool UpdateChatroomTimeline(int64_t head);
  int64_t GetChatroomHead();
  int64_t GetUserSettingHead();
  // Receipt types: 0 delivery, 1 read.
  bool UpdateReceiptHead(int32_t type, int64_t head);
  int64_t GetReceiptHead(int32_t type);

  // ---- user settings ----
  // All or nothing; scopes 1 (silent), 3 (pinned) and 7 (read up to) also
  // change the conversation their key names ("type-line-target").
  bool UpdateUserSettings(const std::vector<TUserSettingEntry>& entries);
  std::string GetUserSetting(int32_t scope, const std::string& key);
  std::map<std::string, std::string> GetUserSettings(int32_t scope);

  // ---- receipts: times only grow; a negative head leaves the head alone ----
  struct DeliveryEntry {
    std::string userId;
    int64_t receiveTime = 0;
  };
  struct ReadEntry {
    int32_t conversationType = 0;
    std::string target;
    int32_t line = 0;
    std::string userId;
    int64_t readTime = 0;
  };
  // Join a transaction the caller has open.
  bool UpdateMessageDeliveries(const std::vector<DeliveryEntry>& entries, int64_t head);
  bool UpdateMessageReads(const std::vector<ReadEntry>& entries, int64_t head);
  // The newest delivery time of each user of a private or group conversation.
  std::map<std::string, int64_t> GetMessageDelivery(int32_t type, const std::string& target);
  std::map<std::string, int64_t> GetConversationRead(int32_t type, const std::string& target,
                                                     int32_t line);

  // ---- local search: a limit below 1 means none; the keyword matches itself
  // (its "%" and "_" are not wildcards), ASCII letters in any case ----
  std::vector<TMessage> SearchMessages(int32_t type, const std::string& target, int32_t line,
                                       const std::string& keyword, int32_t limit);
  std::vector<TConversationSearchResult> SearchConversations(const std::vector<int32_t>& types,
                                                             const std::vector<int32_t>& lines,
                                                             const std::string& keyword,
                                                             int32_t limit);
  static std::vector<TUserInfo> SearchFriends(const std::string& keyword, int32_t limit);
  std::vector<TGroupSearchResult> SearchGroups(const std::string& keyword, int32_t limit);

  // ---- channels and web sites ----
  // Starts the server pull of one channel; its answer goes to |callback|,
  // which deletes itself. Set by the protocol.
  using ChannelPull = std::function<void(const std::string& channelId, int64_t updatedAt,
                                         GetChannelInfoCallback* callback)>;
  void setChannelPull(ChannelPull pull);
  // A channel that is not stored comes back with an empty channel id and
  // update time 0. Not stored, or |refresh|, also starts a pull whose answer
  // is stored and then reported through the callback hub.
  TChannelInfo GetChannelInfo(const std::string& channelId, bool refresh);
  // 1 written; the stored row's _id when that row is newer (kept, still a
  // success); 0 on failure or for an empty channel id.
  int64_t InsertChannelInfo(const TChannelInfo& info);
  // Types: 0 name, 1 avatar, 2 description, 3 extra, 4 secret, 5 callback
  // url, 6 automatic (a decimal 32-bit integer). The update time moves one
  // past the stored one, so a stale pull answer cannot undo the change while
  // any newer server row still replaces it. False for an unknown channel
  // (which starts its pull), type or value.
  bool UpdateChannelInfo(const std::string& channelId, int32_t type, const std::string& value);
  bool DeleteChannelInfo(const std::string& channelId);
  // The web-site address of the account of the app callback; empty when none.
  std::string GetWebsiteUrl();
  // 1 stored, 0 not.
  int32_t SaveWebsite(const std::string& url);

  // ---- groups and members ----
  // A group that is not stored comes back with an empty group id and update
  // time 0. Not stored, or |refresh|, also starts a pull with the stored
  // update time, whose answer is stored and then reported through the
  // callback hub.
  TGroupInfo GetGroupInfo(const std::string& groupId, bool refresh);
  // GetGroupInfo without refresh of each of |groupIds|, in their order, read
  // at once.
  std::vector<TGroupInfo> GetGroupInfos(const std::vector<std::string>& groupIds);
  // 1 written; the stored row's _id when that row is newer (kept, still a
  // success); 0 when the write failed; -1 when closed or for an empty id.
  int64_t InsertGroupInfo(const TGroupInfo& info);
  // Types: 0 name, 1 avatar, 2 extra (texts); 3 mute, 4 join type, 5 private
  // chat, 6 searchable, 7 history message state, 8 max member count (a
  // decimal 32-bit integer). True when a row changed; the update time stays.
  bool UpdateGroupInfo(const std::string& groupId, int32_t type, const std::string& value);
  // Removed members (type 4) stay stored for their update time but are never
  // returned: such a member reads as an empty record.
  TGroupMember GetGroupMember(const std::string& groupId, const std::string& memberId);
  // No member rows at all, or |refresh|, also starts a member pull with the
  // newest stored update time (removed members included); its answer is
  // stored and reported through the callback hub.
  std::vector<TGroupMember> GetGroupMembers(const std::string& groupId, bool refresh);
  // All or nothing; joins a transaction the caller has open. A stored member
  // newer than the incoming one is kept.
  bool InsertGroupMember(const std::vector<TGroupMember>& members);
  bool RemoveGroupAndMembers(const std::string& groupId);

  // ---- users, friends and friend requests ----
  // Inserts of server records keep a stored row whose update time is newer and
  // still report success. Look-ups return what is stored and start the server
  // pull when an item is missing or fresh data is asked for; its answer
  // reaches the app later.
  using UserRefreshList = std::vector<std::pair<std::string, int64_t>>;
  struct SocialRefreshHooks {
    // (user id, known update time) pairs, at most 500 per call.
    std::function<void(const UserRefreshList&)> refreshUserInfo;
    std::function<void()> loadFriendFromRemote;
    // Tells the server the received requests up to this time (ms) were read.
    std::function<void(int64_t)> syncFriendRequestUnreadStatus;
  };
  // An empty hook leaves the pull to the protocol's own operation.
  static void setSocialRefreshHooks(SocialRefreshHooks hooks);

  // Profile fields that UpdateMyInfo changes on the account's own row.
  enum ModifyMyInfoType : int32_t {
    kModifyNickname = 0,
    kModifyAvatar = 1,
    kModifyGender = 2,
    kModifyMobile = 3,
    kModifyEmail = 4,
    kModifyAddress = 5,
    kModifyCompany = 6,
    kModifySocial = 7,
    kModifyExtra = 8,
  };
  // Friend row states; others are stored as given.
  static constexpr int32_t kFriendStateFriend = 0;
  static constexpr int32_t kFriendStateStranger = 1;
  static constexpr int32_t kFriendStateBlack = 2;

  // Empty record (empty userId, updatedAt 0) when unknown.
  TUserInfo getUserInfo(const std::string& userId, const std::string& groupId, bool refresh);
  // The stored users in database order, then a placeholder (only userId set)
  // for every requested id that is not stored, in request order.
  std::vector<TUserInfo> GetUserInfos(const std::vector<std::string>& userIds,
                                      const std::string& groupId);
  // Positive on success or when a newer row is kept, 0 on failure. A user name
  // moves to this user from any other row that still holds it.
  int64_t InsertUserInfo(const TUserInfo& user);
  // Changed rows, -1 on failure, 0 when no entry has a known type.
  int UpdateMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries);
  bool IsMyFriend(const std::string& userId);
  bool IsBlackListed(const std::string& userId);
  std::vector<std::string> GetMyFriendList(bool refresh);
  std::vector<std::string> GetBlackList(bool refresh);
  std::string GetFriendAlias(const std::string& userId);
  std::string GetFriendExtra(const std::string& userId);
  // Row id (1 at least) on success or when a newer row is kept, 0 on failure.
  // An update time of 0 keeps the stored one.
  int64_t InsertFriend(const std::string& userId, int32_t state, int64_t updateDt,
                       const std::string& alias, const std::string& extra);
  bool DeleteFriend(const std::string& userId);
  int64_t GetFriendHead();
  int64_t GetFriendRequestHead();
  int64_t InsertFriendRequestOrReplace(const TFriendRequest& request);
  bool IsFriendRequestChanged(const TFriendRequest& request);
  // Newest row first.
  std::vector<TFriendRequest> GetFriendRequests(int32_t direction);
  int64_t UnreadFriendRequest();
  // -1 while the database is closed.
  int64_t GetUnreadFriendRequestMaxDt();
  bool ClearUnreadFriendRequestStatus();

 private:
  MessageDB() = default;

  // InsertMessage's steps after the duplicate check; |flags| are the type's.
  int64_t InsertRow(TMessage& msg, int32_t flags);

  std::mutex flags_mutex_;
  std::map<int32_t, int32_t> flags_;
  std::atomic<int64_t> chatroom_counter_{100};
  std::mutex sync_mutex_;
  ReadTimeSync read_time_sync_;
  std::mutex channel_pull_mutex_;
  ChannelPull channel_pull_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_MESSAGE_DB_H_
