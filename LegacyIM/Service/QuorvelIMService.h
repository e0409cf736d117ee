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
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"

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
