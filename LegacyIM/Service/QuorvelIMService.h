// The IM service. For now it holds what the model needs of it: the registry
// of content classes by type number, through which every stored or received
// payload becomes a content object.
#ifndef LEGACYIM_SERVICE_QUORVELIMSERVICE_H_
#define LEGACYIM_SERVICE_QUORVELIMSERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"

class QuorvelIMService {
 public:
  using ContentMap = std::map<int32_t, QuorvelMessageContentClass>;
  // Receives each registered type's persistence flag (the local store's flag
  // registry).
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

  std::optional<std::string> cachedDisplayName(const std::optional<std::string>& userId,
                                               const std::optional<std::string>& groupId) const;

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
