/*
 * Carries out the App API operations over the given HTTP session. A JSON call goes through post,
 * postNothing or send to transfer, which gets its address from makeURL and hands raw body text or
 * an error to send on a global queue; send decodes the envelope and moves to the main queue. The
 * envelope's code is judged last, by postNothing or QuorvelRequireResult. Event streams bypass
 * transfer and share only makeURL and the session with it. The methods keep nothing between calls,
 * so they need no order among themselves.
 */
#include "Quorvel/APIClient/QuorvelAPIClient.h"

#include <strings.h>

#include "Quorvel/APIClient/QuorvelLogUpload.h"
#include "Quorvel/APIClient/QuorvelURL.h"

namespace {

using platform::http::HttpRequest;
using platform::http::HttpResult;

// Set on the requests transfer builds. openEventStream does not pass it on, so a change here
// leaves the event streams alone.
constexpr auto kIdleTimeout = std::chrono::seconds(15);

// Names match without regard to case, so a field is not sent twice under two spellings. A replaced
// field keeps its place and its first spelling: setting "content-type" after "Content-Type" leaves
// one "Content-Type" with the new value.
void SetField(QuorvelAPIClient::HeaderFields& fields, const std::string& name,
              const std::string& value) {
  for (auto& [key, old] : fields) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      old = value;
      return;
    }
  }
  fields.emplace_back(name, value);
}

}  // namespace

QuorvelAPIClient::QuorvelAPIClient(AppEnvironment environment, platform::http::HttpSession& session)
    : environment_(std::move(environment)), session_(&session) {}

QuorvelAPIResult<std::string> QuorvelAPIClient::makeURL(
    const std::string& path, const std::vector<QuorvelQueryItem>& query) const {
  using Result = QuorvelAPIResult<std::string>;
  std::optional<QuorvelURLParts> base = QuorvelURLSplit(environment_.appAPIBaseURL);
  // A query of the base goes: the call's own items (or none) take its place.
  if (!base || !base->hasAuthority || base->host.empty() || base->fragment) {
    return Result::failure(QuorvelClientError::invalidEndpoint());
  }
  // With both flags false the base is refused, which covers plain http to a remote host as well as
  // any other scheme, such as ftp.
  const bool secure = base->scheme == "https";
  const bool loopback = base->scheme == "http" && QuorvelURLIsLoopbackHost(base->host);
  if (!secure && !loopback) return Result::failure(QuorvelClientError::invalidEndpoint());

  // Base path "/v1" and path "/app-api/x" join to "/v1/app-api/x"; "/v1/" gives the same, and an
  // empty base path gives "/app-api/x". The path is not encoded here, so it must arrive in URL
  // form.
  std::string component = path.rfind("/", 0) == 0 ? path.substr(1) : path;
  std::string joined = base->path;
  if (joined.empty() || joined.back() != '/') joined += "/";
  joined += component;
  std::string url = base->scheme + "://" + base->authority + joined;
  if (!query.empty()) {
    url += "?";
    // Items keep their order, and repeated names are kept too. Name and value are encoded
    // separately, before the "=" and "&" are put between them; encoding the joined text would
    // touch the separators as well.
    for (size_t i = 0; i < query.size(); ++i) {
      if (i > 0) url += "&";
      url += QuorvelURLQueryEncode(query[i].name) + "=" + QuorvelURLQueryEncode(query[i].value);
    }
  }
  // The endpoint path itself must keep the URL valid.
  if (!QuorvelURLIsValid(url) || !QuorvelURLSplit(url)) {
    return Result::failure(QuorvelClientError::invalidEndpoint());
  }
  return Result::success(url);
}

// The encoder's exception ends here, so post and postNothing can settle a bad body with an ok()
// check before they start a request.
QuorvelAPIResult<std::string> QuorvelAPIClient::encode(const QuorvelAPIJSON& json) {
  try {
    return QuorvelAPIResult<std::string>::success(json.dump());
  } catch (const std::exception& e) {
    return QuorvelAPIResult<std::string>::failure(QuorvelClientError::transport(e.what()));
  }
}

