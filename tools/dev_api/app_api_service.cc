/*
 * Answers App API requests by matching the path against a table of endpoints, finding the user
 * through the session cookie, parsing the body as JSON or a form and handing it to one private
 * method that returns an envelope. Handle and the console's methods take mutex_ once; the private
 * methods count on it being held. The small field readers throw BadField, which Handle turns into
 * a 400. A client sends for a code, logs in with it and uses the cookie from that login for the
 * rest. Logins, added accounts and story changes raise revision_.
 */
#include "tools/dev_api/app_api_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "tools/dev_api/multipart_form.h"

namespace devserver {
namespace {

using Json = nlohmann::json;

// Serves both for routing and as the cookie's Path. The trailing slash belongs to it, so the paths
// in kEndpoints start without one.
const std::string kPrefix = "/app-api/quorvel/";
constexpr int64_t kCodeLifetimeMs = 5 * 60 * 1000;
constexpr int kCodeTries = 5;
constexpr int64_t kLongestStorySeconds = 7 * 24 * 3600;
constexpr int64_t kLargestPage = 100;
constexpr size_t kLargestBatch = 1000;

// A field the request lacks or carries with the wrong type; answered as a
// bad request naming the key.
struct BadField {
  std::string key;
};

// Treats a null value like a missing key. The reference points into |body|, which must outlive it.
const Json& Field(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || body.at(key).is_null()) throw BadField{key};
  return body.at(key);
}

std::string Text(const Json& body, const char* key) {
  const Json& value = Field(body, key);
  if (!value.is_string()) throw BadField{key};
  return value.get<std::string>();
}

// Accepts whole numbers only: the parser keeps 0.5, and 1.0 too, as floating point, which fails
// the second check.
int64_t Integer(const Json& body, const char* key) {
  const Json& value = Field(body, key);
  // The parser stores large positive numbers as unsigned. Without this check 18446744073709551615
  // would be converted to -1 and could pass as a signed value.
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    throw BadField{key};
  }
  if (!value.is_number_integer()) throw BadField{key};
  return value.get<int64_t>();
}

// Only an absent or null key gives nullopt; a value of another type still throws, so a mistyped
// optional field is not silently dropped.
std::optional<std::string> OptionalText(const Json& body, const char* key) {
  if (!body.contains(key) || body.at(key).is_null()) return std::nullopt;
  return Text(body, key);
}

// Digits with an optional leading '+', 20 characters at most with the '+' counted. A lone '+'
// fails because no digit follows it.
bool IsMobile(const std::string& mobile) {
  if (mobile.empty() || mobile.size() > 20) return false;
  size_t start = mobile[0] == '+' ? 1 : 0;
  return start < mobile.size() && std::all_of(mobile.begin() + start, mobile.end(),
                                              [](unsigned char c) { return std::isdigit(c); });
}

// An address every reader of a story can take: http or https, a host, and
// printable characters that need no escaping.
bool IsMediaUrl(const std::string& url) {
  size_t host = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
  if (host == 0 || url.size() <= host || url.size() > 2048 || url[host] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](unsigned char c) {
    return c > ' ' && c < 0x7F && std::string_view("\"<>\\^`{|}").find(c) == std::string::npos;
  });
}

