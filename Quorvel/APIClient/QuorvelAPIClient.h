// The client of the product's App API: JSON over HTTPS under
// "/app-api/quorvel/", every answer wrapped in a result envelope.
//
// Every operation is asynchronous: the transfer and the decoding run off the
// main thread, and the completion is always called on the main queue
// (platform::dispatch::MainQueue()), exactly once, with a value or a
// QuorvelClientError. The client holds no state beyond its environment and
// session; copies share the session and may be used at the same time.
#ifndef QUORVEL_APICLIENT_QUORVELAPICLIENT_H_
#define QUORVEL_APICLIENT_QUORVELAPICLIENT_H_

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Quorvel/APIClient/AppEnvironment.h"
#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/APIClient/QuorvelEventStream.h"
#include "platform/dispatch/global_queues.h"
#include "platform/http/http_session.h"

// A value or the error that took its place.
template <typename T>
struct QuorvelAPIResult {
  std::optional<T> value;
  std::optional<QuorvelClientError> error;

  static QuorvelAPIResult success(T v) { return {std::move(v), std::nullopt}; }
  static QuorvelAPIResult failure(QuorvelClientError e) { return {std::nullopt, std::move(e)}; }
  bool ok() const { return !error.has_value(); }
};

// The operations that bring no data succeed with this.
using QuorvelNothing = std::monostate;

template <typename T>
using QuorvelCompletion = std::function<void(QuorvelAPIResult<T>)>;

struct QuorvelQueryItem {
  std::string name;
  std::string value;
};

class QuorvelAPIClient {
 public:
  using HeaderFields = std::vector<std::pair<std::string, std::string>>;

  // The session must outlive every call; the app passes the shared one.
  explicit QuorvelAPIClient(AppEnvironment environment, platform::http::HttpSession& session =
                                                            platform::http::HttpSession::Shared());

  const AppEnvironment& environment() const { return environment_; }

  // The base URL with |path| appended as a path component (one leading "/"
  // of |path| dropped, never a double "/") and the query items encoded in
  // place of any query the base has (none when there are no items), or
  // invalidEndpoint. The base must be https, or http to a loopback host: the
  // requests carry mobile numbers, SMS codes and IM tokens.
  QuorvelAPIResult<std::string> makeURL(const std::string& path,
                                        const std::vector<QuorvelQueryItem>& query) const;

  // The request routine of every JSON endpoint: sends, checks the status and
  // decodes the envelope with result type T; it does not look at the code.
  // |headers| are set last and replace a field of the same name.
  template <typename T>
  void send(const std::string& path, const std::string& method,
            const std::vector<QuorvelQueryItem>& query, const HeaderFields& headers,
            std::optional<std::string> body,
            QuorvelCompletion<QuorvelResultEnvelope<T>> completion) const;

  void sendCode(const std::string& mobile, QuorvelCompletion<QuorvelNothing> completion) const;
  void login(const QuorvelLoginRequest& request,
             QuorvelCompletion<QuorvelLoginSession> completion) const;
  void fetchDiscoveryConfig(QuorvelCompletion<QuorvelDiscoveryConfig> completion) const;
  void checkVersion(const std::string& platform, const std::string& currentVersion,
                    const std::optional<std::string>& channelCode,
                    const std::optional<std::string>& osVersion,
                    QuorvelCompletion<QuorvelVersionCheck> completion) const;
  void listStories(const std::optional<std::string>& publisherUserId, int64_t offset, int64_t limit,
                   QuorvelCompletion<QuorvelStoryListResponse> completion) const;
  void publishStory(const QuorvelStoryPublishRequest& request,
                    QuorvelCompletion<QuorvelStory> completion) const;
  void markStoryViewed(const std::string& storyId,
                       QuorvelCompletion<QuorvelNothing> completion) const;
  void deleteStory(const std::string& storyId, QuorvelCompletion<QuorvelNothing> completion) const;
  void fetchOnlineStatus(const std::string& userId,
                         QuorvelCompletion<QuorvelUserOnlineStatus> completion) const;
  void fetchOnlineStatuses(
      const std::vector<std::string>& userIds,
      QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) const;

  // Waits for the next event of the stream at |path| and gives its data (see
  // QuorvelEventStream.h); |completion| runs on the main queue. The handle
  // ends the wait.
  QuorvelEventStreamHandle eventStream(
      const std::string& path, std::function<void(QuorvelEventStreamResult)> completion) const;
  // The next new-version or discovery-configuration event. A failure of the
  // line reader or of the decoding becomes transport with the stream's prefix.
  QuorvelEventStreamHandle versionEvents(
      QuorvelCompletion<QuorvelVersionPushEvent> completion) const;
  QuorvelEventStreamHandle discoveryConfigEvents(
      QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) const;

