// The store's App API client on the real QuorvelAPIClient, over the
// platform's shared HTTP session unless another is given.
#ifndef QUORVEL_SESSIONSTORE_QUORVELAPICLIENTADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELAPICLIENTADAPTER_H_

#include "Quorvel/SessionStore/QuorvelAPIClientInterface.h"

// Implements the store's interface by owning one client and forwarding to it. The adapter keeps no
// state besides that client, so what holds for a call, such as its order or its errors, is decided
// there.
class QuorvelAPIClientAdapter : public QuorvelAPIClientInterface {
 public:
  // The environment is taken by value and moved into the client, which leaves the caller's own
  // copy alone. The session is passed by reference and is not owned by the adapter. Explicit, so
  // that an environment does not turn into a client unnoticed.
  explicit QuorvelAPIClientAdapter(
      AppEnvironment environment,
      platform::http::HttpSession& session = platform::http::HttpSession::Shared())
      : client_(std::move(environment), session) {}

  // The factory the app gives the store.
  static QuorvelAPIClientFactory Factory();

  // Read-only access to the wrapped client, valid as long as the adapter lives. It is not part of
  // the interface, so code holding only the interface pointer cannot reach it.
  const QuorvelAPIClient& client() const { return client_; }

  // Answered by the client rather than from a second copy here, so the two cannot disagree.
  const AppEnvironment& environment() const override { return client_.environment(); }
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
  // The returned action is the caller's way to end the stream, so it should be kept for as long as
  // the stream may need stopping.
  QuorvelCancelAction versionEvents(QuorvelCompletion<QuorvelVersionPushEvent> completion) override;
  QuorvelCancelAction discoveryConfigEvents(
      QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) override;
  void uploadLogs(const std::vector<QuorvelLogUploadFile>& files, int64_t platform,
                  const std::string& appFramework, const std::string& version,
                  const std::string& systemType, const std::string& reason,
                  QuorvelCompletion<QuorvelLogUploadResponse> completion) override;

 private:
  // Held by value: made with the adapter and destroyed with it.
  QuorvelAPIClient client_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELAPICLIENTADAPTER_H_
