// An App API client that records every request and answers only when the
// test completes the recorded call: succeed with the result's type, or
// failWith a QuorvelClientError. Completions run where the test completes
// them (tests do that on the main queue). The factory hands out clients
// and remembers the environments asked for.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_API_CLIENT_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_API_CLIENT_H_

#include <memory>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/SessionStore/QuorvelAPIClientInterface.h"
#include "tests/support/session_store/recorded_call.h"

class RecordingAPIClient : public QuorvelAPIClientInterface {
 public:
  explicit RecordingAPIClient(AppEnvironment environment) : environment_(std::move(environment)) {}

  // Clients made for the store, each kept here; |made| lists them in order.
  static QuorvelAPIClientFactory Factory(
      std::shared_ptr<std::vector<std::shared_ptr<RecordingAPIClient>>> made);

  CallLog log;

  const AppEnvironment& environment() const override { return environment_; }
  void sendCode(const std::string& mobile, QuorvelCompletion<QuorvelNothing> completion) override;
  void login(const QuorvelLoginRequest& request,
             QuorvelCompletion<QuorvelLoginSession> completion) override;
  void fetchDiscoveryConfig(QuorvelCompletion<QuorvelDiscoveryConfig> completion) override;
  void checkVersion(const std::string& platform, const std::string& currentVersion,
                    const std::optional<std::string>& channelCode,
                    const std::optional<std::string>& osVersion,
                    QuorvelCompletion<QuorvelVersionCheck> completion) override;
  void listStories(const std::optional<std::string>& publisherUserId, int64_t offset, int64_t limit,
                   QuorvelCompletion<QuorvelStoryListResponse> completion) override;
  void publishStory(const QuorvelStoryPublishRequest& request,
                    QuorvelCompletion<QuorvelStory> completion) override;
  void markStoryViewed(const std::string& storyId,
                       QuorvelCompletion<QuorvelNothing> completion) override;
  void deleteStory(const std::string& storyId,
                   QuorvelCompletion<QuorvelNothing> completion) override;
  void fetchOnlineStatus(const std::string& userId,
                         QuorvelCompletion<QuorvelUserOnlineStatus> completion) override;
  void fetchOnlineStatuses(
      const std::vector<std::string>& userIds,
      QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) override;
  // The cancel action marks the recorded call cancelled.
  QuorvelCancelAction versionEvents(QuorvelCompletion<QuorvelVersionPushEvent> completion) override;
  QuorvelCancelAction discoveryConfigEvents(
      QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) override;
  void uploadLogs(const std::vector<QuorvelLogUploadFile>& files, int64_t platform,
                  const std::string& appFramework, const std::string& version,
                  const std::string& systemType, const std::string& reason,
                  QuorvelCompletion<QuorvelLogUploadResponse> completion) override;

 private:
  template <typename T>
  RecordedCall& Record(std::string name, std::vector<std::any> args,
                       QuorvelCompletion<T> completion) {
    RecordedCall& call = log.add(std::move(name), std::move(args));
    call.succeed = [completion](std::any value) {
      completion(QuorvelAPIResult<T>::success(std::any_cast<T>(std::move(value))));
    };
    call.failWith = [completion](std::any error) {
      completion(QuorvelAPIResult<T>::failure(std::any_cast<QuorvelClientError>(std::move(error))));
    };
    return call;
  }
  // An event stream: its cancel action marks the call and fails it as a
  // broken connection does, unless it was completed or dropped already.
  template <typename T>
  QuorvelCancelAction RecordStream(std::string name, QuorvelCompletion<T> completion) {
    auto held = std::make_shared<QuorvelCompletion<T>>(std::move(completion));
    RecordedCall& call =
        Record<T>(std::move(name), {}, [held](QuorvelAPIResult<T> result) { (*held)(result); });
    std::weak_ptr<QuorvelCompletion<T>> weak = held;
    return [flag = call.cancelled, weak] {
      if (*flag) return;
      *flag = true;
      if (std::shared_ptr<QuorvelCompletion<T>> completion = weak.lock()) {
        (*completion)(
            QuorvelAPIResult<T>::failure(QuorvelClientError::transport("SSE 事件连接已断开")));
      }
    };
  }

  AppEnvironment environment_;
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_API_CLIENT_H_