  // Sends |files| (in this order) and the five text fields as one multipart
  // form (QuorvelLogUpload.h); an empty list fails without a request.
  void uploadLogs(const std::vector<QuorvelLogUploadFile>& files, int64_t platform,
                  const std::string& appFramework, const std::string& version,
                  const std::string& systemType, const std::string& reason,
                  QuorvelCompletion<QuorvelLogUploadResponse> completion) const;

  // The body text of a JSON value as the client sends it; a text in it that
  // is not valid UTF-8 fails with transport and the encoder's description.
  static QuorvelAPIResult<std::string> encode(const QuorvelAPIJSON& json);

 private:
  // Sends and checks the status; |done| gets the body or the error, on a
  // worker thread.
  void transfer(const std::string& path, const std::string& method,
                const std::vector<QuorvelQueryItem>& query, const HeaderFields& headers,
                std::optional<std::string> body,
                std::function<void(QuorvelAPIResult<std::string>)> done) const;
  template <typename T>
  void post(const std::string& path, const QuorvelAPIJSON& body,
            QuorvelCompletion<T> completion) const;
  // Opens the stream at |path|; |done| gets the first event or the failure
  // on a worker thread.
  QuorvelEventStreamHandle openEventStream(
      const std::string& path, std::function<void(QuorvelEventStreamResult)> done) const;
  template <typename T>
  QuorvelEventStreamHandle decodedEvents(const std::string& path, const std::string& prefix,
                                         QuorvelCompletion<T> completion) const;
  void postNothing(const std::string& path, const QuorvelAPIJSON& body,
                   QuorvelCompletion<QuorvelNothing> completion) const;

  AppEnvironment environment_;
  platform::http::HttpSession* session_;
};

// Decodes an answer body as an envelope of T; decoding failures become
// transport errors "JSON 解码失败：...".
QuorvelAPIResult<QuorvelAPIJSON> QuorvelParseAnswer(const std::string& body);
QuorvelClientError QuorvelDecodingFailure(const std::string& what);

template <typename T>
void QuorvelAPIClient::send(const std::string& path, const std::string& method,
                            const std::vector<QuorvelQueryItem>& query, const HeaderFields& headers,
                            std::optional<std::string> body,
                            QuorvelCompletion<QuorvelResultEnvelope<T>> completion) const {
  using Envelope = QuorvelResultEnvelope<T>;
  transfer(path, method, query, headers, std::move(body),
           [completion](QuorvelAPIResult<std::string> raw) {
             QuorvelAPIResult<Envelope> result;
             if (!raw.ok()) {
               result = QuorvelAPIResult<Envelope>::failure(*raw.error);
             } else if (QuorvelAPIResult<QuorvelAPIJSON> json = QuorvelParseAnswer(*raw.value);
                        !json.ok()) {
               result = QuorvelAPIResult<Envelope>::failure(*json.error);
             } else {
               try {
                 result = QuorvelAPIResult<Envelope>::success(Envelope::fromJSON(*json.value));
               } catch (const std::exception& e) {
                 result = QuorvelAPIResult<Envelope>::failure(QuorvelDecodingFailure(e.what()));
               }
             }
             platform::dispatch::MainQueue().Async(
                 [completion, result = std::move(result)] { completion(result); });
           });
}

// The envelope rule for an answer whose result is required: a code other
// than 0 is a business error, a missing result is missingPayload.
template <typename T>
void QuorvelRequireResult(QuorvelAPIResult<QuorvelResultEnvelope<T>> answer,
                          const QuorvelCompletion<T>& completion) {
  if (!answer.ok()) return completion(QuorvelAPIResult<T>::failure(*answer.error));
  QuorvelResultEnvelope<T>& envelope = *answer.value;
  if (envelope.code != 0) {
    return completion(QuorvelAPIResult<T>::failure(
        QuorvelClientError::business(envelope.code, envelope.message)));
  }
  if (!envelope.result) {
    return completion(QuorvelAPIResult<T>::failure(QuorvelClientError::missingPayload()));
  }
  completion(QuorvelAPIResult<T>::success(std::move(*envelope.result)));
}

template <typename T>
void QuorvelAPIClient::post(const std::string& path, const QuorvelAPIJSON& body,
                            QuorvelCompletion<T> completion) const {
  QuorvelAPIResult<std::string> text = encode(body);
  if (!text.ok()) {
    // Nothing is sent.
    platform::dispatch::MainQueue().Async(
        [completion, error = *text.error] { completion(QuorvelAPIResult<T>::failure(error)); });
    return;
  }
  send<T>(path, "POST", {}, {}, std::move(text.value),
          [completion](QuorvelAPIResult<QuorvelResultEnvelope<T>> answer) {
            QuorvelRequireResult<T>(std::move(answer), completion);
          });
}

#endif  // QUORVEL_APICLIENT_QUORVELAPICLIENT_H_
