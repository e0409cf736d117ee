// The JSON records of the App API: request bodies, answers, event data and the
// result envelope around every answer. Each record read from JSON has
// fromJSON (strict as QuorvelJSONFields.h says, lenient where a record says
// so), each record written has toJSON (optional fields left out when none).
#ifndef QUORVEL_APICLIENT_QUORVELAPIRECORDS_H_
#define QUORVEL_APICLIENT_QUORVELAPIRECORDS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using QuorvelAPIJSON = nlohmann::json;

struct QuorvelSendCodeRequest {
  std::string mobile;
  bool operator==(const QuorvelSendCodeRequest&) const = default;
  QuorvelAPIJSON toJSON() const;
};

// Has no constructor, so braces fill it in declaration order. The first three fields are strings,
// and reordering them would silently change what existing callers send.
struct QuorvelLoginRequest {
  std::string mobile;
  std::string code;
  std::string clientId;
  // A request built from empty braces therefore sends platform 1, not 0.
  int64_t platform = 1;
  bool operator==(const QuorvelLoginRequest&) const = default;
  QuorvelAPIJSON toJSON() const;
};

// The one record here that carries the token. The five plain fields are required when read, so
// their defaults matter only for a session built in code.
struct QuorvelLoginSession {
  std::string userId;
  std::string imToken;  // "token"
  bool newlyCreated = false;
  std::string imRouteHost;
  int64_t imRoutePort = 0;
  std::optional<std::string> imWebSocketURL;  // "imWebSocketUrl"
  bool operator==(const QuorvelLoginSession&) const = default;
  QuorvelAPIJSON toJSON() const;
  static QuorvelLoginSession fromJSON(const QuorvelAPIJSON& json);
};

// The defaults match what fromJSON uses for missing flags, so a topic built in code and a sparse
// one from JSON agree.
struct QuorvelDiscoveryTopic {
  std::string channelId;
  std::string title;
  std::string description;
  bool enabled = true;
  bool autoSubscribe = true;
  // The channel id doubles as the identity. The reference stays valid only as long as the topic
  // does.
  const std::string& id() const { return channelId; }
  bool operator==(const QuorvelDiscoveryTopic&) const = default;
  QuorvelAPIJSON toJSON() const;
  static QuorvelDiscoveryTopic fromJSON(const QuorvelAPIJSON& json);
};

// The member defaults equal what reading {} gives, so a default-built configuration can serve
// before any answer has come.
struct QuorvelDiscoveryConfig {
  bool enabled = true;
  std::optional<std::string> websiteURL;  // "websiteUrl"
  bool channelsEnabled = true;
  bool groupChatsEnabled = true;
  bool storiesEnabled = true;
  std::vector<QuorvelDiscoveryTopic> subscriptionTopics;
  int64_t configVersion = 0;
  // Topics are compared in order, so the same topics in another order make two configurations
  // unequal.
  bool operator==(const QuorvelDiscoveryConfig&) const = default;
  QuorvelAPIJSON toJSON() const;
  static QuorvelDiscoveryConfig fromJSON(const QuorvelAPIJSON& json);
};

struct QuorvelDiscoveryConfigPushEvent {
  // None means that the event named no version, which is different from version 0.
  std::optional<int64_t> configVersion;
  bool operator==(const QuorvelDiscoveryConfigPushEvent&) const = default;
  static QuorvelDiscoveryConfigPushEvent fromJSON(const QuorvelAPIJSON& json);
};

struct QuorvelVersionPackage {
  std::optional<std::string> channelName;
  std::optional<std::string> channelCode;
  std::optional<std::string> fileName;
  std::optional<std::string> fileType;
  std::optional<int64_t> fileSize;
  std::optional<std::string> downloadURL;  // "downloadUrl"
  bool operator==(const QuorvelVersionPackage&) const = default;
  static QuorvelVersionPackage fromJSON(const QuorvelAPIJSON& json);
};

