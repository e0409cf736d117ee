/*
 * Drives the story operations on a virtual clock against a recording API client and IM service. A
 * test starts an operation as a main actor task, runs the queue until the call is recorded, then
 * answers that call by hand and runs the queue again so the suspended coroutine can finish. This
 * order lets a test act between request and reply, for example log out or ask again. The posts_
 * counter shows how often a state change was announced.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using std::chrono::seconds;

// Sets just the id and the time, the two fields that the list's sorting and matching look at.
QuorvelStory Story(const std::string& id, int64_t createdAt) {
  QuorvelStory story;
  story.storyId = id;
  story.createdAt = createdAt;
  return story;
}

std::vector<std::string> StoryIds(const std::vector<QuorvelStory>& stories) {
  std::vector<std::string> ids;
  for (const QuorvelStory& story : stories) ids.push_back(story.storyId);
  return ids;
}

class StoriesTest : public StoreOnVirtualClockTest {
 protected:
  // Returns with the request recorded but unanswered, so the refresh is still suspended at its
  // wait. Calling it again before an answer exercises the queued path.
  void refresh() {
    platform::dispatch::StartMainActorTask(
        [this]() -> platform::dispatch::Async<void> { co_await store().refreshStories(); });
    run();
  }
  // Answers the latest listStories call only. The closing run also lets a queued refresh start, so
  // a new request may be recorded by the time this returns.
  void answerList(RecordingAPIClient& client, std::vector<QuorvelStory> items) {
    QuorvelStoryListResponse page;
    page.items = std::move(items);
    client.log.last("listStories")->succeed(std::any(page));
    run();
  }
};

TEST_F(StoriesTest, TheFirstPageIsShownNewestFirstKeepingTheServersOrderOfTies) {
  RecordingAPIClient& client = signIn();
  refresh();
  const RecordedCall& asked = *client.log.last("listStories");
  EXPECT_EQ(asked.arg<std::optional<std::string>>(0), std::nullopt);
  EXPECT_EQ(asked.arg<int64_t>(1), 0);
  EXPECT_EQ(asked.arg<int64_t>(2), 50);
  // "a" and "c" share the time 5 and must stay in that order, between "b" at 9 and "d" at 1.
  answerList(client, {Story("a", 5), Story("b", 9), Story("c", 5), Story("d", 1)});
  EXPECT_EQ(StoryIds(store().stories.get()), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_FALSE(store().isLoadingStories.get());
}

// The first call sends the request and the other three set the same flag. The first answer
// therefore brings the count to 2, and the second, with the flag cleared, leaves it there.
TEST_F(StoriesTest, RefreshesDuringARequestGiveExactlyOneMore) {
  RecordingAPIClient& client = signIn();
  refresh();
  refresh();
  refresh();
  refresh();
  EXPECT_EQ(client.log.count("listStories"), 1u);
  answerList(client, {});
  EXPECT_EQ(client.log.count("listStories"), 2u);
  answerList(client, {});
  EXPECT_EQ(client.log.count("listStories"), 2u);
}

TEST_F(StoriesTest, TheQueuedRefreshAfterALogoutEmptiesTheList) {
  RecordingAPIClient& client = signIn();
  refresh();
  refresh();
  // The call is fetched before the reset so that its answer can still be delivered afterwards.
  RecordedCall* pending = client.log.last("listStories");
  store().resetSession();
  pending->succeed(std::any(QuorvelStoryListResponse{}));
  run();
  EXPECT_TRUE(store().stories.get().empty());
  // The reply belongs to the ended session and is dropped before finishStoriesRefresh, so the
  // refresh queued behind it sends no second request.
  EXPECT_EQ(client.log.count("listStories"), 1u);
}

TEST_F(StoriesTest, ALateAnswerAfterLogoutChangesNothing) {
  RecordingAPIClient& client = signIn();
  refresh();
  RecordedCall* pending = client.log.last("listStories");
  store().resetSession();
  // Lets whatever the reset has scheduled run before posts_ is read; a later rise could then only
  // come from the late answer.
  run();
  int before = posts_;
  QuorvelStoryListResponse page;
  // The page has a story in it, so an answer that was wrongly accepted would show in the list.
  page.items = {Story("old", 1)};
  pending->succeed(std::any(page));
  run();
  EXPECT_TRUE(store().stories.get().empty());
  EXPECT_EQ(posts_, before);
}

// The first refresh fills the list so that there is something to keep. The second fails, and a
// failure touches the message and the log but not the stories.
TEST_F(StoriesTest, AFailedRefreshKeepsTheListAndShowsTheError) {
  RecordingAPIClient& client = signIn();
  refresh();
  answerList(client, {Story("a", 1)});
  refresh();
  client.log.last("listStories")->failWith(std::any(QuorvelClientError::transport("offline")));
  run();
  EXPECT_EQ(StoryIds(store().stories.get()), (std::vector<std::string>{"a"}));
  ASSERT_TRUE(store().storyErrorMessage.get());
  EXPECT_TRUE(deps_.network.loggedContaining("Stories refresh failed: "));
}

TEST_F(StoriesTest, ThePollRefreshesEveryFifteenSecondsUntilCancelled) {
  RecordingAPIClient& client = signIn();
  store().restartStoriesRefreshTask();
  // Lets the poll task reach its first sleep before the clock moves; the 15 seconds are counted
  // from there.
  run();
  // One second short of the interval, which shows that the poll waits before its first request.
  advance(seconds(14));
  EXPECT_EQ(client.log.count("listStories"), 0u);
  advance(seconds(1));
  EXPECT_EQ(client.log.count("listStories"), 1u);
  // The poll awaits its own refresh, so without this answer it would not go back to sleep and the
  // next 15 seconds would bring no request.
  answerList(client, {});
  advance(seconds(15));
  EXPECT_EQ(client.log.count("listStories"), 2u);
  answerList(client, {});
  store().storiesRefreshTask.get()->cancel();
  // Four intervals pass without a request, so the cancelled sleep ended the loop and did not just
  // skip one round.
  advance(seconds(60));
  EXPECT_EQ(client.log.count("listStories"), 2u);
}

TEST_F(StoriesTest, PublishViewAndDeleteEditTheList) {
  RecordingAPIClient& client = signIn();
  refresh();
  // The id "a" appears twice on purpose. It tells apart the operation that touches the first
  // match, marking as viewed, from the one that touches all, deleting.
  answerList(client, {Story("a", 3), Story("b", 2), Story("a", 1)});

  // Shared with the task, so the result has a place to live however long the coroutine stays
  // suspended.
  auto published = std::make_shared<std::optional<QuorvelStory>>();
  platform::dispatch::StartMainActorTask([this, published]() -> platform::dispatch::Async<void> {
    QuorvelStoryPublishRequest request;
    *published = co_await store().publishStory(std::move(request));
  });
  run();
  client.log.last("publishStory")->succeed(std::any(Story("b", 9)));
  run();
  ASSERT_TRUE(*published);
  // The old "b" is taken out from between the two others and the new one goes to the front, so a,
  // b, a becomes b, a, a.
  EXPECT_EQ(StoryIds(store().stories.get()), (std::vector<std::string>{"b", "a", "a"}));

  platform::dispatch::StartMainActorTask([this]() -> platform::dispatch::Async<void> {
    QuorvelStory story = Story("a", 0);
    co_await store().markStoryViewed(std::move(story));
  });
  run();
  // Read while the request is still open, so the single post counted below is the one made after
  // the reply.
  int before = posts_;
  client.log.last("markStoryViewed")->succeed(std::any(QuorvelNothing{}));
  run();
  EXPECT_EQ(posts_, before + 1);
  // Index 1 is the first "a" and index 2 the second; only the first one found is marked.
  EXPECT_TRUE(store().stories.get().at(1).viewed);
  EXPECT_FALSE(store().stories.get().at(2).viewed);

  auto deleted = std::make_shared<bool>(false);
  platform::dispatch::StartMainActorTask([this, deleted]() -> platform::dispatch::Async<void> {
    QuorvelStory story = Story("a", 0);
    *deleted = co_await store().deleteStory(std::move(story));
  });
  run();
  client.log.last("deleteStory")->succeed(std::any(QuorvelNothing{}));
  run();
  EXPECT_TRUE(*deleted);
  // Both entries named "a" are gone after one delete.
  EXPECT_EQ(StoryIds(store().stories.get()), (std::vector<std::string>{"b"}));
}

TEST_F(StoriesTest, PublishingWithoutALoginSaysSo) {
  // Starts out holding a story, so the empty value checked below must have been written by
  // publishStory. There is no signIn here, which is what brings about the refusal.
  auto published = std::make_shared<std::optional<QuorvelStory>>(Story("x", 1));
  platform::dispatch::StartMainActorTask([this, published]() -> platform::dispatch::Async<void> {
    QuorvelStoryPublishRequest request;
    *published = co_await store().publishStory(std::move(request));
  });
  run();
  EXPECT_FALSE(*published);
  EXPECT_EQ(store().storyErrorMessage.get(), "请先登录后发布动态");
}

// Collects what one upload produced. The result stays unset until the coroutine has finished,
// which tells a pending upload from a failed one.
struct UploadOutcome {
  std::optional<QuorvelIMResult<std::string>> result;
  std::vector<double> progress;
};

class StoryMediaUploadTest : public StoriesTest {
 protected:
  // Returns while the upload may still be waiting for the IM service; the test then answers the
  // recorded call and reads the shared outcome.
  std::shared_ptr<UploadOutcome> upload(std::string data, QuorvelStoryContentType type) {
    auto outcome = std::make_shared<UploadOutcome>();
    platform::dispatch::StartMainActorTask(
        [this, outcome, data, type]() -> platform::dispatch::Async<void> {
          std::function<void(double)> progress = [outcome](double f) {
            outcome->progress.push_back(f);
          };
          // Captures are const inside this lambda, so the data is copied into a local that can be
          // moved from.
          std::string bytes = data;
          std::string name = "story.jpg";
          outcome->result = co_await store().uploadStoryMedia(std::move(bytes), std::move(name),
                                                              type, std::move(progress));
        });
    run();
    return outcome;
  }
};

// The refusal comes before the service is asked, so the result is there without any answer from
// the test.
TEST_F(StoryMediaUploadTest, EmptyDataFailsWithoutAnIMCall) {
  auto outcome = upload("", QuorvelStoryContentType::image);
  ASSERT_TRUE(outcome->result);
  EXPECT_EQ(outcome->result->error, QuorvelNativeIMError::operationFailed(-1));
  EXPECT_EQ(deps_.im.log.count("uploadMedia"), 0u);
}

TEST_F(StoryMediaUploadTest, AVideoIsMediaTypeThreeAndProgressIsClampedOrDropped) {
  auto outcome = upload("bytes", QuorvelStoryContentType::video);
  const RecordedCall& call = *deps_.im.log.last("uploadMedia");
  EXPECT_EQ(call.arg<int32_t>(2), 3);
  // 150 of 100 is cut to 1.0, 5 of 0 is dropped, and 25 of 100 passes as 0.25. Three reports
  // therefore leave two values.
  deps_.im.lastProgress(150, 100);
  deps_.im.lastProgress(5, 0);
  deps_.im.lastProgress(25, 100);
  deps_.im.log.last("uploadMedia")->succeed(std::any(std::optional<std::string>("https://m/1")));
  run();
  EXPECT_EQ(outcome->progress, (std::vector<double>{1.0, 0.25}));
  ASSERT_TRUE(outcome->result && outcome->result->ok());
  EXPECT_EQ(*outcome->result->value, "https://m/1");
}

// An upload that succeeds with an empty address counts as failed with -1, since there is nothing
// to publish. A real IM error keeps its code, 77, and is also reported to the bridge.
TEST_F(StoryMediaUploadTest, AnEmptyAddressOrAnIMErrorFails) {
  auto empty = upload("bytes", QuorvelStoryContentType::image);
  EXPECT_EQ(deps_.im.log.last("uploadMedia")->arg<int32_t>(2), 1);
  deps_.im.log.last("uploadMedia")->succeed(std::any(std::optional<std::string>("")));
  run();
  EXPECT_EQ(empty->result->error, QuorvelNativeIMError::operationFailed(-1));

  auto failed = upload("bytes", QuorvelStoryContentType::image);
  deps_.im.log.last("uploadMedia")->fail(77);
  run();
  EXPECT_EQ(failed->result->error, QuorvelNativeIMError::operationFailed(77));
  const RecordedCall& report = *deps_.bridge->log.last("reportNetworkFailure");
  EXPECT_EQ(report.arg<std::string>(0), "upload_story_media");
  EXPECT_EQ(report.arg<std::string>(1), "Core story media upload error=77");
}

}  // namespace
