/*
 * Checks the list of incoming posts for order, for ownership and under several threads. The first
 * two tests run on one thread and look at the records themselves: their order, their use counts
 * and the release of their bodies. The last lets several posters push against one taker and counts
 * what arrives.
 */
#include "core/comm/messagequeue/incoming_posts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace MessageQueue {
namespace {

// Stores the poster's number as the queue id, so a taken record tells who pushed it and as which
// of its posts.
PostedMessagePtr PostedAt(MessageQueue_t poster, MessageSeq_t seq, boost::any body = boost::any()) {
  return std::make_shared<PostedMessage>(MessagePost_t(MessageHandler_t(poster, 1), seq),
                                         Message(seq, body), MessageTiming(), 0);
}

TEST(IncomingPostsTest, TakeGivesThePushesOldestFirstAndEmptiesTheList) {
  IncomingPosts incoming;
  EXPECT_TRUE(incoming.empty());
  for (MessageSeq_t seq = 1; seq <= 5; ++seq) incoming.Push(PostedAt(1, seq));
  EXPECT_FALSE(incoming.empty());

  std::vector<PostedMessagePtr> taken{PostedAt(9, 99)};  // what the caller had stays first
  incoming.Take(taken);
  ASSERT_EQ(6u, taken.size());
  EXPECT_EQ(99u, taken[0]->postid.seq);
  // The caller's own record fills slot 0, so the post with sequence number n sits at index n.
  for (MessageSeq_t seq = 1; seq <= 5; ++seq) {
    EXPECT_EQ(seq, taken[seq]->postid.seq);
    // The list's hold on the record is gone: the caller's is the only one.
    EXPECT_EQ(1, taken[seq].use_count());
    EXPECT_EQ(nullptr, taken[seq]->incoming_next);
  }
  EXPECT_TRUE(incoming.empty());
  // Taking from an empty list must leave the vector as it is.
  incoming.Take(taken);
  EXPECT_EQ(6u, taken.size());
}

TEST(IncomingPostsTest, PostsLeftAtTheEndReleaseTheirBodies) {
  auto body = std::make_shared<int>(7);
  std::weak_ptr<int> watched = body;
  {
    IncomingPosts incoming;
    incoming.Push(PostedAt(1, 1, body));
    incoming.Push(PostedAt(1, 2, body));
    // From here on only the two queued records hold the body, so it expires exactly when the list
    // frees both.
    body.reset();
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_TRUE(watched.expired());
}

// Posters push while a taker keeps taking: every post arrives once, and each
// poster's posts arrive in the order it pushed them.
TEST(IncomingPostsThreads, EveryPushArrivesOnceInItsPostersOrder) {
  constexpr int kPosters = 4;
  constexpr MessageSeq_t kPerPoster = 20000;
  IncomingPosts incoming;
  std::atomic<int> done{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (MessageSeq_t seq = 1; seq <= kPerPoster; ++seq) incoming.Push(PostedAt(p, seq));
      ++done;
    });
  }
  // The last number seen from each poster, indexed by its queue id; 0 means none yet, as the posts
  // count from 1.
  std::vector<MessageSeq_t> last(kPosters, 0);
  size_t arrived = 0;
  bool in_order = true;
  std::vector<PostedMessagePtr> taken;
  for (;;) {
    // Read before Take: once all posters are done, the Take that follows gets everything left.
    // Read after it, a post pushed in between could be missed when the loop ends.
    bool finished = done.load() == kPosters;
    incoming.Take(taken);
    for (const PostedMessagePtr& posted : taken) {
      MessageSeq_t& previous = last[posted->postid.reg.queue];
      // Asking for exactly the next number catches a lost, a repeated and a misplaced post alike.
      if (posted->postid.seq != previous + 1) in_order = false;
      previous = posted->postid.seq;
    }
    arrived += taken.size();
    taken.clear();
    if (finished) break;
  }
  for (auto& t : posters) t.join();
  EXPECT_TRUE(in_order);
  // 4 posters with 20000 posts each make 80000.
  EXPECT_EQ(kPosters * kPerPoster, arrived);
  EXPECT_TRUE(incoming.empty());
}

}  // namespace
}  // namespace MessageQueue
