// Stories: the list the stories screens show, its 15-second poll, and the
// composer's and viewer's operations.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"

namespace {

using platform::dispatch::SleepOutcome;
constexpr auto kStoriesPollInterval = std::chrono::seconds(15);
// Passed as the last argument of listStories. A refresh makes one such request and replaces the
// list with its items, without asking for further pages.
constexpr int64_t kStoriesPageSize = 50;

// Drops every entry with the id, not just the first: removing "a" from a, b, a leaves b. An id
// that is not in the list leaves it unchanged.
void RemoveStory(std::vector<QuorvelStory>& stories, const std::string& storyId) {
  stories.erase(std::remove_if(stories.begin(), stories.end(),
                               [&storyId](const QuorvelStory& s) { return s.storyId == storyId; }),
                stories.end());
}

}  // namespace

// Replaces the list with the server's first page, newest first. At most one request runs at a
// time; calls made meanwhile are folded into one follow-up that finishStoriesRefresh starts.
// Without a client or login it empties the list and sends nothing.
platform::dispatch::Async<void> QuorvelSessionStore::refreshStories() {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get()) {
    stories.set({});
    storyErrorMessage.set(std::nullopt);
    co_return;
  }
  // The queue is a flag, not a count, so three calls during one request still cause a single extra
  // refresh. The caller that only sets the flag returns at once, before any new data has arrived.
  if (isLoadingStories.get()) {
    storiesRefreshQueued.set(true);
    co_return;
  }
  // Held in the coroutine frame so that the store outlives the wait; the code after it still uses
  // members.
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  isLoadingStories.set(true);
  storyErrorMessage.set(std::nullopt);
  postStateDidChange();
  using Result = QuorvelAPIResult<QuorvelStoryListResponse>;
  std::function<void(std::function<void(Result)>)> start = [client](auto resume) {
    client->listStories(std::nullopt, 0, kStoriesPageSize, std::move(resume));
  };
  // Taken before the wait and compared after it. A reply to a session that has since ended must
  // not write into the state of the next one.
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  // The reset that ended the asking session has cleared the list and flags.
  if (!sessionGeneration_.isCurrent(session)) co_return;
  if (result.ok()) {
    std::vector<QuorvelStory> items = result.value->items;
    // The sort is stable so that stories with equal createdAt keep the server's order: times 5, 9,
    // 5 become 9, then the two fives as they came.
    std::stable_sort(items.begin(), items.end(), [](const QuorvelStory& a, const QuorvelStory& b) {
      return a.createdAt > b.createdAt;
    });
    stories.set(std::move(items));
  } else {
    // The list is left alone on failure, so the last stories loaded stay on screen beside the
    // error.
    storyErrorMessage.set(result.error->description());
    log("Stories refresh failed: " + result.error->description());
  }
  finishStoriesRefresh();
}

// Ends a refresh, whether it succeeded or failed, and starts the queued one if there is any. The
// loading flag has to be cleared first, or the follow-up would see a running request and only
// queue itself again.
void QuorvelSessionStore::finishStoriesRefresh() {
  isLoadingStories.set(false);
  postStateDidChange();
  if (!storiesRefreshQueued.get()) return;
  // Cleared before the follow-up starts; left set, it would make each finished refresh start
  // another.
  storiesRefreshQueued.set(false);
  // The follow-up is a task of its own and holds the store weakly until it runs, so a queued
  // refresh does not keep the store alive.
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) co_await store->refreshStories();
  });
}

// Call this after the login or the client changes. The old poll is cancelled before its handle is
// replaced, so two polls do not go on side by side. With no login or no client the handle is just
// cleared.
void QuorvelSessionStore::restartStoriesRefreshTask() {
  if (const std::optional<Task>& running = storiesRefreshTask.get()) running->cancel();
  if (loginSession.get() && apiClient.get()) {
    storiesRefreshTask.set(runStoriesPoll(weak_from_this()));
  } else if (storiesRefreshTask.get()) {
    storiesRefreshTask.set(std::nullopt);
  }
}

// Works from a weak pointer instead of the store itself, so a poll that is asleep does not keep
// the store alive. It sleeps before it refreshes, which puts the first request 15 seconds after
// the start.
QuorvelSessionStore::Task QuorvelSessionStore::runStoriesPoll(
    std::weak_ptr<QuorvelSessionStore> weak) {
  Task self = co_await platform::dispatch::CurrentTask();
  while (!weak.expired() && !self.isCancelled()) {
    if (co_await platform::dispatch::Sleep(kStoriesPollInterval) == SleepOutcome::kCancelled) {
      co_return;
    }
    // This strong reference lasts for one pass of the loop and is released before the next sleep.
    // A missing login ends the poll for good; restartStoriesRefreshTask has to start a new one.
    std::shared_ptr<QuorvelSessionStore> store = weak.lock();
    if (!store || !store->loginSession.get()) co_return;
    // The next sleep starts only when this returns, so a reply that takes 2 seconds puts 17
    // seconds between two requests.
    co_await store->refreshStories();
  }
}