// Both outcomes reach |done| through a global queue. The callbacks capture |done| and not the
// client, so the client may be destroyed while a request runs; the session may not.
void QuorvelAPIClient::transfer(const std::string& path, const std::string& method,
                                const std::vector<QuorvelQueryItem>& query,
                                const HeaderFields& headers, std::optional<std::string> body,
                                std::function<void(QuorvelAPIResult<std::string>)> done) const {
  using Result = QuorvelAPIResult<std::string>;
  Result url = makeURL(path, query);
  if (!url.ok()) {
    // Queued rather than called directly, so that |done| does not run on the caller's stack and
    // sees the same kind of thread as with a real answer.
    platform::dispatch::GlobalQueue().Async([done, url] { done(Result::failure(*url.error)); });
    return;
  }
  HttpRequest request;
  request.url = *url.value;
  request.method = method;
  request.idleTimeout = kIdleTimeout;
  HeaderFields fields;
  // The defaults go in first and the caller's fields after them, because the last SetField wins.
  // uploadLogs depends on this: its multipart type replaces the JSON type set for any request with
  // a body. A request without a body gets no default Content-Type.
  SetField(fields, "Accept", "application/json");
  if (body) SetField(fields, "Content-Type", "application/json");
  for (const auto& [name, value] : headers) SetField(fields, name, value);
  request.headers = std::move(fields);
  request.body = std::move(body);
  session_->DataTask(
      std::move(request), platform::dispatch::GlobalQueue(), [done](HttpResult answer) {
        if (!answer.ok()) {
          return done(
              Result::failure(QuorvelClientError::transport(answer.error->localizedDescription())));
        }
        // The status is read only once a transport error is ruled out. Zero or less means there
        // was no usable HTTP status, which is kept apart from a real status outside the 2xx range.
        const int status = answer.response.statusCode;
        if (status <= 0) return done(Result::failure(QuorvelClientError::invalidResponse()));
        // A 304 or 500 is reported by number alone and its body is dropped, so an envelope inside
        // it is not read. A 204 passes, yet send still parses its body as JSON.
        if (status < 200 || status > 299) {
          return done(Result::failure(QuorvelClientError::serverStatus(status)));
        }
        done(Result::success(std::move(answer.body)));
      });
}

// Used for malformed JSON and for an envelope of the wrong shape alike, so callers see both as the
// same kind of error with the same prefix.
QuorvelClientError QuorvelDecodingFailure(const std::string& what) {
  return QuorvelClientError::transport("JSON 解码失败：" + what);
}

// send calls this in a worker callback outside its own try block; an exception let through here
// would escape into the queue.
QuorvelAPIResult<QuorvelAPIJSON> QuorvelParseAnswer(const std::string& body) {
  try {
    return QuorvelAPIResult<QuorvelAPIJSON>::success(QuorvelAPIJSON::parse(body));
  } catch (const std::exception& e) {
    return QuorvelAPIResult<QuorvelAPIJSON>::failure(QuorvelDecodingFailure(e.what()));
  }
}

// Unlike post, this does not go through QuorvelRequireResult: code 0 without a result is a success
// here but missingPayload there. The bool only gives the envelope a type to decode with; its value
// is not read.
void QuorvelAPIClient::postNothing(const std::string& path, const QuorvelAPIJSON& body,
                                   QuorvelCompletion<QuorvelNothing> completion) const {
  QuorvelAPIResult<std::string> text = encode(body);
  // The failure is queued even if the caller is already on the main queue, so the completion does
  // not run inside this call.
  if (!text.ok()) {
    // Nothing is sent.
    platform::dispatch::MainQueue().Async([completion, error = *text.error] {
      completion(QuorvelAPIResult<QuorvelNothing>::failure(error));
    });
    return;
  }
  send<bool>(path, "POST", {}, {}, std::move(text.value),
             [completion](QuorvelAPIResult<QuorvelResultEnvelope<bool>> answer) {
               using Result = QuorvelAPIResult<QuorvelNothing>;
               // On failure answer.value is empty, so this return has to come before the code is
               // read. An envelope with code 7 then becomes business(7, message).
               if (!answer.ok()) return completion(Result::failure(*answer.error));
               if (answer.value->code != 0) {
                 return completion(Result::failure(
                     QuorvelClientError::business(answer.value->code, answer.value->message)));
               }
               completion(Result::success(QuorvelNothing{}));
             });
}

void QuorvelAPIClient::sendCode(const std::string& mobile,
                                QuorvelCompletion<QuorvelNothing> completion) const {
  postNothing("/app-api/quorvel/auth/send-code", QuorvelSendCodeRequest{mobile}.toJSON(),
              std::move(completion));
}

