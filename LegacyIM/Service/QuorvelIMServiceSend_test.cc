// The sends, the local insert and the result adapters, on the fake core and a
// store of the test's own.
#include <gtest/gtest.h>

#include <any>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LegacyIM/Service/GeneralUpdateMediaCallback.h"
#include "LegacyIM/Service/IMCreateChannelCallback.h"
#include "LegacyIM/Service/IMCreateGroupCallback.h"
#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/IMGetChatroomInfoCallback.h"
#include "LegacyIM/Service/IMGetChatroomMemberInfoCallback.h"
#include "LegacyIM/Service/IMLoadRemoteMessagesCallback.h"
#include "LegacyIM/Service/IMSearchChannelCallback.h"
#include "LegacyIM/Service/IMSearchUserCallback.h"
#include "LegacyIM/Service/IMSendMessageCallback.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "LegacyIM/Service/RecallMessageCallback.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_core/fake_core.h"

namespace {

using core::stn::TMessage;
namespace foundation = platform::foundation;

std::shared_ptr<QuorvelConversation> Conversation(int64_t type, const std::string& target,
                                                  int64_t line = 0) {
  return QuorvelConversation::initWithConversationType(type, target, line);
}

std::shared_ptr<QuorvelTextMessageContent> Text(const std::string& text) {
  return std::make_shared<QuorvelTextMessageContent>(text);
}

// Records what insert tells its listener. It takes no lock, so a test may read it only once the
// call has returned on the same thread. The thread field keeps the id of the latest call alone.
class SendDelegate : public ReceiveMessageDelegate {
 public:
  void onReceiveMessage(const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
                        bool hasMore) override {
    batches.push_back({messages, hasMore});
    thread = std::this_thread::get_id();
  }
  // Each entry is one call: its messages, paired with the hasMore flag it came with.
  std::vector<std::pair<std::vector<std::shared_ptr<QuorvelMessage>>, bool>> batches;
  std::thread::id thread;
};

class IMServiceSendTest : public core::stn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    for (const auto& c : QuorvelRegisteredContentClasses()) service().registerMessageContent(c);
    network().setUserId("alice");
    // Each status notification becomes one line of text, so a test can compare the order of posts
    // and blocks in a single list. The uid and message parts are added only if the post carries
    // them: a prepared message 1 reads "status 0 of 1 message 1", and its acknowledgement "status
    // 1 of 1 uid 9001 at 1700000000123".
    token_ = foundation::NotificationCenter::Default().AddObserver(
        kSendingMessageStatusUpdated, nullptr, [this](const foundation::Notification& n) {
          std::lock_guard<std::mutex> lock(mutex_);
          // any_cast matches the exact type, so status and object must be posted as int64_t. A
          // plain int would throw here instead of being converted.
          std::string entry = "status " +
                              std::to_string(std::any_cast<int64_t>(n.userInfo.at("status"))) +
                              " of " + std::to_string(std::any_cast<int64_t>(n.object));
          if (n.userInfo.count("messageUid")) {
            entry += " uid " + std::to_string(std::any_cast<int64_t>(n.userInfo.at("messageUid")));
            // A post with a messageUid must carry a timestamp too, since at() throws when the key
            // is absent.
            entry += " at " + std::to_string(std::any_cast<int64_t>(n.userInfo.at("timestamp")));
          }
          if (n.userInfo.count("message")) {
            auto m = std::any_cast<std::shared_ptr<QuorvelMessage>>(n.userInfo.at("message"));
            entry += " message " + std::to_string(m->messageId);
          }
          events_.push_back(entry);
        });
  }
  void TearDown() override {
    // Blocks still queued capture this fixture and may post statuses, so they run first, while the
    // observer, the user id and the store are still in place.
    main_.RunUntilIdle();
    foundation::NotificationCenter::Default().RemoveObserver(token_);
    // The network service is one shared instance, so the user and the delegate are cleared here to
    // keep them from reaching the next test.
    network().setUserId(std::nullopt);
    network().setReceiveMessageDelegate({});
    StoreTest::TearDown();
  }
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  static QuorvelNetworkService& network() { return QuorvelNetworkService::sharedInstance(); }
  void Log(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  // Returns a copy and clears nothing, so each comparison covers the whole history since the test
  // began or since events_ was last cleared. It does not run the main queue; a test does that
  // itself, which lets it look at the list before and after.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The entry says which thread ran the block, by comparing it with the thread that built the
  // fixture. A final call made straight from the core's thread would read "elsewhere" and fail the
  // comparison.
  QuorvelIMService::SendSuccessBlock LogSuccess() {
    return [this](int64_t uid, int64_t time) {
      Log("success " + std::to_string(uid) + " at " + std::to_string(time) +
          (std::this_thread::get_id() == main_thread_ ? " on main" : " elsewhere"));
    };
  }
  QuorvelIMService::ErrorBlock LogError() {
    return [this](int code) {
      Log("error " + std::to_string(code) +
          (std::this_thread::get_id() == main_thread_ ? " on main" : " elsewhere"));
    };
  }

  // main_scope_ refers to main_, so main_ has to be declared first: members are built in this
  // order and destroyed in reverse.
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  std::thread::id main_thread_ = std::this_thread::get_id();
  qtest::FakeCore core_;
  foundation::NotificationCenter::Token token_;
  // Guards events_, which blocks and observers may append to from a core thread while the test
  // reads it.
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Follows one message through its three stages: what the core is handed during the call, what the
// core's answer changes, and what waits until the main queue runs.
TEST_F(IMServiceSendTest, ATextSendIsPreparedAtOnceAndEndsOnTheMainQueue) {
  std::shared_ptr<QuorvelMessage> message =
      service().send(Conversation(1, "g1"), Text("hello"), LogSuccess(), LogError());
  ASSERT_EQ(core_.sends().size(), 1u);
  // A copy, whose callback pointer is used below to play the core's answer.
  const qtest::FakeCore::Send sent = core_.sends()[0];
  EXPECT_EQ(sent.record.conversationType, 1);
  EXPECT_EQ(sent.record.target, "g1");
  EXPECT_EQ(sent.record.direction, 0);
  EXPECT_EQ(sent.record.status, 0);
  EXPECT_EQ(sent.record.from, "alice");
  EXPECT_EQ(sent.record.content.type, 1);
  EXPECT_EQ(sent.record.content.searchableContent, "hello");
  EXPECT_TRUE(sent.record.to.empty());
  // The local time is a multiple of 1000, while the acknowledged time 1700000000123 is not, so the
  // last check on serverTime can tell whether it was replaced.
  EXPECT_EQ(sent.record.timestamp % 1000, 0);
  EXPECT_EQ(sent.expireDuration, 0);
  // Prepared within the call: the local id and time are on the message.
  EXPECT_EQ(message->messageId, 1);
  EXPECT_EQ(message->serverTime, sent.record.timestamp);
  EXPECT_EQ(message->fromUser, "alice");
  EXPECT_EQ(message->status, 0);
  // The main queue has not run yet, so the status 0 notification was posted from within send
  // itself.
  EXPECT_EQ(Events(), std::vector<std::string>{"status 0 of 1 message 1"});

  core_.fireFromCoreThread([&] { sent.callback->onSuccess(9001, 1700000000123); });
  EXPECT_EQ(Events().size(), 1u) << "the final call waits for the main queue";
  main_.RunUntilIdle();
  // The order matters: the success block runs before the status 1 notification, so an observer
  // hears of the result after the caller does.
  EXPECT_EQ(Events(), (std::vector<std::string>{"status 0 of 1 message 1",
                                                "success 9001 at 1700000000123 on main",
                                                "status 1 of 1 uid 9001 at 1700000000123"}));
  // send returned the same object that the adapter updates, so the caller's pointer shows the
  // final status, uid and time without another read from the store.
  EXPECT_EQ(message->status, 1);
  EXPECT_EQ(message->messageUid, 9001);
  EXPECT_EQ(message->serverTime, 1700000000123);
}

TEST_F(IMServiceSendTest, AFailedSendMarksTheMessageAndPostsStatusTwoAfterTheBlock) {
  std::shared_ptr<QuorvelMessage> message =
      service().send(Conversation(0, "bob"), Text("x"), LogSuccess(), LogError());
  // The failure goes the same way as a success: answered on a core thread, with the block and the
  // notification held until the main queue runs. The post has no uid or time, so its entry ends
  // after the id.
  core_.fireFromCoreThread([&] { core_.sends().at(0).callback->onFailure(245); });
  main_.RunUntilIdle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"status 0 of 1 message 1", "error 245 on main",
                                                "status 2 of 1"}));
  EXPECT_EQ(message->status, 2);

  // A send the core could not store fails before any prepared step.
  events_.clear();
  core_.refuseSends = true;
  message = service().send(Conversation(0, "bob"), Text("y"), LogSuccess(), LogError());
  EXPECT_TRUE(Events().empty());
  main_.RunUntilIdle();
  // The message never got a local id, so the status 2 post names 0, and no status 0 came before
  // it. The empty list just above shows that even this early failure is not reported inside send;
  // the caller has its message back before the error block runs.
  EXPECT_EQ(Events(), (std::vector<std::string>{"error -100001 on main", "status 2 of 0"}));
}

