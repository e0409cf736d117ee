/*
 * Carries the store's client interface over to a QuorvelAPIClient held by value. Each call hands
 * its arguments on unchanged and moves the completion along, so results reach the caller straight
 * from the client. The two event streams differ: the client's handle is wrapped in a plain
 * function that cancels it.
 */
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"

QuorvelAPIClientFactory QuorvelAPIClientAdapter::Factory() {
  // Captures nothing, so the factory can be copied and kept freely. Each call makes a new client
  // from the environment given, on the constructor's default session.
  return [](const AppEnvironment& environment) -> std::shared_ptr<QuorvelAPIClientInterface> {
    return std::make_shared<QuorvelAPIClientAdapter>(environment);
  };
}

void QuorvelAPIClientAdapter::sendCode(const std::string& mobile,
                                       QuorvelCompletion<QuorvelNothing> completion) {
  // The completion arrives by value and is moved on, here and in the methods below; it must not be
  // used after this call.
  client_.sendCode(mobile, std::move(completion));
}

void QuorvelAPIClientAdapter::login(const QuorvelLoginRequest& request,
                                    QuorvelCompletion<QuorvelLoginSession> completion) {
  client_.login(request, std::move(completion));
}

void QuorvelAPIClientAdapter::fetchDiscoveryConfig(
    QuorvelCompletion<QuorvelDiscoveryConfig> completion) {
  client_.fetchDiscoveryConfig(std::move(completion));
}

void QuorvelAPIClientAdapter::checkVersion(const std::string& platform,
                                           const std::string& currentVersion,
                                           const std::optional<std::string>& channelCode,
                                           const std::optional<std::string>& osVersion,
                                           QuorvelCompletion<QuorvelVersionCheck> completion) {
  // An absent channel code or system version is passed on as absent; no default is filled in here.
  client_.checkVersion(platform, currentVersion, channelCode, osVersion, std::move(completion));
}

void QuorvelAPIClientAdapter::listStories(const std::optional<std::string>& publisherUserId,
                                          int64_t offset, int64_t limit,
                                          QuorvelCompletion<QuorvelStoryListResponse> completion) {
  // Offset and limit go through without a range check, and being of one type they would compile
  // just as well if swapped.
  client_.listStories(publisherUserId, offset, limit, std::move(completion));
}

void QuorvelAPIClientAdapter::publishStory(const QuorvelStoryPublishRequest& request,
                                           QuorvelCompletion<QuorvelStory> completion) {
  client_.publishStory(request, std::move(completion));
}

void QuorvelAPIClientAdapter::markStoryViewed(const std::string& storyId,
                                              QuorvelCompletion<QuorvelNothing> completion) {
  client_.markStoryViewed(storyId, std::move(completion));
}

void QuorvelAPIClientAdapter::deleteStory(const std::string& storyId,
                                          QuorvelCompletion<QuorvelNothing> completion) {
  client_.deleteStory(storyId, std::move(completion));
}

void QuorvelAPIClientAdapter::fetchOnlineStatus(
    const std::string& userId, QuorvelCompletion<QuorvelUserOnlineStatus> completion) {
  client_.fetchOnlineStatus(userId, std::move(completion));
}

void QuorvelAPIClientAdapter::fetchOnlineStatuses(
    const std::vector<std::string>& userIds,
    QuorvelCompletion<std::vector<QuorvelUserOnlineStatus>> completion) {
  // The ids go out as one list, neither split nor stripped of duplicates; an empty list is passed
  // on too.
  client_.fetchOnlineStatuses(userIds, std::move(completion));
}

QuorvelCancelAction QuorvelAPIClientAdapter::versionEvents(
    QuorvelCompletion<QuorvelVersionPushEvent> completion) {
  QuorvelEventStreamHandle handle = client_.versionEvents(std::move(completion));
  // The handle is captured by value, so the action works after this method has returned. It holds
  // no pointer to the adapter.
  return [handle] { handle.cancel(); };
}

QuorvelCancelAction QuorvelAPIClientAdapter::discoveryConfigEvents(
    QuorvelCompletion<QuorvelDiscoveryConfigPushEvent> completion) {
  QuorvelEventStreamHandle handle = client_.discoveryConfigEvents(std::move(completion));
  // Cancels this stream's own handle alone; the action from versionEvents is independent of it.
  return [handle] { handle.cancel(); };
}

void QuorvelAPIClientAdapter::uploadLogs(const std::vector<QuorvelLogUploadFile>& files,
                                         int64_t platform, const std::string& appFramework,
                                         const std::string& version, const std::string& systemType,
                                         const std::string& reason,
                                         QuorvelCompletion<QuorvelLogUploadResponse> completion) {
  // Four neighbouring arguments are strings, so the compiler would not notice a changed order; it
  // must match the client's.
  client_.uploadLogs(files, platform, appFramework, version, systemType, reason,
                     std::move(completion));
}