// Carries two required flags and otherwise optional details. None of the details depends on a flag
// when read, so code must not assume a package is present because updateAvailable is true.
struct QuorvelVersionCheck {
  bool updateAvailable = false;
  bool forceUpdate = false;
  std::optional<std::string> latestVersion;
  std::optional<std::string> minimumOsVersion;
  std::optional<std::string> description;
  std::optional<std::string> forceUpdateMessage;
  std::optional<std::string> publishedAt;
  std::optional<QuorvelVersionPackage> packageInfo;
  bool operator==(const QuorvelVersionCheck&) const = default;
  static QuorvelVersionCheck fromJSON(const QuorvelAPIJSON& json);
};

struct QuorvelVersionPushEvent {
  std::string platform;
  std::string version;
  std::string publishedAt;
  bool operator==(const QuorvelVersionPushEvent&) const = default;
  static QuorvelVersionPushEvent fromJSON(const QuorvelAPIJSON& json);
};

// The values are the numbers sent on the wire. They are cast straight to int64_t when publishing,
// so renumbering would change the requests.
enum class QuorvelStoryContentType : int64_t { text = 0, image = 1, video = 2 };
enum class QuorvelStoryVisibility : int64_t { friends = 0, private_ = 1 };

struct QuorvelStory {
  std::string storyId;
  std::string userId;
  std::optional<std::string> nickname;
  std::optional<std::string> avatar;
  // Holds the number as received, which may lie outside the enum. Use kind() to choose a display
  // and this field when the exact value matters.
  int64_t contentType = 0;
  std::optional<std::string> text;
  std::optional<std::string> mediaUrl;
  std::optional<std::string> thumbnailUrl;
  int64_t visibility = 0;
  int64_t createdAt = 0;
  int64_t expiresAt = 0;
  bool viewed = false;

  const std::string& id() const { return storyId; }
  // Unlisted numbers read as text and friends; the stored numbers stay.
  QuorvelStoryContentType kind() const;
  QuorvelStoryVisibility visibilityKind() const;
  // Returns a copy with only the viewed flag changed. Since equality covers that flag too, the
  // copy differs from a story whose flag was the opposite.
  QuorvelStory withViewed(bool flag) const;
  bool operator==(const QuorvelStory&) const = default;
  static QuorvelStory fromJSON(const QuorvelAPIJSON& json);
};

// Keeps numbers instead of enums, so toJSON can write the fields as they are. The constructor
// taking enums does the conversion.
struct QuorvelStoryPublishRequest {
  int64_t contentType = 0;
  std::optional<std::string> text;
  std::optional<std::string> mediaUrl;
  std::optional<std::string> thumbnailUrl;
  int64_t visibility = 0;
  int64_t ttlSeconds = 0;

  QuorvelStoryPublishRequest() = default;
  QuorvelStoryPublishRequest(QuorvelStoryContentType type, std::optional<std::string> text,
                             std::optional<std::string> mediaUrl,
                             std::optional<std::string> thumbnailUrl,
                             QuorvelStoryVisibility visibility, int64_t ttlSeconds);
  bool operator==(const QuorvelStoryPublishRequest&) const = default;
  QuorvelAPIJSON toJSON() const;
};

// With no publisher the key is left out of the request. Offset and limit are sent as they stand,
// including a limit left at 0.
struct QuorvelStoryListRequest {
  std::optional<std::string> publisherUserId;
  int64_t offset = 0;
  int64_t limit = 0;
  bool operator==(const QuorvelStoryListRequest&) const = default;
  QuorvelAPIJSON toJSON() const;
};

// One page of stories with the paging numbers the server gave. They are not checked against the
// number of items.
struct QuorvelStoryListResponse {
  int64_t total = 0;
  int64_t offset = 0;
  int64_t limit = 0;
  bool hasMore = false;
  std::vector<QuorvelStory> items;
  bool operator==(const QuorvelStoryListResponse&) const = default;
  static QuorvelStoryListResponse fromJSON(const QuorvelAPIJSON& json);
};

struct QuorvelUserOnlineStatus {
  std::string userId;
  bool online = false;
  int64_t onlineStatus = 0;  // "onlineStatus", else "status"
  bool operator==(const QuorvelUserOnlineStatus&) const = default;
  static QuorvelUserOnlineStatus fromJSON(const QuorvelAPIJSON& json);
};

