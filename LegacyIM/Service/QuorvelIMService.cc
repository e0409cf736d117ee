#include "LegacyIM/Service/QuorvelIMService.h"

#include <algorithm>
#include <limits>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

QuorvelIMService& QuorvelIMService::sharedQuorvelIMService() {
  // Never destroyed: contents may still be decoded by threads running at exit.
  static QuorvelIMService* service = new QuorvelIMService();
  return *service;
}

QuorvelIMService::ContentMap QuorvelIMService::MessageContentMaps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_maps_;
}

void QuorvelIMService::setMessageContentMaps(ContentMap maps) {
  std::lock_guard<std::mutex> lock(mutex_);
  content_maps_ = std::move(maps);
}

void QuorvelIMService::setMessageFlagSink(FlagSink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_sink_ = std::move(sink);
}

void QuorvelIMService::registerMessageContent(const QuorvelMessageContentClass& contentClass) {
  if (!contentClass.getContentType || !contentClass.make) return;
  const int32_t type = Clamp32(contentClass.getContentType());
  const int32_t flags = contentClass.getContentFlags ? Clamp32(contentClass.getContentFlags()) : 0;
  FlagSink sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    content_maps_[type] = contentClass;
    sink = flag_sink_;
  }
  if (sink) sink(type, flags);
}

std::shared_ptr<QuorvelMessageContent> QuorvelIMService::messageContentFromPayload(
    const std::shared_ptr<QuorvelMessagePayload>& payload) const {
  const int32_t type = Clamp32(payload ? payload->contentType : 0);
  std::function<std::shared_ptr<QuorvelMessageContent>()> make;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = content_maps_.find(type);
    if (it != content_maps_.end()) make = it->second.make;
  }
  std::shared_ptr<QuorvelMessageContent> content =
      make ? make() : std::make_shared<QuorvelUnknownMessageContent>();
  if (!content) content = std::make_shared<QuorvelUnknownMessageContent>();
  content->decode(payload);
  return content;
}

void QuorvelIMService::setAliasLookups(AliasLookup groupAlias, AliasLookup friendAlias) {
  std::lock_guard<std::mutex> lock(mutex_);
  group_alias_ = std::move(groupAlias);
  friend_alias_ = std::move(friendAlias);
}

std::optional<std::string> QuorvelIMService::cachedDisplayName(
    const std::optional<std::string>& userId, const std::optional<std::string>& groupId) const {
  if (!userId || userId->empty()) return std::nullopt;
  if (userId == QuorvelNetworkService::sharedInstance().userId()) return "你";
  AliasLookup group_alias, friend_alias;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    group_alias = group_alias_;
    friend_alias = friend_alias_;
  }
  if (groupId && !groupId->empty() && group_alias) {
    std::optional<std::string> alias = group_alias(*userId, *groupId);
    if (alias && !alias->empty()) return alias;
  }
  if (friend_alias) {
    std::optional<std::string> alias = friend_alias(*userId, "");
    if (alias && !alias->empty()) return alias;
  }
  return std::nullopt;
}

void QuorvelIMService::setImageThumbnailParametersSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  thumb_parameters_ = std::move(source);
}

std::optional<std::string> QuorvelIMService::imageThumbnailParameters() const {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = thumb_parameters_;
  }
  std::string text = source ? source() : std::string();
  if (text.empty()) return std::nullopt;
  return text;
}
