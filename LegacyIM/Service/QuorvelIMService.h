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

#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelConversationInfo.h"
#include "Quorvel/Model/QuorvelConversationSearchInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"
#include "Quorvel/Model/QuorvelUnreadCount.h"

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

  // From local data only: "你" for the current user, else the user's alias in
  // |groupId| when one is given, else the friend alias; absent when neither
  // is known or the id is absent or empty.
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

 private:
  QuorvelIMService() = default;

  mutable std::mutex mutex_;
  ContentMap content_maps_;
  FlagSink flag_sink_;
  AliasLookup group_alias_;
  AliasLookup friend_alias_;
  std::function<std::string()> thumb_parameters_;
};

#endif  // LEGACYIM_SERVICE_QUORVELIMSERVICE_H_