// Sends the six forms in a fixed order, so that the index tells them apart: odd indexes are the
// media forms, index 4 has recipients, and index 5 passes an empty recipient list.
TEST_F(IMServiceSendTest, TheSendFamilyForwardsRecipientsExpiryAndProgress) {
  std::vector<int64_t> progress;
  auto onProgress = [&](int64_t uploaded, int64_t total) {
    progress.push_back(uploaded);
    progress.push_back(total);
  };
  auto conversation = Conversation(1, "g1");
  // Deliberately not in alphabetical order: the comparison below fails if the recipients are
  // sorted on the way.
  const std::vector<std::string> two{"u2", "u1"};
  service().send(conversation, Text("a"), nullptr, nullptr);
  service().sendMedia(conversation, Text("b"), nullptr, onProgress, nullptr);
  service().send(conversation, Text("c"), 30, nullptr, nullptr);
  service().sendMedia(conversation, Text("d"), -5, nullptr, onProgress, nullptr);
  service().send(conversation, Text("e"), two, 7, nullptr, nullptr);
  service().sendMedia(conversation, Text("f"), std::vector<std::string>{}, 0, nullptr, onProgress,
                      nullptr);
  const std::vector<qtest::FakeCore::Send> sends = core_.sends();
  ASSERT_EQ(sends.size(), 6u);
  // The forms without an expiry argument give 0, and a negative value such as -5 reaches the core
  // unchanged.
  const std::vector<int> expiry{0, 0, 30, -5, 7, 0};
  for (size_t i = 0; i < sends.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sends[i].expireDuration, expiry[i]);
    // An empty recipient list arrives just like no list at all, so index 5 looks the same as the
    // forms that take none.
    EXPECT_EQ(sends[i].record.to, i == 4 ? two : std::vector<std::string>{});
  }
  // Only the media forms carry a progress block; each report reaches it on
  // the main queue.
  for (size_t i = 0; i < sends.size(); ++i) sends[i].callback->onProgress(int64_t(i), 10);
  EXPECT_TRUE(progress.empty());
  main_.RunUntilIdle();
  EXPECT_EQ(progress, (std::vector<int64_t>{1, 10, 3, 10, 5, 10}));
  // Progress is not a final call. Each adapter still needs one to be freed, and TearDown runs
  // whatever this puts on the main queue.
  for (const auto& s : sends) s.callback->onFailure(1);
}