void QuorvelAPIClient::login(const QuorvelLoginRequest& request,
                             QuorvelCompletion<QuorvelLoginSession> completion) const {
  // The session is a required result: an answer with code 0 but no session ends as missingPayload,
  // not as a successful login.
  post<QuorvelLoginSession>("/app-api/quorvel/auth/login", request.toJSON(), std::move(completion));
}

void QuorvelAPIClient::fetchDiscoveryConfig(
    QuorvelCompletion<QuorvelDiscoveryConfig> completion) const {
  // post would encode a body, so a GET calls send directly and has to apply QuorvelRequireResult
  // itself.
  send<QuorvelDiscoveryConfig>(
      "/app-api/quorvel/discovery/config", "GET", {}, {}, std::nullopt,
      [completion](QuorvelAPIResult<QuorvelResultEnvelope<QuorvelDiscoveryConfig>> answer) {
        QuorvelRequireResult<QuorvelDiscoveryConfig>(std::move(answer), completion);
      });
}

void QuorvelAPIClient::checkVersion(const std::string& platform, const std::string& currentVersion,
                                    const std::optional<std::string>& channelCode,
                                    const std::optional<std::string>& osVersion,
                                    QuorvelCompletion<QuorvelVersionCheck> completion) const {
  std::vector<QuorvelQueryItem> query = {{"platform", platform},
                                         {"currentVersion", currentVersion}};
  // None and empty text are treated alike: the item is left out instead of being sent as
  // "channelCode=". With an empty channel and OS version "17" the query holds platform,
  // currentVersion and osVersion. The first two are sent even when empty.
  if (channelCode && !channelCode->empty()) query.push_back({"channelCode", *channelCode});
  if (osVersion && !osVersion->empty()) query.push_back({"osVersion", *osVersion});
  send<QuorvelVersionCheck>(
      "/app-api/quorvel/versions/check", "GET", query, {}, std::nullopt,
      [completion](QuorvelAPIResult<QuorvelResultEnvelope<QuorvelVersionCheck>> answer) {
        QuorvelRequireResult<QuorvelVersionCheck>(std::move(answer), completion);
      });
}

void QuorvelAPIClient::listStories(const std::optional<std::string>& publisherUserId,
                                   int64_t offset, int64_t limit,
                                   QuorvelCompletion<QuorvelStoryListResponse> completion) const {
  // Offset and limit go into the request as given, with no range check on this side.
  post<QuorvelStoryListResponse>("/app-api/quorvel/stories/list",
                                 QuorvelStoryListRequest{publisherUserId, offset, limit}.toJSON(),
                                 std::move(completion));
}

void QuorvelAPIClient::publishStory(const QuorvelStoryPublishRequest& request,
                                    QuorvelCompletion<QuorvelStory> completion) const {
  post<QuorvelStory>("/app-api/quorvel/stories/publish", request.toJSON(), std::move(completion));
}

void QuorvelAPIClient::markStoryViewed(const std::string& storyId,
                                       QuorvelCompletion<QuorvelNothing> completion) const {
  // The double braces build an object with one member, such as {"storyId": "42"}.
  postNothing("/app-api/quorvel/stories/viewed", {{"storyId", storyId}}, std::move(completion));
}

void QuorvelAPIClient::deleteStory(const std::string& storyId,
                                   QuorvelCompletion<QuorvelNothing> completion) const {
  postNothing("/app-api/quorvel/stories/delete", {{"storyId", storyId}}, std::move(completion));
}

void QuorvelAPIClient::fetchOnlineStatus(
    const std::string& userId, QuorvelCompletion<QuorvelUserOnlineStatus> completion) const {
  post<QuorvelUserOnlineStatus>("/app-api/quorvel/users/online-status", {{"userId", userId}},
                                std::move(completion));
}

void QuorvelAPIClient::fetchOnlineStatuses(
    const std::vector<std::string>& userIds,
    QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) const {
  // An empty id list is still sent, unlike the empty file list in uploadLogs. Nothing here
  // compares the statuses with the ids by count or order.
  post<std::vector<QuorvelUserOnlineStatus>>("/app-api/quorvel/users/online-status/batch",
                                             QuorvelUserIdsRequest{userIds}.toJSON(),
                                             std::move(completion));
}

