// For the IM service's tests over a real store: a fresh encrypted database in
// a temporary folder (account "alice"), every content class registered, the
// fake core in place of the protocol, a main queue the test runs, and blocks
// that write what they were called with into one event list.
#ifndef LEGACYIM_SERVICE_QUORVELIMSERVICESTORE_TEST_H_
#define LEGACYIM_SERVICE_QUORVELIMSERVICESTORE_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelConversation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/fake_core/fake_core.h"

namespace qtest {

class IMServiceStoreTest : public core::stn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    for (const auto& c : QuorvelRegisteredContentClasses()) service().registerMessageContent(c);
    QuorvelNetworkService::sharedInstance().setUserId("alice");
  }
  void TearDown() override {
    main_.RunUntilIdle();
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
    StoreTest::TearDown();
  }

  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  static core::stn::MessageDB& store() { return *core::stn::MessageDB::Instance(); }
  static std::shared_ptr<QuorvelConversation> Conversation(int64_t type, const std::string& target,
                                                           int64_t line = 0) {
    return QuorvelConversation::initWithConversationType(type, target, line);
  }

  // Stores a text message and returns its local id.
  struct Row {
    int32_t type = 1;
    std::string target = "g1";
    int32_t line = 0;
    int64_t time = 0;
    int32_t status = 6;
    int32_t direction = 1;
    std::string from = "bob";
    std::string text = "text";
    int64_t uid = 0;
    int32_t contentType = 1;
    int32_t mediaType = 0;
  };
  static int64_t Put(const Row& row) {
    core::stn::TMessage m;
    m.conversationType = row.type;
    m.target = row.target;
    m.line = row.line;
    m.from = row.from;
    m.direction = row.direction;
    m.status = row.status;
    m.timestamp = row.time;
    m.messageUid = row.uid;
    m.content.type = row.contentType;
    m.content.searchableContent = row.text;
    m.content.mediaType = row.mediaType;
    const int64_t id = store().InsertMessage(m);
    EXPECT_GT(id, 0);
    store().UpdateConversationTimestamp(row.type, row.target, row.line, row.time);
    return id;
  }

  QuorvelIMService::SuccessBlock LogSuccess() {
    return [this] { events_.push_back("success"); };
  }
  QuorvelIMService::ErrorBlock LogError() {
    return [this](int code) { events_.push_back("error " + std::to_string(code)); };
  }
  // Runs the main queue, then hands over what the blocks wrote so far.
  std::vector<std::string> Events() {
    main_.RunUntilIdle();
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  FakeCore core_;
  std::vector<std::string> events_;
};

}  // namespace qtest

#endif  // LEGACYIM_SERVICE_QUORVELIMSERVICESTORE_TEST_H_