// The wide values are chosen so that a plain cut to 32 bits gives a wrong but harmless-looking
// number: 4294967296 is 2^32 and would become 0, and 2147483648 is 2^31 and would turn negative.
// Saturation gives 2147483647 for both, and -7 shows that values in range pass unchanged.
TEST_F(IMServiceSendTest, SixtyFourBitValuesAreSaturatedNotCut) {
  struct Case {
    int64_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {int64_t(4294967296), std::numeric_limits<int32_t>::max()},
      {-int64_t(4294967296), std::numeric_limits<int32_t>::min()},
      {int64_t(2147483648), std::numeric_limits<int32_t>::max()},
      {-7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Drops the previous case's send, so that index 0 below is the one made in this round.
    core_.forgetSends();
    auto content = Text("t");
    content->mentionType = static_cast<QuorvelMentionType>(c.value);
    auto conversation = Conversation(0, "t", c.value);
    conversation->conversationType = c.value;
    service().send(conversation, content, nullptr, nullptr);
    ASSERT_EQ(core_.sends().size(), 1u);
    const TMessage record = core_.sends()[0].record;
    // The type, the line and the mention type are three separate narrowings, so each one is
    // checked on its own.
    EXPECT_EQ(record.conversationType, c.expected);
    EXPECT_EQ(record.line, c.expected);
    EXPECT_EQ(record.content.mentionedType, c.expected);
    core_.sends()[0].callback->onFailure(1);
  }
}

// Reports the same address to an image send and a text send. Only the image has a place for it,
// and the text send must take the call without harm.
TEST_F(IMServiceSendTest, AnUploadedUrlGoesIntoAMediaContentOnly) {
  auto image = std::make_shared<QuorvelImageMessageContent>();
  std::shared_ptr<QuorvelMessage> picture =
      service().sendMedia(Conversation(0, "bob"), image, nullptr, nullptr, nullptr);
  std::shared_ptr<QuorvelMessage> text =
      service().send(Conversation(0, "bob"), Text("t"), nullptr, nullptr);
  for (const auto& s : core_.sends()) {
    // The main queue never runs before the checks below, so the address has to be written into the
    // content during this call.
    s.callback->onMediaUploaded("https://media.example/1");
    s.callback->onFailure(1);
  }
  EXPECT_EQ(image->remoteUrl, "https://media.example/1");
  EXPECT_EQ(std::dynamic_pointer_cast<QuorvelTextMessageContent>(text->content)->text, "t");
}

// Each round makes a message, ends its send with a failure and runs the queue. If an adapter or a
// queued block lived on, it would still hold the message, and the weak pointer taken in the first
// round would not have expired.
TEST_F(IMServiceSendTest, EverySendAdapterGoesWithItsFinalCall) {
  // The adapter holds the message; once it is gone, so is the message.
  std::weak_ptr<QuorvelMessage> watched;
  for (int i = 0; i < 10000; ++i) {
    std::shared_ptr<QuorvelMessage> message =
        service().send(Conversation(0, "bob"), Text("loop"), nullptr, [](int) {});
    if (i == 0) watched = message;
    ASSERT_FALSE(core_.sends().empty());
    core_.sends().back().callback->onFailure(-1);
    // Keeps the fake's list at one entry per round instead of letting it grow to 10000.
    core_.forgetSends();
    main_.RunUntilIdle();
  }
  EXPECT_TRUE(watched.expired());
  foundation::NotificationCenter::Default().RemoveObserver(token_);
}

// One final call each, on the main queue except for the two searches, and the
// adapter is gone afterwards (its blocks hold |alive|).
TEST_F(IMServiceSendTest, EveryResultAdapterCallsOneBlockAndFreesItself) {
  // One adapter and one result for it. run creates the adapter with new and makes the final call,
  // after which the pointer must not be used; hops says whether the block is expected to wait for
  // the main queue.
  struct Case {
    const char* name;
    bool hops;
    std::function<void(std::shared_ptr<int> alive, std::function<void(std::string)> log)> run;
  };
  const std::vector<Case> cases = {
      {"general", true,
       [](auto alive, auto log) {
         (new IMGeneralOperationCallback([alive, log] { log("success"); }, nullptr))->onSuccess();
       }},
      {"general failure", true,
       [](auto alive, auto log) {
         (new IMGeneralOperationCallback(nullptr, [alive, log](int c) {
           log("error " + std::to_string(c));
         }))->onFailure(-100003);
       }},
      {"history", true,
       [](auto alive, auto log) {
         // A message left at its defaults, with no target and no content type, is left out of the
         // result, so three entries come back as two.
         TMessage kept, dropped;
         kept.target = "bob";
         kept.content.type = 1;
         (new IMLoadRemoteMessagesCallback(
              [alive, log](const auto& list) { log("messages " + std::to_string(list.size())); },
              nullptr))
             ->onSuccess({kept, dropped, kept});
       }},
      {"media", true,
       [](auto alive, auto log) {
         // The only case with two calls on one adapter. onProgress must leave it alive, and only
         // onSuccess ends it; both hop to the main queue and must arrive in the order they were
         // made.
         auto* adapter = new GeneralUpdateMediaCallback(
             [alive, log](const std::string& url) { log("url " + url); }, nullptr,
             [alive, log](int64_t u, int64_t t) {
               log("progress " + std::to_string(u) + "/" + std::to_string(t));
             });
         adapter->onProgress(3, 4);
         adapter->onSuccess("https://m/1");
       }},
      {"group", true,
       [](auto alive, auto log) {
         (new IMCreateGroupCallback([alive, log](const std::string& id) { log("group " + id); },
                                    nullptr))
             ->onSuccess("g7");
       }},
      {"chatroom", true,
       [](auto alive, auto log) {
         // The info has no id set. The "cr1" in the expected text is the one given to the
         // adapter's constructor, which passes it on to the room object.
         core::stn::TChatroomInfo info;
         info.title = "room";
         info.memberCount = 4;
         (new IMGetChatroomInfoCallback(
              "cr1",
              [alive, log](const auto& room) {
                log("chatroom " + room->chatroomId.value_or("") + " " + room->title.value_or("") +
                    " " + std::to_string(room->memberCount));
              },
              nullptr))
             ->onSuccess(info);
       }},
      {"chatroom members", true,
       [](auto alive, auto log) {
         // The count is 9 although three ids are listed, so it must come from the info and not
         // from the list's size. The ids are out of order to show that they are not sorted.
         core::stn::TChatroomMemberInfo info;
         info.memberCount = 9;
         info.members = {"c", "a", "b"};
         (new IMGetChatroomMemberInfoCallback(
              [alive, log](const auto& m) {
                std::string text = "members " + std::to_string(m->memberCount);
                for (const auto& id : m->members.value_or(std::vector<std::string>{})) {
                  text += " " + id;
                }
                log(text);
              },
              nullptr))
             ->onSuccess(info);
       }},
      {"channel", true,
       [](auto alive, auto log) {
         core::stn::TChannelInfo info;
         info.channelId = "ch1";
         (new IMCreateChannelCallback(
              [alive, log](const auto& c) { log("channel " + c->channelId.value_or("")); },
              nullptr))
             ->onSuccess(info);
       }},
      {"user search", false,
       [](auto alive, auto log) {
         core::stn::TUserInfo a, b;
         a.userId = "u1";
         b.userId = "u2";
         (new IMSearchUserCallback(
              [alive, log](const auto& users) {
                log("users " + users.at(0)->userId.value_or("") + users.at(1)->userId.value_or(""));
              },
              nullptr))
             ->onSuccess({a, b}, "u", 0);
       }},
      {"empty channel search", false,
       [](auto alive, auto log) {
         (new IMSearchChannelCallback(
              [alive, log](const auto& list) { log("channels " + std::to_string(list.size())); },
              nullptr))
             ->onSuccess({}, "none");
       }},
      {"channel search failure", false,
       [](auto alive, auto log) {
         (new IMSearchChannelCallback(nullptr, [alive, log](int c) {
           log("error " + std::to_string(c));
         }))->onFailure(7);
       }},
  };
  // Looked up by case name with at(), which throws for a name not listed, so a new case needs an
  // entry here too.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"general", {"success"}},
      {"general failure", {"error -100003"}},
      {"history", {"messages 2"}},
      {"media", {"progress 3/4", "url https://m/1"}},
      {"group", {"group g7"}},
      {"chatroom", {"chatroom cr1 room 4"}},
      {"chatroom members", {"members 9 c a b"}},
      {"channel", {"channel ch1"}},
      {"user search", {"users u1u2"}},
      {"empty channel search", {"channels 0"}},
      {"channel search failure", {"error 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    std::vector<std::string> log;
    // Written without a lock: a search writes it on the core thread before the join, and the other
    // cases write it on the main queue after the join, so no two writes overlap.
    bool off_main = false;
    std::thread core_thread([&] {
      // The test's own reference is moved away. From here only the adapter's blocks hold it, so
      // the weak pointer expires exactly when they are destroyed.
      c.run(std::move(alive), [&](std::string entry) {
        off_main = off_main || std::this_thread::get_id() != main_thread_;
        log.push_back(std::move(entry));
      });
    });
    // Once joined, the adapter has had its final call in full. A log that is still empty therefore
    // means the block is waiting for the main queue, not that the thread was slow.
    core_thread.join();
    if (c.hops) {
      EXPECT_TRUE(log.empty()) << "called before the main queue ran";
    }
    main_.RunUntilIdle();
    EXPECT_EQ(log, expected.at(c.name));
    // The searches must have called their block on the core thread, and all the others must have
    // stayed on the main thread throughout.
    EXPECT_EQ(off_main, !c.hops);
    EXPECT_TRUE(watch.expired()) << "the adapter outlived its final call";
  }
}

// The content is swapped during onSuccess itself, on the core's thread, and only the block waits
// for the main queue. By the time the caller hears of the recall, its message already holds the
// notice.
TEST_F(IMServiceSendTest, ARecallTurnsTheMessageIntoANoticeByTheCurrentUser) {
  auto message = std::make_shared<QuorvelMessage>();
  message->messageUid = 4242;
  message->content = Text("oops");
  std::vector<std::string> log;
  auto* adapter =
      new RecallMessageCallback([&] { log.push_back("recalled"); },
                                [&](int c) { log.push_back(std::to_string(c)); }, message);
  core_.fireFromCoreThread([&] { adapter->onSuccess(); });
  auto notice = std::dynamic_pointer_cast<QuorvelRecallMessageContent>(message->content);
  ASSERT_NE(notice, nullptr);
  // The operator is the user id set on the network service in SetUp; nothing passed to the adapter
  // names a user.
  EXPECT_EQ(notice->operatorUserId, "alice");
  EXPECT_EQ(notice->messageUid, 4242);
  EXPECT_TRUE(log.empty());
  main_.RunUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"recalled"});
}

TEST_F(IMServiceSendTest, AnInsertReturnsTheMessageAsStored) {
  auto delegate = std::make_shared<SendDelegate>();
  network().setReceiveMessageDelegate(delegate);
  // sender and status are what the caller passes; storedFrom, direction and storedStatus are what
  // must come back. The status decides the direction: status 2 from "bob" is stored as outgoing
  // from "alice", the current user, while status 6 stays incoming from "bob".
  struct Case {
    const char* name;
    std::shared_ptr<QuorvelConversation> conversation;
    std::optional<std::string> sender;
    int64_t status;
    int64_t serverTime;
    const char* storedFrom;
    int64_t direction;
    int64_t storedStatus;
  };
  const Case cases[] = {
      // A private conversation's incoming message is from its target.
      {"received private", Conversation(0, "carol"), "bob", 5, 1234567, "carol", 1, 5},
      {"received group", Conversation(1, "g1"), "bob", 6, 0, "bob", 1, 6},
      {"own draft", Conversation(1, "g1"), "bob", 2, 0, "alice", 0, 2},
      // 4 is the last of the outgoing statuses, 5 the first received one.
      {"last outgoing status", Conversation(1, "g1"), "bob", 4, 0, "alice", 0, 4},
      // Only the low 32 bits of the status count (4294967301 is 5 there).
      {"wide status", Conversation(1, "g1"), "dave", 4294967301, 0, "dave", 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The delegate serves every case, so its list is emptied to make the count of one below belong
    // to this insert.
    delegate->batches.clear();
    std::shared_ptr<QuorvelMessage> message =
        service().insert(c.conversation, c.sender, Text("in"), c.status, true, c.serverTime);
    ASSERT_GT(message->messageId, 0);
    // Read back from the store, so that the returned message is compared with the row and not with
    // the arguments.
    const TMessage stored = core::stn::MessageDB::Instance()->GetMessageById(message->messageId);
    EXPECT_EQ(stored.from, c.storedFrom);
    EXPECT_EQ(message->fromUser, c.storedFrom);
    EXPECT_EQ(message->direction, c.direction);
    EXPECT_EQ(message->status, c.storedStatus);
    EXPECT_EQ(message->serverTime, stored.timestamp);
    if (c.serverTime > 0) {
      // A positive time is kept as given: 1234567 is not rounded to a whole thousand, whereas the
      // time filled in for 0 is.
      EXPECT_EQ(stored.timestamp, c.serverTime);
    } else {
      EXPECT_EQ(stored.timestamp % 1000, 0);
    }
    ASSERT_EQ(delegate->batches.size(), 1u);
    // Shared pointers compare by address, so the delegate must be given the very object that
    // insert returned, not a copy.
    EXPECT_EQ(delegate->batches[0].first, std::vector<std::shared_ptr<QuorvelMessage>>{message});
    EXPECT_FALSE(delegate->batches[0].second);
    // The main queue has not run since the insert, so the delegate is called within insert, on the
    // caller's thread.
    EXPECT_EQ(delegate->thread, main_thread_);
  }
  // A chatroom's messages are not stored; nothing is told without notify.
  delegate->batches.clear();
  EXPECT_LE(service().insert(Conversation(2, "room"), "bob", Text("x"), 5, false, 0)->messageId, 0);
  EXPECT_TRUE(delegate->batches.empty());
}

// Updates one row twice through its local id and reads it back each time: first for the new text,
// then for an extra set on the same content object.
TEST_F(IMServiceSendTest, AContentUpdateReplacesTheStoredContentAndKeepsTheEncodedExtra) {
  std::shared_ptr<QuorvelMessage> message =
      service().insert(Conversation(1, "g1"), "bob", Text("before"), 5, false, 0);
  auto after = Text("after");
  service().updateMessage(message->messageId, after);
  TMessage stored = core::stn::MessageDB::Instance()->GetMessageById(message->messageId);
  EXPECT_EQ(stored.content.searchableContent, "after");
  after->extra = "own";
  service().updateMessage(message->messageId, after);
  EXPECT_EQ(core::stn::MessageDB::Instance()->GetMessageById(message->messageId).content.extra,
            "own");
}

}  // namespace
