#include "LegacyIM/Service/QuorvelContentRegistration.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "LegacyIM/Service/QuorvelContentSamples_test.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "core/proto/src/db/store_test_env.h"

namespace {

using core::stn::MessageDB;
using core::stn::TMessage;

class QuorvelContentRegistrationTest : public core::stn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    service().setMessageContentMaps({});
    QuorvelContentRegistration::registerContentClasses(service(), *store());
  }
  void TearDown() override {
    service().setMessageFlagSink(nullptr);
    service().setMessageContentMaps({});
    StoreTest::TearDown();
  }
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  static MessageDB* store() { return MessageDB::Instance(); }
};

TEST_F(QuorvelContentRegistrationTest, EveryClassAndItsFlagsReachTheStore) {
  const auto& classes = QuorvelRegisteredContentClasses();
  EXPECT_EQ(classes.size(), 41u);
  EXPECT_EQ(service().MessageContentMaps().size(), classes.size());
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    const int32_t type = int32_t(c.getContentType());
    EXPECT_EQ(service().MessageContentMaps().at(type).name, c.name);
    EXPECT_EQ(store()->GetMessageFlag(type), int32_t(c.getContentFlags()));
  }
  // A few of the table's rows, so that a wrong constant in a class shows.
  EXPECT_EQ(store()->GetMessageFlag(1), 3);    // text: stored and counted
  EXPECT_EQ(store()->GetMessageFlag(80), 1);   // recall: stored
  EXPECT_EQ(store()->GetMessageFlag(91), 4);   // typing: transient
  EXPECT_EQ(store()->GetMessageFlag(95), 4);   // business notification
  EXPECT_EQ(store()->GetMessageFlag(505), 3);  // schedule
  EXPECT_EQ(store()->GetMessageFlag(9), 1);    // a kind without a class
}

// Each sample sent into the store and loaded back: stored kinds come back
// as the same content, transient ones are never stored.
TEST_F(QuorvelContentRegistrationTest, SamplesThroughTheStore) {
  ASSERT_TRUE(OpenCurrent());
  int64_t now = 1700000000000;
  for (const auto& sample : quorvel_samples::FilledContents()) {
    SCOPED_TRACE(typeid(*sample).name());
    QuorvelMessage m;
    m.conversation = QuorvelConversation::initWithConversationType(0, "bob", 0);
    m.content = sample;
    TMessage record = QuorvelCoreConversions::messageRecordForSending(m, "alice", ++now);
    const bool stored = (store()->GetMessageFlag(record.content.type) & MessageDB::kFlagPersist);
    const int64_t id = store()->InsertMessage(record);
    if (!stored) {
      EXPECT_EQ(id, 0);
      continue;
    }
    ASSERT_GT(id, 0);
    std::shared_ptr<QuorvelMessage> loaded =
        QuorvelCoreConversions::message(store()->GetMessageById(id));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->messageId, id);
    EXPECT_EQ(loaded->fromUser, "alice");
    EXPECT_EQ(loaded->serverTime, now);
    ASSERT_NE(loaded->content, nullptr);
    if (record.content.type != 0) {
      EXPECT_EQ(std::type_index(typeid(*loaded->content)), std::type_index(typeid(*sample)));
    }
    const auto again = QuorvelCoreConversions::contentRecord(*loaded->content);
    EXPECT_EQ(again.type, record.content.type);
    EXPECT_EQ(again.searchableContent, record.content.searchableContent);
    EXPECT_EQ(again.content, record.content.content);
    EXPECT_EQ(again.binaryContent, record.content.binaryContent);
    EXPECT_EQ(again.mediaType, record.content.mediaType);
    EXPECT_EQ(again.remoteMediaUrl, record.content.remoteMediaUrl);
    EXPECT_EQ(again.localMediaPath, record.content.localMediaPath);
    EXPECT_EQ(again.mentionedType, record.content.mentionedType);
    EXPECT_EQ(again.mentionedTargets, record.content.mentionedTargets);
    EXPECT_EQ(again.extra, record.content.extra);
  }
}

}  // namespace
