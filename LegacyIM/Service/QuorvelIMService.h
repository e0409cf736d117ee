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

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelMessagePayload.h"

class QuorvelIMService {
 public:
  using ContentMap = std::map<int32_t, QuorvelMessageContentClass>;
  // Receives each registered type's persistence flag (the local store's flag
  // registry).
  using FlagSink = std::function<void(int32_t type, int32_t flags)>;

  static QuorvelIMService& sharedQuorvelIMService();

  ContentMap MessageContentMaps() const;
  void setMessageContentMaps(ContentMap maps);
  void setMessageFlagSink(FlagSink sink);

  // Ignores a class without a type; a later class replaces an earlier one of
  // the same type (clamped to 32 bits), and its flags go to the flag sink.
  void registerMessageContent(const QuorvelMessageContentClass& contentClass);
  // A new content of the class registered for the payload's type, decoded
  // from it; an unknown content for a type without a class. Never null.
  std::shared_ptr<QuorvelMessageContent> messageContentFromPayload(
      const std::shared_ptr<QuorvelMessagePayload>& payload) const;

 private:
  QuorvelIMService() = default;

  mutable std::mutex mutex_;
  ContentMap content_maps_;
  FlagSink flag_sink_;
};

#endif  // LEGACYIM_SERVICE_QUORVELIMSERVICE_H_