// Collects the differences of all bytes instead of stopping at the first one, so for equal lengths
// the time taken does not tell how many leading characters of a code were right.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Dotted versions compared part by part, numerically where both parts are
// numbers.
int CompareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t dot = text.find('.', start);
      // On the last part |dot| is npos, and the oversized count makes substr take the rest of the
      // text.
      out.push_back(text.substr(start, dot - start));
      if (dot == std::string::npos) return out;
      start = dot + 1;
    }
  };
  std::vector<std::string> pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // A missing part counts as "0", so "1.10" equals "1.10.0".
    std::string x = i < pa.size() ? pa[i] : "0";
    std::string y = i < pb.size() ? pb[i] : "0";
    // Fewer than 18 digits always fit a long long, so stoll cannot throw. Anything else is
    // compared as text. By number "1.9.3" is below "1.10.0", since 9 < 10, where text order would
    // say the opposite.
    auto numeric = [](const std::string& s) {
      return !s.empty() && s.size() < 18 &&
             std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (numeric(x) && numeric(y)) {
      long long nx = std::stoll(x), ny = std::stoll(y);
      if (nx != ny) return nx < ny ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// UTC with the milliseconds cut off: 1700000000000 becomes "2023-11-14T22:13:20Z".
std::string IsoTime(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

HttpResponse Ok(const Json& result) { return Envelope(200, 0, "成功", result); }

// A refusal on business grounds keeps HTTP status 200; the client tells it from success by the
// envelope's code alone.
HttpResponse Refused(int code, const std::string& message) { return Envelope(200, code, message); }

// The values of every cookie named |name| in a "Cookie" field.
std::vector<std::string> CookieValues(const std::string& field, const std::string& name) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < field.size()) {
    size_t end = field.find(';', start);
    if (end == std::string::npos) end = field.size();
    std::string pair = field.substr(start, end - start);
    start = end + 1;
    const size_t first = pair.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    pair.erase(0, first);
    // The '=' must follow the name directly and the name must start the pair, so a cookie whose
    // name merely begins or ends with |name| is not taken. The size test comes first to keep the
    // index in range.
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
        pair[name.size()] == '=') {
      values.push_back(pair.substr(name.size() + 1));
    }
  }
  return values;
}

enum class Body { kNone, kJson, kForm };

struct Endpoint {
  const char* path;
  const char* method;
  Body body;
};

// Paths are compared whole, so each needs its own row. A new kJson row also needs a branch in
// Handle: a JSON endpoint that no branch names falls through to OnlineStatuses.
constexpr Endpoint kEndpoints[] = {
    {"auth/send-code", "POST", Body::kJson},
    {"auth/login", "POST", Body::kJson},
    {"discovery/config", "GET", Body::kNone},
    {"versions/check", "GET", Body::kNone},
    {"stories/list", "POST", Body::kJson},
    {"stories/publish", "POST", Body::kJson},
    {"stories/viewed", "POST", Body::kJson},
    {"stories/delete", "POST", Body::kJson},
    {"users/online-status", "POST", Body::kJson},
    {"users/online-status/batch", "POST", Body::kJson},
    {"logs/upload", "POST", Body::kForm},
    {"versions/events", "GET", Body::kNone},
    {"discovery/events", "GET", Body::kNone},
};

}  // namespace

HttpResponse Envelope(int http_status, int code, const std::string& message, const Json& result) {
  HttpResponse response;
  response.status = http_status;
  response.envelope_code = code;
  Json envelope = {{"code", code}, {"message", message}, {"result", result}};
  // The replace handler puts U+FFFD in place of invalid UTF-8. The default handler would throw
  // here, for instance on text echoed from a request.
  response.body = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  return response;
}

AppApiService::AppApiService(AppApiHooks hooks, AppApiSettings settings)
    : hooks_(std::move(hooks)), settings_(std::move(settings)), logs_(settings_.log_folder) {}

HttpResponse AppApiService::Reject(HttpReadStatus status) {
  if (status == HttpReadStatus::kTooLarge) return Envelope(413, kCodeTooLarge, "请求过大");
  return Envelope(400, kCodeBadRequest, "请求格式错误");
}