QuorvelEventStreamHandle QuorvelAPIClient::openEventStream(
    const std::string& path, std::function<void(QuorvelEventStreamResult)> done) const {
  QuorvelAPIResult<std::string> url = makeURL(path, {});
  // A refused address still yields a handle, a default one with no stream opened for it. The
  // caller learns of the failure through |done|, not from the return value.
  if (!url.ok()) {
    QuorvelEventStreamResult failure;
    failure.error = *url.error;
    platform::dispatch::GlobalQueue().Async([done, failure] { done(failure); });
    return {};
  }
  return QuorvelOpenEventStream(*session_, *url.value, std::move(done));
}

QuorvelEventStreamHandle QuorvelAPIClient::eventStream(
    const std::string& path, std::function<void(QuorvelEventStreamResult)> completion) const {
  // The result is passed on undecoded, whether it holds an error, a read failure or data; only the
  // thread changes.
  return openEventStream(path, [completion](QuorvelEventStreamResult result) {
    platform::dispatch::MainQueue().Async(
        [completion, result = std::move(result)] { completion(result); });
  });
}

// Defined here and not in the header, so it can be instantiated only in this file, as
// versionEvents and discoveryConfigEvents do. Decoding is done on the worker thread, before the
// hop to the main queue.
template <typename T>
QuorvelEventStreamHandle QuorvelAPIClient::decodedEvents(const std::string& path,
                                                         const std::string& prefix,
                                                         QuorvelCompletion<T> completion) const {
  return openEventStream(path, [prefix, completion](QuorvelEventStreamResult event) {
    QuorvelAPIResult<T> result;
    // An error such as invalidEndpoint passes through unchanged, while a read failure gets the
    // prefix. The data is dereferenced only when neither is set, so the stream must supply it in
    // that case.
    if (event.error) {
      result = QuorvelAPIResult<T>::failure(*event.error);
    } else if (event.readFailure) {
      result = QuorvelAPIResult<T>::failure(
          QuorvelClientError::transport(prefix + event.readFailure->localizedDescription()));
    } else {
      QuorvelClientError error;
      // An empty optional means the decoding failed and the reason is in |error|.
      if (std::optional<T> decoded = QuorvelDecodeEvent<T>(*event.data, prefix, &error)) {
        result = QuorvelAPIResult<T>::success(std::move(*decoded));
      } else {
        result = QuorvelAPIResult<T>::failure(std::move(error));
      }
    }
    platform::dispatch::MainQueue().Async(
        [completion, result = std::move(result)] { completion(result); });
  });
}

QuorvelEventStreamHandle QuorvelAPIClient::versionEvents(
    QuorvelCompletion<QuorvelVersionPushEvent> completion) const {
  // The prefix tells this stream's failures from those of the discovery stream, as both arrive as
  // transport errors.
  return decodedEvents<QuorvelVersionPushEvent>("/app-api/quorvel/versions/events",
                                                "版本事件解码失败：", std::move(completion));
}

QuorvelEventStreamHandle QuorvelAPIClient::discoveryConfigEvents(
    QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) const {
  return decodedEvents<QuorvelDiscoveryConfigPushEvent>(
      "/app-api/quorvel/discovery/events", "发现页配置事件解码失败：", std::move(completion));
}

void QuorvelAPIClient::uploadLogs(const std::vector<QuorvelLogUploadFile>& files, int64_t platform,
                                  const std::string& appFramework, const std::string& version,
                                  const std::string& systemType, const std::string& reason,
                                  QuorvelCompletion<QuorvelLogUploadResponse> completion) const {
  using Result = QuorvelAPIResult<QuorvelLogUploadResponse>;
  // Reported as a transport error although no request is made, and queued so that the completion
  // does not run inside this call.
  if (files.empty()) {
    platform::dispatch::MainQueue().Async([completion] {
      completion(Result::failure(QuorvelClientError::transport("没有可上传的日志文件")));
    });
    return;
  }
  // One boundary has to serve both the body and the Content-Type field: the receiver splits the
  // form by the value named in the header. The whole form is held in memory as a single string.
  const std::string boundary = QuorvelLogUpload::makeBoundary();
  std::string body = QuorvelLogUpload::body(
      boundary, files,
      QuorvelLogUpload::fields(platform, appFramework, version, systemType, reason));
  send<QuorvelLogUploadResponse>(
      "/app-api/quorvel/logs/upload", "POST", {},
      {{"Content-Type", QuorvelLogUpload::contentType(boundary)}}, std::move(body),
      [completion](QuorvelAPIResult<QuorvelResultEnvelope<QuorvelLogUploadResponse>> answer) {
        QuorvelRequireResult<QuorvelLogUploadResponse>(std::move(answer), completion);
      });
}
