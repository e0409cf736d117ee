/*
 * Turns the API's records into JSON request bodies and reads answers and event data back from
 * JSON. Reading starts by checking that the value is an object, then takes required fields, which
 * throw when missing, and optional ones, which stay none or get a default. Nested records are read
 * by their own fromJSON, so an error deep inside ends the whole read and no half-filled record is
 * returned. The functions at the end serve the envelope template in the header, which takes code
 * and message first and the result last.
 */
#include "Quorvel/APIClient/QuorvelAPIRecords.h"

#include "Quorvel/APIClient/QuorvelJSONFields.h"
#include "Quorvel/APIClient/QuorvelURL.h"
#include "platform/foundation/whitespace.h"

using namespace quorvel_json;

namespace {

// Leaves the key out when there is no value, so the receiver sees an absent field and never an
// explicit null.
template <typename T>
void putOptional(QuorvelAPIJSON& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// Reads a required list of strings. A missing or null key throws, while an empty array is a valid
// empty list.
std::vector<std::string> stringList(const QuorvelAPIJSON& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) {
    throw QuorvelDecodeError(std::string("key \"") + key + "\" is missing");
  }
  QuorvelExpectArray(*it, key);
  std::vector<std::string> items;
  for (const QuorvelAPIJSON& item : *it) items.push_back(asString(item, key));
  return items;
}

}  // namespace

// The JSON library reads a braced list as an object when each element is a pair that starts with a
// string, so even this single pair becomes an object and not an array.
QuorvelAPIJSON QuorvelSendCodeRequest::toJSON() const { return {{"mobile", mobile}}; }

QuorvelAPIJSON QuorvelLoginRequest::toJSON() const {
  return {{"mobile", mobile}, {"code", code}, {"clientId", clientId}, {"platform", platform}};
}

// Writes the keys that fromJSON reads, so a session can be stored and restored. The field imToken
// travels as "token".
QuorvelAPIJSON QuorvelLoginSession::toJSON() const {
  QuorvelAPIJSON json = {{"userId", userId},
                         {"token", imToken},
                         {"newlyCreated", newlyCreated},
                         {"imRouteHost", imRouteHost},
                         {"imRoutePort", imRoutePort}};
  putOptional(json, "imWebSocketUrl", imWebSocketURL);
  return json;
}

// Five fields are required, and the socket URL alone may be absent. Defaults in the struct
// therefore never hide a missing route or token.
QuorvelLoginSession QuorvelLoginSession::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "login session");
  QuorvelLoginSession session;
  session.userId = requireString(json, "userId");
  session.imToken = requireString(json, "token");
  session.newlyCreated = requireBool(json, "newlyCreated");
  session.imRouteHost = requireString(json, "imRouteHost");
  session.imRoutePort = requireInt(json, "imRoutePort");
  session.imWebSocketURL = optionalURL(json, "imWebSocketUrl");
  return session;
}

// Writes the filled-in values, so a title that fell back to the channel id is stored as a real
// title from then on.
QuorvelAPIJSON QuorvelDiscoveryTopic::toJSON() const {
  return {{"channelId", channelId},
          {"title", title},
          {"description", description},
          {"enabled", enabled},
          {"autoSubscribe", autoSubscribe}};
}

// Only channelId is required. The input {"channelId":"c1"} gives the title "c1", an empty
// description and both flags true.
QuorvelDiscoveryTopic QuorvelDiscoveryTopic::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "discovery topic");
  QuorvelDiscoveryTopic topic;
  topic.channelId = requireString(json, "channelId");
  // Uses the channel id as the fallback, so channelId must be read before this line.
  topic.title = optionalString(json, "title").value_or(topic.channelId);
  topic.description = optionalString(json, "description").value_or("");
  topic.enabled = optionalBool(json, "enabled").value_or(true);
  topic.autoSubscribe = optionalBool(json, "autoSubscribe").value_or(true);
  return topic;
}

QuorvelAPIJSON QuorvelDiscoveryConfig::toJSON() const {
  // Starts as an explicit array, because a default JSON value is null and no topics would then be
  // written as null instead of [].
  QuorvelAPIJSON topics = QuorvelAPIJSON::array();
  for (const QuorvelDiscoveryTopic& topic : subscriptionTopics) topics.push_back(topic.toJSON());
  QuorvelAPIJSON json = {{"enabled", enabled},
                         {"channelsEnabled", channelsEnabled},
                         {"groupChatsEnabled", groupChatsEnabled},
                         {"storiesEnabled", storiesEnabled},
                         {"subscriptionTopics", topics},
                         {"configVersion", configVersion}};
  putOptional(json, "websiteUrl", websiteURL);
  return json;
}