// The order of checks decides the answer: path, then method, then session, then body. A caller
// without a session is therefore told so even when the body is malformed.
HttpResponse AppApiService::Handle(const HttpRequest& request) {
  if (request.path.rfind(kPrefix, 0) != 0) return Envelope(404, kCodeNotFound, "接口不存在");
  const std::string endpoint = request.path.substr(kPrefix.size());
  const Endpoint* found = nullptr;
  for (const Endpoint& e : kEndpoints) {
    if (endpoint == e.path) found = &e;
  }
  if (found == nullptr) return Envelope(404, kCodeNotFound, "接口不存在");
  if (request.method != found->method) return Envelope(405, kCodeBadMethod, "请求方法不支持");

  // Held until the answer is ready, hooks included. The mutex is not recursive, so a hook must not
  // call back into a locking method of this service.
  std::lock_guard<std::mutex> lock(mutex_);
  const bool signing_in = endpoint == "auth/send-code" || endpoint == "auth/login";
  std::string me;
  if (!signing_in) {
    std::optional<std::string> user = SignedInUser(request);
    const bool stream = endpoint == "versions/events" || endpoint == "discovery/events";
    if (!user) return Envelope(stream ? 401 : 200, kCodeNotLoggedIn, "请先登录");
    me = *user;
  }
  // An event stream gets no envelope; naming the stream is the whole answer. This sits after the
  // session check, so a stream needs a login too.
  if (endpoint == "versions/events") {
    HttpResponse response;
    response.stream = kVersionStream;
    return response;
  }
  if (endpoint == "discovery/events") {
    HttpResponse response;
    response.stream = kDiscoveryStream;
    return response;
  }

  try {
    if (found->body == Body::kForm) return UploadLogs(request, me);
    if (endpoint == "discovery/config") return DiscoveryConfig();
    if (endpoint == "versions/check") return CheckVersion(request);

    // With exceptions off, a syntax error or an empty body gives a discarded value, which the next
    // test catches together with arrays and plain values.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      return Envelope(400, kCodeBadRequest, "请求参数错误：请求体不是 JSON 对象");
    }
    if (endpoint == "auth/send-code") return SendCode(body);
    if (endpoint == "auth/login") return Login(body);
    if (endpoint == "stories/list") return ListStories(body, me);
    if (endpoint == "stories/publish") return PublishStory(body, me);
    if (endpoint == "stories/viewed") return StoryViewed(body, me);
    if (endpoint == "stories/delete") return DeleteStory(body, me);
    if (endpoint == "users/online-status") return OnlineStatus(body);
    return OnlineStatuses(body);
  } catch (const BadField& bad) {
    return Envelope(400, kCodeBadRequest, "请求参数错误：" + bad.key);
  } catch (const std::exception&) {
    return Envelope(400, kCodeBadRequest, "请求参数错误");
  }
}

HttpResponse AppApiService::SendCode(const Json& body) {
  std::string mobile = Text(body, "mobile");
  if (!IsMobile(mobile)) return Envelope(400, kCodeBadRequest, "请求参数错误：mobile");
  std::string code = settings_.fixed_code;
  if (code.empty()) {
    char digits[8];
    // Eight hex digits make a number below 2^32, reduced to six decimal digits and padded with
    // zeros: "000f4241" is 1000001, which leaves 1 and gives "000001". Six digits and the
    // terminator fit the buffer.
    std::snprintf(digits, sizeof(digits), "%06lu",
                  std::stoul(hooks_.random_hex(8), nullptr, 16) % 1000000);
    code = digits;
  }
  // Overwrites an earlier code for the number, so only the newest one works, with a new five
  // minutes and no failures counted. Codes are not part of state_, which is why revision_ stays as
  // it is.
  codes_[mobile] = PendingCode{code, hooks_.now_ms() + kCodeLifetimeMs, 0};
  // Delivery is optional. The enroll, now_ms and random_hex hooks are called without such a test
  // and must be set.
  if (hooks_.deliver_code) hooks_.deliver_code(mobile, code);
  return Ok(true);
}