// Sends the story and, once the server accepts it, puts the returned one at the head of the list
// without a reload. Returns nullopt when there is no login, when the request fails and when the
// session ended during the wait; the last case leaves no error message.
platform::dispatch::Async<std::optional<QuorvelStory>> QuorvelSessionStore::publishStory(
    QuorvelStoryPublishRequest request) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get()) {
    storyErrorMessage.set("请先登录后发布动态");
    postStateDidChange();
    co_return std::nullopt;
  }
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  storyErrorMessage.set(std::nullopt);
  postStateDidChange();
  using Result = QuorvelAPIResult<QuorvelStory>;
  std::function<void(std::function<void(Result)>)> start = [client, request](auto resume) {
    client->publishStory(request, std::move(resume));
  };
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (!sessionGeneration_.isCurrent(session)) co_return std::nullopt;
  if (!result.ok()) {
    storyErrorMessage.set(result.error->description());
    log("Stories publish failed: " + result.error->description());
    postStateDidChange();
    co_return std::nullopt;
  }
  const QuorvelStory& published = *result.value;
  stories.mutate([&published](std::vector<QuorvelStory>& list) {
    // A refresh may already have brought the new story in, so the id is removed first to keep it
    // from showing twice.
    RemoveStory(list, published.storyId);
    list.insert(list.begin(), published);
  });
  postStateDidChange();
  co_return published;
}

// Turns the IM service's callbacks into one awaited result holding the remote address. No IM
// service, empty data and an empty address all give -1; an IM error gives its own code.
platform::dispatch::Async<QuorvelIMResult<std::string>> QuorvelSessionStore::uploadStoryMedia(
    std::string data, std::string fileName, QuorvelStoryContentType contentType,
    std::function<void(double)> progress) {
  using Result = QuorvelIMResult<std::string>;
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr || data.empty()) co_return Result::failure(-1);
  // The callbacks below capture a bare this. The suspended frame holds this reference, which keeps
  // the pointer valid until one of them resumes the wait.
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  const int32_t mediaType = contentType == QuorvelStoryContentType::video ? 3 : 1;
  std::function<void(std::function<void(Result)>)> start =
      [this, im, data = std::move(data), fileName = std::move(fileName), mediaType,
       progress = std::move(progress)](std::function<void(Result)> resume) {
        im->uploadMedia(
            fileName, data, mediaType,
            [resume](std::optional<std::string> remoteURL) {
              if (!remoteURL || remoteURL->empty()) return resume(Result::failure(-1));
              resume(Result::success(*remoteURL));
            },
            [progress](int64_t uploaded, int64_t total) {
              // A total below 1 gives no usable fraction and is skipped. Otherwise the value is
              // held within 0 and 1: 150 of 100 reports 1.0.
              if (!progress || total < 1) return;
              progress(
                  std::clamp(static_cast<double>(uploaded) / static_cast<double>(total), 0.0, 1.0));
            },
            [this, resume](int32_t code) {
              // Reported before resuming, because resuming lets the coroutine finish and release
              // its hold on the store.
              nativeIM_->reportNetworkFailure(
                  "upload_story_media", "Core story media upload error=" + std::to_string(code));
              resume(Result::failure(code));
            });
      };
  co_return co_await platform::dispatch::WaitFor<Result>(std::move(start));
}

// Tells the server first and sets the local flag only after it agrees. Only the first entry with
// the id is marked, and a story that has left the list meanwhile is passed over.
platform::dispatch::Async<void> QuorvelSessionStore::markStoryViewed(QuorvelStory story) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get()) co_return;
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  using Result = QuorvelAPIResult<QuorvelNothing>;
  std::function<void(std::function<void(Result)>)> start =
      [client, id = story.storyId](auto resume) { client->markStoryViewed(id, std::move(resume)); };
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (!sessionGeneration_.isCurrent(session)) co_return;
  if (result.ok()) {
    const std::vector<QuorvelStory>& list = stories.get();
    auto found = std::find_if(list.begin(), list.end(), [&story](const QuorvelStory& s) {
      return s.storyId == story.storyId;
    });
    if (found != list.end()) {
      // The search runs on a const list, so the position is carried into mutate as an index,
      // through which the entry can be written.
      const size_t index = static_cast<size_t>(found - list.begin());
      stories.mutate([index](std::vector<QuorvelStory>& l) { l[index].viewed = true; });
    }
  } else {
    storyErrorMessage.set(result.error->description());
  }
  postStateDidChange();
}

// Removes the story locally only after the server confirms, so a failed delete leaves the list as
// it was and returns false with the error shown. All entries with the id go.
platform::dispatch::Async<bool> QuorvelSessionStore::deleteStory(QuorvelStory story) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get()) co_return false;
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  using Result = QuorvelAPIResult<QuorvelNothing>;
  std::function<void(std::function<void(Result)>)> start =
      [client, id = story.storyId](auto resume) { client->deleteStory(id, std::move(resume)); };
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (!sessionGeneration_.isCurrent(session)) co_return false;
  if (!result.ok()) {
    storyErrorMessage.set(result.error->description());
    postStateDidChange();
    co_return false;
  }
  stories.mutate([&story](std::vector<QuorvelStory>& list) { RemoveStory(list, story.storyId); });
  postStateDidChange();
  co_return true;
}