// No field is required: {} gives a configuration with the four switches on, no website, no topics
// and version 0.
QuorvelDiscoveryConfig QuorvelDiscoveryConfig::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "discovery configuration");
  QuorvelDiscoveryConfig config;
  config.enabled = optionalBool(json, "enabled").value_or(true);
  // A website that is blank or not a URL is simply no website.
  std::string website = platform::foundation::TrimmingWhitespaceAndNewlines(
      optionalString(json, "websiteUrl").value_or(""));
  // The trimmed text is both checked and stored, so surrounding spaces neither fail the check nor
  // end up in the record.
  if (!website.empty() && QuorvelURLIsValid(website)) config.websiteURL = website;
  config.channelsEnabled = optionalBool(json, "channelsEnabled").value_or(true);
  config.groupChatsEnabled = optionalBool(json, "groupChatsEnabled").value_or(true);
  config.storiesEnabled = optionalBool(json, "storiesEnabled").value_or(true);
  auto topics = json.find("subscriptionTopics");
  // Missing and null both mean no topics here, unlike stringList, which throws for them. Any other
  // value that is not an array still fails.
  if (topics != json.end() && !topics->is_null()) {
    QuorvelExpectArray(*topics, "subscriptionTopics");
    for (const QuorvelAPIJSON& topic : *topics) {
      // One topic without a channel id throws and so rejects the whole configuration; bad topics
      // are not skipped.
      config.subscriptionTopics.push_back(QuorvelDiscoveryTopic::fromJSON(topic));
    }
  }
  config.configVersion = optionalInt(json, "configVersion").value_or(0);
  return config;
}

QuorvelDiscoveryConfigPushEvent QuorvelDiscoveryConfigPushEvent::fromJSON(
    const QuorvelAPIJSON& json) {
  expectObject(json, "discovery event");
  // The version stays none when the event has none, whereas the configuration itself turns a
  // missing version into 0.
  return {optionalInt(json, "configVersion")};
}

// Nothing but the object itself is required, so {} gives a package with no details.
QuorvelVersionPackage QuorvelVersionPackage::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "version package");
  QuorvelVersionPackage package;
  package.channelName = optionalString(json, "channelName");
  package.channelCode = optionalString(json, "channelCode");
  package.fileName = optionalString(json, "fileName");
  package.fileType = optionalString(json, "fileType");
  package.fileSize = optionalInt(json, "fileSize");
  package.downloadURL = optionalURL(json, "downloadUrl");
  return package;
}

QuorvelVersionCheck QuorvelVersionCheck::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "version check");
  QuorvelVersionCheck check;
  // The two flags must be present: a missing one throws and is never taken as "no update".
  check.updateAvailable = requireBool(json, "updateAvailable");
  check.forceUpdate = requireBool(json, "forceUpdate");
  check.latestVersion = optionalString(json, "latestVersion");
  check.minimumOsVersion = optionalString(json, "minimumOsVersion");
  check.description = optionalString(json, "description");
  check.forceUpdateMessage = optionalString(json, "forceUpdateMessage");
  check.publishedAt = optionalString(json, "publishedAt");
  auto package = json.find("packageInfo");
  // Null has to be sorted out here, since the package reader expects an object. A package that is
  // present but malformed fails the whole version check.
  if (package != json.end() && !package->is_null()) {
    check.packageInfo = QuorvelVersionPackage::fromJSON(*package);
  }
  return check;
}

QuorvelVersionPushEvent QuorvelVersionPushEvent::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "version event");
  // The values fill platform, version and publishedAt by position. They are all strings, so a
  // changed field order would still compile and mix them up.
  return {requireString(json, "platform"), requireString(json, "version"),
          requireString(json, "publishedAt")};
}

QuorvelStoryContentType QuorvelStory::kind() const {
  switch (contentType) {
    case 1:
      return QuorvelStoryContentType::image;
    case 2:
      return QuorvelStoryContentType::video;
    default:
      return QuorvelStoryContentType::text;
  }
}

// Only 1 means private. A number such as 2 reads as friends, just like 0.
QuorvelStoryVisibility QuorvelStory::visibilityKind() const {
  return visibility == 1 ? QuorvelStoryVisibility::private_ : QuorvelStoryVisibility::friends;
}

// Leaves this story untouched and returns a changed copy, so holders of the old value see no
// change.
QuorvelStory QuorvelStory::withViewed(bool flag) const {
  QuorvelStory copy = *this;
  copy.viewed = flag;
  return copy;
}

QuorvelStory QuorvelStory::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "story");
  QuorvelStory story;
  story.storyId = requireString(json, "storyId");
  story.userId = requireString(json, "userId");
  story.nickname = optionalString(json, "nickname");
  story.avatar = optionalString(json, "avatar");
  // Kept as the raw number and not checked against the known kinds. A story with content type 7 is
  // therefore read without error, and kind() then shows it as text.
  story.contentType = requireInt(json, "contentType");
  story.text = optionalString(json, "text");
  story.mediaUrl = optionalURL(json, "mediaUrl");
  story.thumbnailUrl = optionalURL(json, "thumbnailUrl");
  story.visibility = requireInt(json, "visibility");
  story.createdAt = requireInt(json, "createdAt");
  story.expiresAt = requireInt(json, "expiresAt");
  story.viewed = requireBool(json, "viewed");
  return story;
}