HttpResponse AppApiService::Login(const Json& body) {
  std::string mobile = Text(body, "mobile");
  std::string code = Text(body, "code");
  // Read only to check that they are there and of the right type. A request failing here gets a
  // 400 before the code is looked at, so it uses up no try.
  Text(body, "clientId");
  Integer(body, "platform");

  auto pending = codes_.find(mobile);
  if (pending == codes_.end()) return Refused(kCodeWrongCode, "验证码错误");
  // The code still works in the millisecond equal to expires_at and ends one later.
  if (hooks_.now_ms() > pending->second.expires_at) {
    codes_.erase(pending);
    return Refused(kCodeCodeExpired, "验证码已过期，请重新获取");
  }
  if (!SameText(pending->second.code, code)) {
    // Wrong tries one to four answer kCodeWrongCode. The fifth removes the code and answers
    // kCodeTooManyTries; after that even the right code finds nothing pending.
    if (++pending->second.failures >= kCodeTries) {
      codes_.erase(pending);
      return Refused(kCodeTooManyTries, "验证码错误次数过多，请重新获取");
    }
    return Refused(kCodeWrongCode, "验证码错误");
  }
  // Spent before the account and session are made, so the code cannot be used again even if a
  // later step throws.
  codes_.erase(pending);

  bool created = false;
  const DevAccount* account = state_.FindByMobile(mobile);
  if (account == nullptr) {
    account = NewAccount(mobile);
    created = true;
  }
  // Runs on every login, not just the first, because the answer needs the token the hook returns.
  std::string token = hooks_.enroll(*account);
  state_.RemoveEndedSessions(hooks_.now_ms());
  DevSession session{hooks_.random_hex(64), account->user_id, hooks_.now_ms() + kSessionLifetimeMs};
  state_.AddSession(session);
  // One step covers the account, the new session and the removal of ended ones.
  ++revision_;
  HttpResponse response = Ok({{"userId", account->user_id},
                              {"token", token},
                              {"newlyCreated", created},
                              {"imRouteHost", settings_.route_host},
                              {"imRoutePort", settings_.route_port}});
  response.headers.emplace_back(
      "Set-Cookie", std::string(kSessionCookie) + "=" + session.id + "; Path=" + kPrefix +
                        "; Max-Age=" + std::to_string(kSessionLifetimeMs / 1000) + "; HttpOnly");
  return response;
}

std::optional<std::string> AppApiService::SignedInUser(const HttpRequest& request) const {
  // Tries each cookie of that name in turn, so a stale duplicate in front does not hide a live
  // session.
  for (const std::string& id : CookieValues(request.Header("cookie"), kSessionCookie)) {
    if (auto user = state_.SessionUser(id, hooks_.now_ms())) return user;
  }
  return std::nullopt;
}

HttpResponse AppApiService::DiscoveryConfig() {
  Json config = {{"enabled", true},
                 {"channelsEnabled", true},
                 {"groupChatsEnabled", true},
                 {"storiesEnabled", true},
                 {"subscriptionTopics", Json::array()},
                 {"configVersion", config_version_}};
  if (website_) config["websiteUrl"] = *website_;
  return Ok(config);
}

HttpResponse AppApiService::CheckVersion(const HttpRequest& request) {
  std::string platform, current;
  // Both items must be present, but only currentVersion enters the comparison. Until a version is
  // set, nothing is offered.
  if (!request.QueryItem("platform", platform)) throw BadField{"platform"};
  if (!request.QueryItem("currentVersion", current)) throw BadField{"currentVersion"};
  bool newer = latest_version_ && CompareVersions(current, *latest_version_) < 0;
  Json check = {{"updateAvailable", newer}, {"forceUpdate", false}};
  if (latest_version_) {
    check["latestVersion"] = *latest_version_;
    check["publishedAt"] = published_at_;
  }
  return Ok(check);
}

HttpResponse AppApiService::ListStories(const Json& body, const std::string& me) {
  std::optional<std::string> publisher = OptionalText(body, "publisherUserId");
  int64_t offset = Integer(body, "offset");
  int64_t limit = Integer(body, "limit");
  if (offset < 0) throw BadField{"offset"};
  if (limit < 0 || limit > kLargestPage) throw BadField{"limit"};

  // Listing is also where expired stories are dropped. That changes the kept state, so the sizes
  // are compared and revision_ moves only if something went.
  size_t before = state_.stories().size();
  state_.RemoveExpired(hooks_.now_ms());
  if (state_.stories().size() != before) ++revision_;
  // These point into the state's stories, so nothing may add or remove a story from here until the
  // items are built.
  std::vector<const DevStory*> visible;
  for (const DevStory& story : state_.stories()) {
    if (publisher && story.user_id != *publisher) continue;
    if (story.visibility == 1 && story.user_id != me) continue;
    visible.push_back(&story);
  }
  // Newest first; stories of the same millisecond keep their stored order, which keeps pages
  // consistent between calls.
  std::stable_sort(visible.begin(), visible.end(), [](const DevStory* a, const DevStory* b) {
    return a->created_at > b->created_at;
  });
  Json items = Json::array();
  for (int64_t i = offset; i < offset + limit && i < static_cast<int64_t>(visible.size()); ++i) {
    items.push_back(StoryJson(*visible[static_cast<size_t>(i)], me));
  }
  int64_t total = static_cast<int64_t>(visible.size());
  // |total| counts what |me| may see, not all stories. With three visible, offset 0 and limit 2
  // give 0 + 2 < 3, so there is more; offset 2 returns one item and 2 + 1 is not below 3.
  return Ok({{"total", total},
             {"offset", offset},
             {"limit", limit},
             {"hasMore", offset + static_cast<int64_t>(items.size()) < total},
             {"items", items}});
}

