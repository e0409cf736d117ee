// Stored messages over a real store holding 250 messages of one group, with
// the fake core for the history load, the recall and the remote delete.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"

namespace {

using qtest::IMServiceStoreTest;

// Also the highest local id after SetUp: rows a test adds itself start at 251.
constexpr int kFixture = 250;

// Message i (1..250) of group g1: time i s, uid 10000 + i, text "m<i>";
// every 10th sent by alice, the others from bob (odd) or carol (even), read
// up to 200 and unread after. Local ids are 1..250 in the same order.
class IMServiceMessagesTest : public IMServiceStoreTest {
 protected:
  void SetUp() override {
    IMServiceStoreTest::SetUp();
    // The 250 rows are committed together, and the assertions stop a test whose rows did not all
    // go in.
    ASSERT_TRUE(db()->BeginTransaction());
    for (int i = 1; i <= kFixture; ++i) {
      Row row;
      row.time = i * 1000;
      row.uid = 10000 + i;
      row.text = "m" + std::to_string(i);
      if (i % 10 == 0) {
        row.direction = 0;
        row.from = "alice";
        row.status = 1;
      } else {
        row.from = i % 2 ? "bob" : "carol";
        // Ids 201 to 250 are 50 rows, but 210, 220, 230, 240 and 250 took the branch above, which
        // leaves 45 unread.
        row.status = i > 200 ? 5 : 6;
      }
      // The tests use i as the local id and 10000 + i as the uid, so a row that got another id has
      // to stop the setup here.
      ASSERT_EQ(Put(row), i);
    }
    ASSERT_TRUE(db()->CommitTransaction());
  }

  // Keeps the order of the list, so comparing ids also checks the sorting.
  static std::vector<int64_t> Ids(const QuorvelIMService::Messages& messages) {
    std::vector<int64_t> ids;
    for (const auto& m : messages) ids.push_back(m->messageId);
    return ids;
  }
  // first, first - 1, ... down to last (or up when last > first).
  static std::vector<int64_t> Run(int64_t first, int64_t last) {
    std::vector<int64_t> ids;
    // Both ends are included, because the test for the end comes after the push: Run(250, 248) is
    // 250, 249, 248, and equal ends give one id.
    for (int64_t id = first;; id += first <= last ? 1 : -1) {
      ids.push_back(id);
      if (id == last) break;
    }
    return ids;
  }
  std::shared_ptr<QuorvelConversation> g1_ = Conversation(1, "g1");
};

TEST_F(IMServiceMessagesTest, PagesComeBackNewestFirst) {
  struct Case {
    uint64_t anchor;
    int64_t count;
    std::vector<int64_t> ids;
  };
  // Each of these has to act as no anchor in both directions, 999999 as well, which is merely
  // above every stored id.
  const uint64_t kNone[] = {0, 2147483647, uint64_t(INT64_MAX), UINT64_MAX, 999999};
  // The anchor row is left out, so nothing is older than 1 or newer than 250. The two extreme
  // counts cover the clamping of the row number, INT64_MIN being the one that can't be negated.
  std::vector<Case> cases = {
      {0, 100, Run(250, 151)},
      {241, -99, Run(250, 242)},  // the 10th newest: 9 are newer
      {241, 5, Run(240, 236)},
      {1, 5, {}},
      {250, -5, {}},
      {0, 0, {}},  // nothing, although the store reads 0 as no limit
      {0, INT64_MAX, Run(250, 1)},
      {0, INT64_MIN, Run(250, 1)},
  };
  for (uint64_t none : kNone) {
    cases.push_back({none, 3, Run(250, 248)});
    // With no anchor a negative count starts at the oldest row: it reads 1, 2 and 3, and the page
    // still comes back newest first.
    cases.push_back({none, -3, Run(3, 1)});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(service().getMessages(g1_, {}, c.anchor, c.count, std::nullopt)), c.ids)
        << "anchor " << c.anchor << " count " << c.count;
  }
  // Records carry the conversation and decode into their contents.
  auto page = service().getMessages(g1_, {}, 0, 1, std::nullopt);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]->conversation->targetId, "g1");
  // Follows from the fixture for i = 250: uid 10000 + 250, time 250 * 1000, and alice as the
  // sender because 250 is a multiple of 10.
  EXPECT_EQ(page[0]->messageUid, 10250);
  EXPECT_EQ(page[0]->serverTime, 250000);
  EXPECT_EQ(page[0]->fromUser, "alice");
  auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(page[0]->content);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "m250");
}

TEST_F(IMServiceMessagesTest, FiltersByContentTypeUserAndStatus) {
  // The two extra rows get the ids 251 and 252, which the expectations below use.
  Put({.type = 0, .target = "bob", .time = 300000, .status = 5, .text = "private"});
  Put({.type = 1,
       .target = "g2",
       .line = 1,
       .time = 301000,
       .status = 5,
       .text = "voice",
       .contentType = 2,
       .mediaType = 2});

  // The one row of content type 2 is in g2, so g1 has none.
  EXPECT_EQ(Ids(service().getMessages(g1_, {2}, 0, 10, std::nullopt)), std::vector<int64_t>{});
  // With a user: alice's own messages to all, and that user's.
  auto withBob = Ids(service().getMessages(g1_, {1}, 0, 4, std::string("bob")));
  // 250 is alice's own, 249, 247 and 245 are bob's, and carol's 248 and 246 are skipped.
  EXPECT_EQ(withBob, (std::vector<int64_t>{250, 249, 247, 245}));

  // Across conversations: empty lists put no condition, a user selects its
  // messages only.
  EXPECT_EQ(Ids(service().getMessages(std::vector<int64_t>{}, {}, std::vector<int64_t>{}, 0, 3,
                                      std::nullopt)),
            (std::vector<int64_t>{252, 251, 250}));
  EXPECT_EQ(Ids(service().getMessages({1}, {1}, std::vector<int64_t>{2}, 0, 10, std::nullopt)),
            std::vector<int64_t>{252});
  // Here alice's 250 is left out, unlike in the paging of one conversation, so carol's newest two
  // are 248 and 246.
  EXPECT_EQ(
      Ids(service().getMessages({0, 1}, {0}, std::vector<int64_t>{}, 0, 2, std::string("carol"))),
      (std::vector<int64_t>{248, 246}));
  EXPECT_TRUE(service().getMessages({1}, {0}, std::vector<int64_t>{}, 0, 0, std::nullopt).empty());

  // By status: the 45 unread of g1 and the private one; a status beyond 32
  // bits is clamped, and matches nothing.
  auto unread = service().getMessagesMessageStatus({0, 1}, {0}, 5, 0, 100, std::nullopt);
  EXPECT_EQ(unread.size(), 46u);
  EXPECT_EQ(unread.front()->messageId, 251);
  EXPECT_EQ(unread.back()->messageId, 201);
  // Cut down to 32 bits this status would be 5 and match the unread rows.
  EXPECT_TRUE(service()
                  .getMessagesMessageStatus({1}, {0}, (int64_t(1) << 32) + 5, 0, 100, std::nullopt)
                  .empty());
  EXPECT_TRUE(service().getMessagesMessageStatus({1}, {0}, 5, 0, 0, std::nullopt).empty());
}

TEST_F(IMServiceMessagesTest, ReadsOneMessageAndTheFirstUnread) {
  EXPECT_EQ(service().getMessage(7)->messageUid, 10007);
  EXPECT_EQ(service().getMessageByUid(10007)->messageId, 7);
  EXPECT_EQ(service().getMessage(999999), nullptr);
  EXPECT_EQ(service().getMessageByUid(1), nullptr);

  // 200 is alice's and those before it are read, so 201 is the first row with status 5.
  EXPECT_EQ(service().getFirstUnreadMessageId(g1_), 201);
  EXPECT_EQ(service().getFirstUnreadMessageId(Conversation(1, "")), 0);
  EXPECT_EQ(service().getFirstUnreadMessageId(nullptr), 0);
  EXPECT_EQ(service().getFirstUnreadMessageId(Conversation(1, "g1", 1)), 0);
}

TEST_F(IMServiceMessagesTest, SearchesMessagesAndConversations) {
  EXPECT_EQ(service().searchMessage(g1_, ""), std::nullopt);
  EXPECT_EQ(service().searchMessage(g1_, std::nullopt), std::nullopt);
  auto found = service().searchMessage(g1_, "m24");
  // The keyword matches inside the text, so "m24" finds ten more rows besides its own, 11 in all.
  ASSERT_TRUE(found.has_value());
  // m24 and m240..m249, oldest first.
  std::vector<int64_t> ids = Ids(*found);
  std::vector<int64_t> expected = {24};
  for (int64_t i = 240; i <= 249; ++i) expected.push_back(i);
  EXPECT_EQ(ids, expected);

  // At most 500 matches.
  ASSERT_TRUE(db()->BeginTransaction());
  // 20 rows more than the limit, so a search without one would give 520.
  for (int i = 0; i < 520; ++i) Put({.target = "many", .time = 1000 + i, .text = "hit"});
  ASSERT_TRUE(db()->CommitTransaction());
  EXPECT_EQ(service().searchMessage(Conversation(1, "many"), "hit")->size(), 500u);

  // g3 has several matches and g4 a single one, to show both forms of a hit, while g5 lies on
  // another line.
  Put({.target = "g3", .time = 400000, .text = "needle one"});
  Put({.target = "g3", .time = 401000, .text = "needle two"});
  Put({.target = "g3", .time = 402000, .text = "needle three"});
  Put({.target = "g4", .time = 399000, .text = "needle alone"});
  Put({.target = "g5", .line = 1, .time = 403000, .text = "needle elsewhere"});
  EXPECT_EQ(service().searchConversation("", {1}, {}), std::nullopt);
  auto hits = service().searchConversation("needle", {1}, {});
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), 2u) << "an empty line list searches line 0 only";
  // g3 comes first although the row of g4 was stored after its rows.
  EXPECT_EQ((*hits)[0]->conversation->targetId, "g3");
  EXPECT_EQ((*hits)[0]->matchedCount, 3);
  // With several matches a hit carries just their number; the message itself is there when it is
  // the single match, as for g4.
  EXPECT_EQ((*hits)[0]->matchedMessage, nullptr);
  EXPECT_EQ((*hits)[0]->keyword, "needle");
  EXPECT_EQ((*hits)[1]->conversation->targetId, "g4");
  EXPECT_EQ((*hits)[1]->matchedCount, 1);
  ASSERT_NE((*hits)[1]->matchedMessage, nullptr);
  EXPECT_EQ((*hits)[1]->matchedMessage->conversation->targetId, "g4");
  auto line1 = service().searchConversation("needle", {1}, {1});
  ASSERT_EQ(line1->size(), 1u);
  EXPECT_EQ((*line1)[0]->conversation->line, 1);
}

TEST_F(IMServiceMessagesTest, PlayedMarksOnlyReceivedMedia) {
  const int64_t heard =
      Put({.target = "v", .time = 1, .status = 6, .contentType = 2, .mediaType = 2});
  // Differs from the row above in being sent by alice, so the direction alone is what gets it
  // refused.
  const int64_t mine = Put({.target = "v",
                            .time = 2,
                            .status = 1,
                            .direction = 0,
                            .from = "alice",
                            .contentType = 2,
                            .mediaType = 2});
  struct Case {
    int64_t id;
    bool played;
    int64_t status;
  };
  // Row 5 is a received text, refused for its content. Both refused rows have to keep the status
  // they had, 1 and 6.
  for (const Case& c : std::vector<Case>{{heard, true, 7}, {mine, false, 1}, {5, false, 6}}) {
    EXPECT_EQ(service().setMediaMessagePlayed(c.id), c.played) << c.id;
    EXPECT_EQ(service().getMessage(c.id)->status, c.status) << c.id;
  }
  EXPECT_FALSE(service().setMediaMessagePlayed(999999));
}