// Stores the enums as their wire numbers, so image becomes 1. Parameters share names with the
// members; inside each initializer the name means the parameter.
QuorvelStoryPublishRequest::QuorvelStoryPublishRequest(QuorvelStoryContentType type,
                                                       std::optional<std::string> text,
                                                       std::optional<std::string> mediaUrl,
                                                       std::optional<std::string> thumbnailUrl,
                                                       QuorvelStoryVisibility visibility,
                                                       int64_t ttlSeconds)
    : contentType(static_cast<int64_t>(type)),
      text(std::move(text)),
      mediaUrl(std::move(mediaUrl)),
      thumbnailUrl(std::move(thumbnailUrl)),
      visibility(static_cast<int64_t>(visibility)),
      ttlSeconds(ttlSeconds) {}

// The three numbers are written even when 0, and the optional texts only when set.
QuorvelAPIJSON QuorvelStoryPublishRequest::toJSON() const {
  QuorvelAPIJSON json = {
      {"contentType", contentType}, {"visibility", visibility}, {"ttlSeconds", ttlSeconds}};
  putOptional(json, "text", text);
  putOptional(json, "mediaUrl", mediaUrl);
  putOptional(json, "thumbnailUrl", thumbnailUrl);
  return json;
}

QuorvelAPIJSON QuorvelStoryListRequest::toJSON() const {
  QuorvelAPIJSON json = {{"offset", offset}, {"limit", limit}};
  putOptional(json, "publisherUserId", publisherUserId);
  return json;
}

QuorvelStoryListResponse QuorvelStoryListResponse::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "story list");
  QuorvelStoryListResponse page;
  page.total = requireInt(json, "total");
  page.offset = requireInt(json, "offset");
  page.limit = requireInt(json, "limit");
  page.hasMore = requireBool(json, "hasMore");
  auto items = json.find("items");
  // An empty page must still send "items":[]. A missing list is an error here, not a page without
  // stories.
  if (items == json.end() || items->is_null()) throw QuorvelDecodeError("key \"items\" is missing");
  QuorvelExpectArray(*items, "items");
  for (const QuorvelAPIJSON& item : *items) page.items.push_back(QuorvelStory::fromJSON(item));
  return page;
}

QuorvelUserOnlineStatus QuorvelUserOnlineStatus::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "online status");
  QuorvelUserOnlineStatus status;
  status.userId = requireString(json, "userId");
  status.online = requireBool(json, "online");
  // "onlineStatus" wins when present, and "status" is then not even looked at. With 2 and 1 under
  // these keys the result is 2; with "status":1 alone it is 1; with neither the read throws.
  std::optional<int64_t> code = optionalInt(json, "onlineStatus");
  status.onlineStatus = code ? *code : requireInt(json, "status");
  return status;
}

QuorvelAPIJSON QuorvelUserIdsRequest::toJSON() const {
  return {{"userIds", QuorvelAPIJSON(userIds)}};
}

QuorvelLogUploadResponse QuorvelLogUploadResponse::fromJSON(const QuorvelAPIJSON& json) {
  expectObject(json, "log upload answer");
  return {stringList(json, "logIds"), optionalString(json, "analysisSummary")};
}

// The file name is copied and not moved, because the display name's initializer reads the same
// parameter next. A moved-from name could leave the fallback display name empty.
QuorvelLogUploadFile::QuorvelLogUploadFile(std::string fileName,
                                           std::optional<std::string> displayName,
                                           std::string mimeType, std::string data)
    : fileName(fileName),
      displayName(displayName ? std::move(*displayName) : fileName),
      mimeType(std::move(mimeType)),
      data(std::move(data)) {}

bool QuorvelResultDecoder<bool>::decode(const QuorvelAPIJSON& json) {
  return asBool(json, "result");
}

// Needed before looping over a JSON value: the library also lets a loop run over an object's
// values or once over a single number, so a wrong type would pass unnoticed.
void QuorvelExpectArray(const QuorvelAPIJSON& json, const char* what) {
  if (!json.is_array()) throw QuorvelDecodeError(std::string(what) + " is not an array");
}

// Checks that the answer is an object at all, so it has to come first among the envelope readers.
int64_t QuorvelRequireEnvelopeCode(const QuorvelAPIJSON& json) {
  expectObject(json, "answer");
  return requireInt(json, "code");
}

std::string QuorvelRequireEnvelopeMessage(const QuorvelAPIJSON& json) {
  return requireString(json, "message");
}

// Treats a missing result and a null one alike, but false is a real result and is returned. The
// pointer refers into the given JSON, which must outlive its use.
const QuorvelAPIJSON* QuorvelEnvelopeResult(const QuorvelAPIJSON& json) {
  auto it = json.find("result");
  if (it == json.end() || it->is_null()) return nullptr;
  return &*it;
}