HttpResponse AppApiService::PublishStory(const Json& body, const std::string& me) {
  DevStory story;
  story.content_type = Integer(body, "contentType");
  story.visibility = Integer(body, "visibility");
  int64_t ttl = Integer(body, "ttlSeconds");
  story.text = OptionalText(body, "text");
  story.media_url = OptionalText(body, "mediaUrl");
  story.thumbnail_url = OptionalText(body, "thumbnailUrl");
  if (story.content_type < 0 || story.content_type > 2) throw BadField{"contentType"};
  if (story.visibility < 0 || story.visibility > 1) throw BadField{"visibility"};
  if (ttl < 1 || ttl > kLongestStorySeconds) throw BadField{"ttlSeconds"};
  // A page with one address its readers cannot take fails for all of them.
  if (story.media_url && !IsMediaUrl(*story.media_url)) throw BadField{"mediaUrl"};
  if (story.thumbnail_url && !IsMediaUrl(*story.thumbnail_url)) throw BadField{"thumbnailUrl"};
  // Content type 0 can do without media; types 1 and 2 cannot.
  if (story.content_type != 0 && !story.media_url) throw BadField{"mediaUrl"};

  story.user_id = me;
  story.created_at = hooks_.now_ms();
  // The ttl is in seconds and the clock in milliseconds: 86400 adds 86400000. The upper bound
  // checked above keeps the product small.
  story.expires_at = story.created_at + ttl * 1000;
  std::string id = state_.AddStory(story);
  ++revision_;
  // Built from the stored story, since the id comes from AddStory and is never set on the local
  // one.
  return Ok(StoryJson(*state_.FindStory(id), me));
}

HttpResponse AppApiService::StoryViewed(const Json& body, const std::string& me) {
  std::string id = Text(body, "storyId");
  DevStory* story = state_.FindStory(id);
  // A story can be past its end and still stored, as removal waits for a listing, so the time is
  // checked here as well. Another user's private story gets the same answer as a missing one.
  if (story == nullptr || story->expires_at <= hooks_.now_ms() ||
      (story->visibility == 1 && story->user_id != me)) {
    return Refused(kCodeNoSuchStory, "动态不存在");
  }
  // A second view by the same user inserts nothing and leaves revision_ alone.
  if (story->viewers.insert(me).second) ++revision_;
  return Ok(true);
}

HttpResponse AppApiService::DeleteStory(const Json& body, const std::string& me) {
  std::string id = Text(body, "storyId");
  DevStory* story = state_.FindStory(id);
  if (story == nullptr) return Refused(kCodeNoSuchStory, "动态不存在");
  if (story->user_id != me) return Refused(kCodeNotYourStory, "只能删除自己的动态");
  // |story| points into the state, so the owner is checked before this call and the pointer is not
  // used after it.
  state_.RemoveStory(id);
  ++revision_;
  return Ok(true);
}

HttpResponse AppApiService::OnlineStatus(const Json& body) {
  return Ok(StatusJson(Text(body, "userId")));
}

HttpResponse AppApiService::OnlineStatuses(const Json& body) {
  const Json& ids = Field(body, "userIds");
  if (!ids.is_array() || ids.size() > kLargestBatch) throw BadField{"userIds"};
  Json statuses = Json::array();
  // One entry per id, in the order asked and with duplicates kept, so the client can match by
  // position. A single id that is not text fails the whole batch.
  for (const Json& id : ids) {
    if (!id.is_string()) throw BadField{"userIds"};
    statuses.push_back(StatusJson(id.get<std::string>()));
  }
  return Ok(statuses);
}