TEST_F(IMServiceMessagesTest, DeletesAndClears) {
  EXPECT_TRUE(service().deleteMessage(250));
  EXPECT_EQ(service().getMessage(250), nullptr);

  // Only the first two ids are tried; one of them is not stored.
  EXPECT_EQ(service().deleteMessages({1, 999999, 2, 3, 4}, 2), 1);
  EXPECT_NE(service().getMessage(2), nullptr);
  EXPECT_EQ(service().deleteMessages({2, 3}, 0), 0);
  EXPECT_EQ(service().deleteMessages({2, 3}, -5), 0);
  // The limit is far beyond the list, so the length of the list ends the loop.
  EXPECT_EQ(service().deleteMessages({2, 3}, INT64_MAX), 2);

  // An end before the start deletes nothing.
  EXPECT_FALSE(service().clearMessages(g1_, std::nullopt, 2000, 1000));
  EXPECT_EQ(service().getMessages(g1_, {}, 0, -3, std::nullopt).size(), 3u);
  // carol's messages between 10 s and 20 s: 12, 14, 16, 18.
  EXPECT_TRUE(service().clearMessages(g1_, std::string("carol"), 10000, 20000));
  // Reads ten rows upwards from 9. carol's 22 is still there because its time is after the end of
  // the range.
  EXPECT_EQ(Ids(service().getMessages(g1_, {}, 9, -10, std::nullopt)),
            (std::vector<int64_t>{23, 22, 21, 20, 19, 17, 15, 13, 11, 10}));
  EXPECT_TRUE(service().clearMessages(g1_));
  EXPECT_TRUE(service().getMessages(g1_, {}, 0, 10, std::nullopt).empty());

  // With the store closed, deletes and clears have to report false, not success.
  db()->closeDB();
  EXPECT_FALSE(service().deleteMessage(5));
  EXPECT_FALSE(service().clearMessages(g1_));
}

TEST_F(IMServiceMessagesTest, LoadsHistoryFromTheServer) {
  std::vector<std::string> loaded;
  auto success = [&](const QuorvelIMService::Messages& messages) {
    for (const auto& m : messages) loaded.push_back(m ? std::to_string(m->messageUid) : "null");
  };
  service().getRemoteMessages(g1_, 10001, 20, success, LogError());
  // A conversation of its own, so g1_ keeps its values. Its type and line lie beyond 32 bits on
  // either side and have to arrive clamped, as does the count.
  auto wide = Conversation(1, "g1");
  wide->conversationType = int64_t(1) << 40;
  wide->line = -(int64_t(1) << 40);
  service().getRemoteMessages(wide, 0, UINT64_MAX, success, LogError());
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{
                               "LoadRemoteMessages 1 g1 0 10001 20",
                               "LoadRemoteMessages 2147483647 g1 -2147483648 0 2147483647"}));
  core::stn::TMessage older;
  older.conversationType = 1;
  older.target = "g1";
  older.messageUid = 9000;
  core::stn::TMessage oldest = older;
  oldest.messageUid = 8000;
  // A record without a target is dropped from the result: the block would log "null" for an empty
  // entry, and the list below has none.
  core::stn::TMessage untargeted;
  // Ends the first load with records and the next line ends the second with error 30, so each goes
  // to its own blocks.
  ASSERT_TRUE(core_.finishLoad({older, untargeted, oldest}));
  ASSERT_TRUE(core_.finishLoad({}, 30));
  EXPECT_TRUE(loaded.empty()) << "the result arrives on the main queue";
  // Has to come before the check of `loaded`, which is filled once the main queue has run.
  EXPECT_EQ(Events(), (std::vector<std::string>{"error 30"}));
  EXPECT_EQ(loaded, (std::vector<std::string>{"9000", "8000"}));
}

TEST_F(IMServiceMessagesTest, RecallAndRemoteDelete) {
  // Refused without a message (or a uid): later, on the main queue; nothing sent.
  service().recall(nullptr, LogSuccess(), LogError());
  // Without an error block the refusal has to do nothing, so the four refused calls here leave
  // three events.
  service().recall(nullptr, nullptr, nullptr);
  auto unsent = service().getMessage(3);
  // Changes the object in memory; the stored row keeps its uid.
  unsent->messageUid = 0;
  service().deleteMessage(unsent, LogSuccess(), LogError());
  service().deleteMessage(nullptr, LogSuccess(), LogError());
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Events(), (std::vector<std::string>{"error -1", "error -1", "error -1"}));
  EXPECT_TRUE(core_.calls().empty());

  // Kept in a variable because the recall changes this object, which is checked at the end.
  auto message = service().getMessage(10);
  service().recall(message, LogSuccess(), LogError());
  service().deleteMessage(service().getMessage(11), LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"RecallMessage 10010", "DeleteRemoteMessage 10011"}));
  // Ends the recall with success, and the next line ends the remote delete with an error code,
  // which has to reach the block unchanged.
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-100001));
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -100001"}));
  auto recalled = std::dynamic_pointer_cast<QuorvelRecallMessageContent>(message->content);
  ASSERT_NE(recalled, nullptr);
  EXPECT_EQ(recalled->messageUid, 10010);
}

}  // namespace
