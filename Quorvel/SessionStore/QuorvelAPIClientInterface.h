// What the session store asks of the App API client (QuorvelAPIClient):
// every operation completes once, on the main queue. The event streams
// answer with a cancel action that ends the wait.
#ifndef QUORVEL_SESSIONSTORE_QUORVELAPICLIENTINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELAPICLIENTINTERFACE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIClient.h"

using QuorvelCancelAction = std::function<void()>;

// The boundary between the store and the network client: the store works through this type and
// gets its instance from a factory, so another implementation can stand in without a change to the
// store. Requests return nothing and report through their completion alone, while the two event
// streams also return a way to stop them. A new operation added here must be added to every
// implementation, since all are pure virtual.
class QuorvelAPIClientInterface {
 public:
  // Virtual, so that deleting an implementation through this type runs its own destructor.
  virtual ~QuorvelAPIClientInterface() = default;

  // Returns a reference, so an implementation has to hold the environment itself and not build one
  // for the call.
  virtual const AppEnvironment& environment() const = 0;

  // Completions are taken by value throughout, which lets an implementation keep or move them past
  // the end of the call. The other arguments are references and must be copied if they are needed
  // later.
  virtual void sendCode(const std::string& mobile,
                        QuorvelCompletion<QuorvelNothing> completion) = 0;
  virtual void login(const QuorvelLoginRequest& request,
                     QuorvelCompletion<QuorvelLoginSession> completion) = 0;
  virtual void fetchDiscoveryConfig(QuorvelCompletion<QuorvelDiscoveryConfig> completion) = 0;
  virtual void checkVersion(const std::string& platform, const std::string& currentVersion,
                            const std::optional<std::string>& channelCode,
                            const std::optional<std::string>& osVersion,
                            QuorvelCompletion<QuorvelVersionCheck> completion) = 0;
  // The publisher is optional, so an implementation must handle a call without one as well as an
  // id.
  virtual void listStories(const std::optional<std::string>& publisherUserId, int64_t offset,
                           int64_t limit,
                           QuorvelCompletion<QuorvelStoryListResponse> completion) = 0;
  virtual void publishStory(const QuorvelStoryPublishRequest& request,
                            QuorvelCompletion<QuorvelStory> completion) = 0;
  virtual void markStoryViewed(const std::string& storyId,
                               QuorvelCompletion<QuorvelNothing> completion) = 0;
  virtual void deleteStory(const std::string& storyId,
                           QuorvelCompletion<QuorvelNothing> completion) = 0;
  virtual void fetchOnlineStatus(const std::string& userId,
                                 QuorvelCompletion<QuorvelUserOnlineStatus> completion) = 0;
  virtual void fetchOnlineStatuses(
      const std::vector<std::string>& userIds,
      QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) = 0;
  // An implementation should return a callable action even when there is nothing to stop: invoking
  // an empty std::function throws.
  virtual QuorvelCancelAction versionEvents(
      QuorvelCompletion<QuorvelVersionPushEvent> completion) = 0;
  virtual QuorvelCancelAction discoveryConfigEvents(
      QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) = 0;
  virtual void uploadLogs(const std::vector<QuorvelLogUploadFile>& files, int64_t platform,
                          const std::string& appFramework, const std::string& version,
                          const std::string& systemType, const std::string& reason,
                          QuorvelCompletion<QuorvelLogUploadResponse> completion) = 0;
};

// Makes the client of a login or restore from its environment.
using QuorvelAPIClientFactory =
    std::function<std::shared_ptr<QuorvelAPIClientInterface>(const AppEnvironment& environment)>;

#endif  // QUORVEL_SESSIONSTORE_QUORVELAPICLIENTINTERFACE_H_