// An empty list is written as an empty array under "userIds", so the key is there in either case.
struct QuorvelUserIdsRequest {
  std::vector<std::string> userIds;
  bool operator==(const QuorvelUserIdsRequest&) const = default;
  QuorvelAPIJSON toJSON() const;
};

struct QuorvelLogUploadResponse {
  std::vector<std::string> logIds;
  std::optional<std::string> analysisSummary;
  bool operator==(const QuorvelLogUploadResponse&) const = default;
  static QuorvelLogUploadResponse fromJSON(const QuorvelAPIJSON& json);
};

// Holds a file's names, type and content in memory. It has no toJSON, so it is not written as a
// JSON body here.
struct QuorvelLogUploadFile {
  std::string fileName;
  std::string displayName;
  std::string mimeType;
  std::string data;

  QuorvelLogUploadFile() = default;
  // A display name left out is the file name.
  QuorvelLogUploadFile(std::string fileName, std::optional<std::string> displayName,
                       std::string mimeType, std::string data);
  bool operator==(const QuorvelLogUploadFile&) const = default;
};

// Decodes the result types of the envelope: a record, a list of records, or a
// bare bool.
template <typename T>
struct QuorvelResultDecoder {
  // The general case works for any type with a static fromJSON. Types without one, such as bool
  // and vectors, need the specializations below.
  static T decode(const QuorvelAPIJSON& json) { return T::fromJSON(json); }
};
template <>
struct QuorvelResultDecoder<bool> {
  static bool decode(const QuorvelAPIJSON& json);
};
// Decodes item by item through the decoder of T, so a list of records, of bools or of further
// lists works without more code.
template <typename T>
struct QuorvelResultDecoder<std::vector<T>> {
  static std::vector<T> decode(const QuorvelAPIJSON& json);
};

template <typename T>
struct QuorvelResultEnvelope {
  int64_t code = 0;
  std::string message;
  // None when the answer has no result or a null one. A bare false is a value, so test for
  // presence before reading it.
  std::optional<T> result;

  // The result is decoded whenever it is there, whatever the code says.
  static QuorvelResultEnvelope fromJSON(const QuorvelAPIJSON& json);
};

// ---- templates ----

void QuorvelExpectArray(const QuorvelAPIJSON& json, const char* what);
// These helpers are declared ahead of the templates because their arguments do not depend on T, so
// the compiler looks the names up where the template is defined.
int64_t QuorvelRequireEnvelopeCode(const QuorvelAPIJSON& json);
std::string QuorvelRequireEnvelopeMessage(const QuorvelAPIJSON& json);
const QuorvelAPIJSON* QuorvelEnvelopeResult(const QuorvelAPIJSON& json);

// The first bad item throws and the items decoded so far are dropped, so a list is returned whole
// or not at all.
template <typename T>
std::vector<T> QuorvelResultDecoder<std::vector<T>>::decode(const QuorvelAPIJSON& json) {
  QuorvelExpectArray(json, "result");
  std::vector<T> items;
  for (const QuorvelAPIJSON& item : json) items.push_back(QuorvelResultDecoder<T>::decode(item));
  return items;
}

// Code comes first because its reader also checks for an object. Code and message are required, so
// an answer lacking either throws before its result is looked at.
template <typename T>
QuorvelResultEnvelope<T> QuorvelResultEnvelope<T>::fromJSON(const QuorvelAPIJSON& json) {
  QuorvelResultEnvelope envelope;
  envelope.code = QuorvelRequireEnvelopeCode(json);
  envelope.message = QuorvelRequireEnvelopeMessage(json);
  if (const QuorvelAPIJSON* result = QuorvelEnvelopeResult(json)) {
    // A result of the wrong shape throws even when the code reports an error. With code 12 and a
    // null result this step is skipped, and the envelope keeps the code and message.
    envelope.result = QuorvelResultDecoder<T>::decode(*result);
  }
  return envelope;
}

#endif  // QUORVEL_APICLIENT_QUORVELAPIRECORDS_H_
