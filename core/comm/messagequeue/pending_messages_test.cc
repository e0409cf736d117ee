/*
 * Checks the order in which pending messages run, the wait bound reported for those not yet due,
 * and lookups by id and by title. The fixture plays the run loop with a clock the test supplies:
 * Add posts a message at a given time, and RunDue repeats NextDue and Take until nothing is due.
 * Two tests remove records in a shuffled order from fixed seeds, so a failure can be repeated.
 */
#include "core/comm/messagequeue/pending_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace MessageQueue {
namespace {

const MessageHandler_t kHandler(1, 1);

// Posts one message per entry: title, timing and reference time.
struct Post {
  MessageTitle_t title;
  MessageTiming timing;
  uint64_t now;
};

class PendingMessagesTest : public ::testing::Test {
 protected:
  PostedMessage* Add(MessageTitle_t title, const MessageTiming& timing, uint64_t now) {
    auto posted = std::make_shared<PostedMessage>(MessagePost_t(kHandler, ++seq_), Message(title),
                                                  timing, now);
    // Taken before the move. The container becomes the owner, so this pointer is valid only until
    // the message is removed or has run as a one-shot.
    PostedMessage* raw = posted.get();
    pending_->Append(std::move(posted));
    return raw;
  }

  // Runs everything due at |now|, in the order taken, and the wait bound after.
  std::vector<MessageTitle_t> RunDue(uint64_t now, int64_t* bound = nullptr) {
    std::vector<MessageTitle_t> ran;
    // The limit ends the test if a message keeps coming due at the same |now|, as one with a
    // period of 0 would.
    for (int round = 0; round < 100000; ++round) {
      // Set afresh each round because NextDue only lowers it. 600000 therefore means that nothing
      // waiting is due sooner than that.
      int64_t wait_bound = 600000;
      size_t unknown = 0;
      PostedMessage* next = pending_->NextDue(now, wait_bound, unknown);
      if (bound) *bound = wait_bound;
      if (next == nullptr) break;
      ran.push_back(pending_->Take(next, now)->message.title);
    }
    return ran;
  }

