/*
 * Turns each App API request into an entry in the log and leaves it unanswered. Requests go
 * through Record, which stores copies of the arguments and wires succeed and failWith to the
 * caller's completion; the two event streams go through RecordStream, which also returns a cancel
 * action. The test later finds the entry by name and completes it, and the completion runs inside
 * that call. The plain fail action is not set here, so a failure has to go through failWith.
 */
#include "tests/support/session_store/recording_api_client.h"

// The returned factory shares ownership of |made|, so the list lives as long as either side needs
// it. The list also keeps every client alive, and its log readable, after the store lets go of it;
// the newest client is at the back.
QuorvelAPIClientFactory RecordingAPIClient::Factory(
    std::shared_ptr<std::vector<std::shared_ptr<RecordingAPIClient>>> made) {
  return [made](const AppEnvironment& environment) -> std::shared_ptr<QuorvelAPIClientInterface> {
    auto client = std::make_shared<RecordingAPIClient>(environment);
    made->push_back(client);
    return client;
  };
}

void RecordingAPIClient::sendCode(const std::string& mobile,
                                  QuorvelCompletion<QuorvelNothing> completion) {
  // Even without a real result, succeed must be given a QuorvelNothing value: the cast in Record
  // throws std::bad_any_cast on an empty any.
  Record<QuorvelNothing>("sendCode", {mobile}, std::move(completion));
}

void RecordingAPIClient::login(const QuorvelLoginRequest& request,
                               QuorvelCompletion<QuorvelLoginSession> completion) {
  Record<QuorvelLoginSession>("login", {request}, std::move(completion));
}

void RecordingAPIClient::fetchDiscoveryConfig(
    QuorvelCompletion<QuorvelDiscoveryConfig> completion) {
  Record<QuorvelDiscoveryConfig>("fetchDiscoveryConfig", {}, std::move(completion));
}

void RecordingAPIClient::checkVersion(const std::string& platform,
                                      const std::string& currentVersion,
                                      const std::optional<std::string>& channelCode,
                                      const std::optional<std::string>& osVersion,
                                      QuorvelCompletion<QuorvelVersionCheck> completion) {
  // The optionals are recorded as optionals, so an absent channel code is still argument 2, read
  // with arg<std::optional<std::string>>(2), and the OS version stays at index 3.
  Record<QuorvelVersionCheck>("checkVersion", {platform, currentVersion, channelCode, osVersion},
                              std::move(completion));
}

void RecordingAPIClient::listStories(const std::optional<std::string>& publisherUserId,
                                     int64_t offset, int64_t limit,
                                     QuorvelCompletion<QuorvelStoryListResponse> completion) {
  // Offset and limit must be read back as int64_t, since any_cast accepts the exact stored type
  // and throws for int.
  Record<QuorvelStoryListResponse>("listStories", {publisherUserId, offset, limit},
                                   std::move(completion));
}

void RecordingAPIClient::publishStory(const QuorvelStoryPublishRequest& request,
                                      QuorvelCompletion<QuorvelStory> completion) {
  Record<QuorvelStory>("publishStory", {request}, std::move(completion));
}

void RecordingAPIClient::markStoryViewed(const std::string& storyId,
                                         QuorvelCompletion<QuorvelNothing> completion) {
  Record<QuorvelNothing>("markStoryViewed", {storyId}, std::move(completion));
}

void RecordingAPIClient::deleteStory(const std::string& storyId,
                                     QuorvelCompletion<QuorvelNothing> completion) {
  Record<QuorvelNothing>("deleteStory", {storyId}, std::move(completion));
}

void RecordingAPIClient::fetchOnlineStatus(const std::string& userId,
                                           QuorvelCompletion<QuorvelUserOnlineStatus> completion) {
  Record<QuorvelUserOnlineStatus>("fetchOnlineStatus", {userId}, std::move(completion));
}

void RecordingAPIClient::fetchOnlineStatuses(
    const std::vector<std::string>& userIds,
    QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) {
  // The whole list is a single argument: a request for three users has one entry in args, holding
  // a vector of three.
  Record<std::vector<QuorvelUserOnlineStatus>>("fetchOnlineStatuses", {userIds},
                                               std::move(completion));
}

QuorvelCancelAction RecordingAPIClient::versionEvents(
    QuorvelCompletion<QuorvelVersionPushEvent> completion) {
  // Cancelling marks the recorded call and then fails the completion once, as long as the log
  // still holds the call; a second cancel does nothing.
  return RecordStream<QuorvelVersionPushEvent>("versionEvents", std::move(completion));
}

QuorvelCancelAction RecordingAPIClient::discoveryConfigEvents(
    QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) {
  // This stream has its own cancelled flag, so cancelling it leaves the version stream running.
  return RecordStream<QuorvelDiscoveryConfigPushEvent>("discoveryConfigEvents",
                                                       std::move(completion));
}

void RecordingAPIClient::uploadLogs(const std::vector<QuorvelLogUploadFile>& files,
                                    int64_t platform, const std::string& appFramework,
                                    const std::string& version, const std::string& systemType,
                                    const std::string& reason,
                                    QuorvelCompletion<QuorvelLogUploadResponse> completion) {
  Record<QuorvelLogUploadResponse>("uploadLogs",
                                   {files, platform, appFramework, version, systemType, reason},
                                   std::move(completion));
}