HttpResponse AppApiService::UploadLogs(const HttpRequest& request, const std::string& me) {
  std::optional<std::vector<FormPart>> parts =
      ParseMultipartForm(request.Header("content-type"), request.body);
  if (!parts) return Envelope(400, kCodeBadRequest, "请求参数错误：不是有效的表单");
  std::vector<FormPart> files;
  std::map<std::string, std::string> fields;
  size_t bytes = 0;
  for (FormPart& part : *parts) {
    if (part.name == "files" && part.filename) {
      // Counted before the part is moved away, which leaves its data unspecified.
      bytes += part.data.size();
      files.push_back(std::move(part));
    } else if (!part.filename) {
      for (const char* known : {"platform", "appFramework", "version", "systemType", "reason"}) {
        // Form fields with other names are ignored, a repeated one keeps its last value, and each
        // is cut to 1024 bytes.
        if (part.name == known) fields[part.name] = part.data.substr(0, 1024);
      }
    }
  }
  if (files.empty()) return Refused(kCodeNoLogFiles, "没有日志文件");
  std::optional<std::vector<std::string>> ids = logs_.Save(files, fields, me, hooks_.now_ms());
  if (!ids) return Refused(kCodeLogNotSaved, "日志保存失败");
  return Ok({{"logIds", *ids},
             {"analysisSummary", "收到 " + std::to_string(files.size()) + " 个日志文件，共 " +
                                     std::to_string(bytes) + " 字节"}});
}

Json AppApiService::StoryJson(const DevStory& story, const std::string& me) const {
  Json json = {{"storyId", story.story_id},
               {"userId", story.user_id},
               {"contentType", story.content_type},
               {"visibility", story.visibility},
               {"createdAt", story.created_at},
               {"expiresAt", story.expires_at},
               {"viewed", story.viewers.count(me) != 0}};
  if (story.text) json["text"] = *story.text;
  if (story.media_url) json["mediaUrl"] = *story.media_url;
  if (story.thumbnail_url) json["thumbnailUrl"] = *story.thumbnail_url;
  return json;
}

Json AppApiService::StatusJson(const std::string& user_id) const {
  // Without an online hook everyone is reported offline.
  bool online = hooks_.online && hooks_.online(user_id);
  return {{"userId", user_id}, {"online", online}, {"onlineStatus", online ? 1 : 0}};
}

// The offered version, the website and config_version_ lie outside state_: setting them does not
// move revision_, and Restore does not bring them back.
std::string AppApiService::SetLatestVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_version_ = version;
  published_at_ = IsoTime(hooks_.now_ms());
  return Json{{"platform", "ios"}, {"version", version}, {"publishedAt", published_at_}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

std::string AppApiService::SetDiscoveryWebsite(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  website_ = url.empty() ? std::nullopt : std::optional<std::string>(url);
  // Counts up on every call, even when the address is cleared or stays the same.
  ++config_version_;
  return Json{{"configVersion", config_version_}}.dump();
}

// Returns a copy, so the caller can save it without the lock. A caller that reads revision()
// before state() may save a change twice but will not miss one that falls in between.
AppApiState AppApiService::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

uint64_t AppApiService::revision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return revision_;
}

// Only stores the account. Enrolling it and raising revision_ are left to the caller.
const DevAccount* AppApiService::NewAccount(const std::string& mobile) {
  DevAccount fresh;
  fresh.mobile = mobile;
  fresh.password = hooks_.random_hex(24);
  fresh.session_key = hooks_.random_hex(32);
  fresh.db_key = hooks_.random_hex(32);
  return state_.FindById(state_.AddAccount(fresh));
}

// Enrols an existing account again as well and drops the token. No session is made, so the user
// still has to log in.
std::string AppApiService::AddAccount(const std::string& mobile) {
  std::lock_guard<std::mutex> lock(mutex_);
  const DevAccount* account = state_.FindByMobile(mobile);
  if (account == nullptr) account = NewAccount(mobile);
  hooks_.enroll(*account);
  ++revision_;
  return account->user_id;
}

void AppApiService::Restore(const AppApiState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = state;
  // The IM server must learn the accounts again before their users connect. The returned tokens
  // are not needed here.
  for (const DevAccount& account : state_.accounts()) hooks_.enroll(account);
}

}  // namespace devserver