  // Held by pointer because the class cannot be assigned; a test that needs an empty container
  // makes a new one.
  std::unique_ptr<PendingMessages> pending_ = std::make_unique<PendingMessages>();
  MessageSeq_t seq_ = 0;
};

TEST_F(PendingMessagesTest, DueMessagesRunInPostingOrderWhateverTheirDueTimes) {
  struct Case {
    const char* name;
    std::vector<Post> posts;
    uint64_t run_at;
    std::vector<MessageTitle_t> expected;
    int64_t bound;
  };
  // In the third case 100 - 30 leaves a bound of 70. In the last, INT64_MAX + 10 still fits in 64
  // unsigned bits, and the time left is far above 600000, so the bound stays.
  const std::vector<Case> cases = {
      {"immediate after due delayed",
       {{1, MessageTiming(50), 0}, {2, MessageTiming(), 0}},
       60,
       {1, 2},
       600000},
      {"later due time posted first",
       {{1, MessageTiming(40), 0}, {2, MessageTiming(10), 0}, {3, MessageTiming(), 0}},
       40,
       {1, 2, 3},
       600000},
      {"not yet due waits", {{1, MessageTiming(100), 0}, {2, MessageTiming(), 0}}, 30, {2}, 70},
      {"negative delay is due at once", {{1, MessageTiming(-5), 10}}, 10, {1}, 600000},
      {"huge delay never overflows", {{1, MessageTiming(INT64_MAX), 10}}, 10, {}, 600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pending_ = std::make_unique<PendingMessages>();
    for (const Post& p : c.posts) Add(p.title, p.timing, p.now);
    int64_t bound = 0;
    EXPECT_EQ(c.expected, RunDue(c.run_at, &bound));
    EXPECT_EQ(c.bound, bound);
  }
}

TEST_F(PendingMessagesTest, PeriodicMessageKeepsItsPlaceAndCountsFromItsRun) {
  // The pointer stays valid across runs, as Take puts the same record back to wait.
  PostedMessage* periodic = Add(1, MessageTiming(100, 1000), 0);
  EXPECT_EQ(std::vector<MessageTitle_t>{1}, RunDue(100));
  Add(2, MessageTiming(), 150);
  Add(3, MessageTiming(900), 150);
  // At 1100 the periodic message is due again and goes before the others.
  EXPECT_EQ(std::vector<MessageTitle_t>({1, 2, 3}), RunDue(1100));
  EXPECT_TRUE(periodic->pending());
  EXPECT_EQ(1100u, periodic->record_time);
  int64_t bound = 0;
  // Run at 1100 with a period of 1000, it is due at 2100, so at 2099 nothing runs and 1 ms is
  // left.
  EXPECT_TRUE(RunDue(2099, &bound).empty());
  EXPECT_EQ(1, bound);
}

TEST_F(PendingMessagesTest, RemovingAnyMessageKeepsTheRestInOrder) {
  std::mt19937 random(7);
  std::vector<PostedMessage*> posted;
  for (MessageTitle_t t = 1; t <= 500; ++t) {
    // A third immediate, the rest delayed, mixed.
    MessageTiming timing =
        random() % 3 == 0 ? MessageTiming() : MessageTiming(static_cast<int64_t>(random() % 1000));
    posted.push_back(Add(t, timing, 0));
  }
  std::shuffle(posted.begin(), posted.end(), random);
  std::vector<MessageTitle_t> kept;
  for (size_t i = 0; i < posted.size(); ++i) {
    if (i % 3 == 0) {
      // Copied first, because the record is freed once the pointer returned by Remove goes away.
      MessagePost_t id = posted[i]->postid;
      EXPECT_TRUE(pending_->Remove(posted[i]));
      EXPECT_EQ(nullptr, pending_->Find(id));
    } else {
      EXPECT_EQ(posted[i], pending_->Find(posted[i]->postid));
      kept.push_back(posted[i]->message.title);
    }
  }
  // Titles were given in rising order as the messages were posted, so sorted titles are the
  // posting order.
  std::sort(kept.begin(), kept.end());
  // Delays are at most 999, so everything kept is due at 1000.
  EXPECT_EQ(kept, RunDue(1000));
  EXPECT_TRUE(pending_->empty());
}

// Post numbers index their own slot; numbers that share a slot (a queue's old
// delayed posts, numbers used again after wrap-around) must all stay findable
// whatever is removed around them.
TEST_F(PendingMessagesTest, PostsWhoseNumbersShareASlotStayFindable) {
  std::mt19937 random(11);
  std::vector<std::shared_ptr<PostedMessage>> all;
  for (int i = 0; i < 300; ++i) {
    // In a table of 64 slots these numbers have only 8 homes, 0 to 7. After growth to 1024 slots
    // there are at most 128 homes for the 300 posts.
    MessageSeq_t seq = static_cast<MessageSeq_t>(random() % 8 + 64 * (random() % 1000));
    // Every fifth takes the number of an earlier one, on another handler.
    if (i % 5 == 4) seq = all[random() % all.size()]->postid.seq;
    MessageHandler_t handler(1, static_cast<MessageSeq_t>(1 + i % 5));
    auto posted = std::make_shared<PostedMessage>(MessagePost_t(handler, seq), Message(i),
                                                  MessageTiming(), 0);
    // This second owner keeps removed records alive, so their ids can still be looked up and their
    // addresses are not used again.
    all.push_back(posted);
    pending_->Append(posted);
  }
  std::vector<std::shared_ptr<PostedMessage>> order = all;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> removed(all.size(), false);
  for (size_t step = 0; step < order.size(); ++step) {
    if (step % 2 == 0) {
      EXPECT_TRUE(pending_->Remove(order[step].get()));
      // The title is the index in |all|, which leads back from the shuffled order.
      removed[static_cast<size_t>(order[step]->message.title)] = true;
    }
    if (step % 25 != 0) continue;
    for (size_t i = 0; i < all.size(); ++i) {
      PostedMessage* found = pending_->Find(all[i]->postid);
      if (removed[i]) {
        // Another live post may have the same id only by a repeat of both.
        if (found != nullptr) {
          EXPECT_EQ(all[i]->postid, found->postid);
        }
        EXPECT_NE(all[i].get(), found);
      } else {
        ASSERT_NE(nullptr, found) << "post " << i;
        // Compares ids, not pointers, as two live posts may have the same handler and number.
        EXPECT_EQ(all[i]->postid, found->postid);
      }
    }
  }
}

TEST_F(PendingMessagesTest, SameTitleFindsTheFirstPosted) {
  Add(7, MessageTiming(500), 0);
  PostedMessage* first = pending_->FindSameTitle(kHandler, 7);
  // Stored in the line while the first waits in a heap, so the search must compare posting order
  // across containers.
  Add(7, MessageTiming(), 0);
  EXPECT_EQ(first, pending_->FindSameTitle(kHandler, 7));
  EXPECT_EQ(nullptr, pending_->FindSameTitle(MessageHandler_t(1, 2), 7));
  EXPECT_EQ(nullptr, pending_->FindSameTitle(kHandler, 8));
}

TEST_F(PendingMessagesTest, UnknownKindIsCountedAheadOfLaterMessagesOnly) {
  MessageTiming unknown;
  // A type KnownKind does not list, so the message is set aside and never returned.
  unknown.type = 5;
  Add(1, unknown, 0);
  Add(2, MessageTiming(), 0);
  int64_t bound = 600000;
  size_t before = 0;
  PostedMessage* next = pending_->NextDue(0, bound, before);
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(1u, before);
  pending_->Take(next, 0);
  EXPECT_EQ(nullptr, pending_->NextDue(0, bound, before));
  // Still counted after message 2 has left: with nothing due, all messages of an unknown kind
  // count.
  EXPECT_EQ(1u, before);
}

}  // namespace
}  // namespace MessageQueue
