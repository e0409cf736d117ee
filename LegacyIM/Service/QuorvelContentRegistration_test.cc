/*
 * Checks that registration carries every content class and its flags into the shared IM service
 * and the local store, and that contents survive a trip through that store. The fixture registers
 * the classes afresh for each test, since service and store are process-wide. One test compares
 * both registries with the class list, one pins each class to a written table, and one inserts
 * filled samples, loads them back and encodes them again, relying on the flags from SetUp.
 */
#include "LegacyIM/Service/QuorvelContentRegistration.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "LegacyIM/Service/QuorvelContentSamples_test.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "Quorvel/Model/QuorvelNotificationMessageContent.h"
#include "core/proto/src/db/store_test_env.h"

namespace {

using core::stn::MessageDB;
using core::stn::TMessage;

class QuorvelContentRegistrationTest : public core::stn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The shared service may still hold classes from an earlier test; once emptied, its map can be
    // compared in size with the class list.
    service().setMessageContentMaps({});
    QuorvelContentRegistration::registerContentClasses(service(), *store());
  }
  void TearDown() override {
    // The sink goes first: it holds a raw pointer to the store, and the shared service outlives
    // this fixture, so no later registration may reach the store through it.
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
  // The map is keyed by type, so two classes with the same type would share an entry and leave it
  // smaller than the list.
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
  // Type 9 has no row in the table below, so this 1 comes from the store itself and not from the
  // registration in SetUp.
  EXPECT_EQ(store()->GetMessageFlag(9), 1);    // a kind without a class
}

// The content type table row by row, in the order the app layer registers
// the classes: type, flags, base and the media type each class's encode
// writes (-1: a plain payload).
TEST_F(QuorvelContentRegistrationTest, TheContentTypeTable) {
  enum Base { kPlain, kMedia, kNotice };
  struct Row {
    const char* name;
    int64_t type;
    int64_t flags;
    Base base;
    // Numbered apart from type: an image is type 3 with media 1, a file is type 5 with media 4.
    int64_t media;
  };
  const Row rows[] = {
      {"QuorvelTextMessageContent", 1, 3, kPlain, -1},
      {"QuorvelAudioMessageContent", 2, 3, kMedia, 2},
      {"QuorvelImageMessageContent", 3, 3, kMedia, 1},
      {"QuorvelVideoMessageContent", 6, 3, kMedia, 3},
      {"QuorvelFileMessageContent", 5, 3, kMedia, 4},
      {"QuorvelStickerMessageContent", 7, 3, kMedia, 7},
      {"QuorvelLocationMessageContent", 4, 3, kPlain, -1},
      {"QuorvelCompositeMessageContent", 11, 3, kMedia, 4},
      {"QuorvelPollMessageContent", 503, 3, kPlain, -1},
      {"QuorvelPollVoteMessageContent", 504, 1, kPlain, -1},
      {"QuorvelScheduleMessageContent", 505, 3, kPlain, -1},
      {"QuorvelCardMessageContent", 10, 3, kPlain, -1},
      {"QuorvelLinkMessageContent", 8, 3, kPlain, -1},
      {"QuorvelRichNotificationMessageContent", 12, 3, kPlain, -1},
      {"QuorvelArticlesMessageContent", 13, 3, kPlain, -1},
      {"QuorvelStreamingTextGeneratingMessageContent", 14, 4, kPlain, -1},
      {"QuorvelStreamingTextGeneratedMessageContent", 15, 3, kPlain, -1},
      {"QuorvelNotDeliveredMessageContent", 16, 1, kPlain, -1},
      {"QuorvelMeetingMinutesMessageContent", 25, 3, kPlain, -1},
      {"QuorvelTranscriptionMessageContent", 26, 4, kPlain, -1},
      {"QuorvelCallStartMessageContent", 400, 1, kPlain, -1},
      {"QuorvelCallAddParticipantMessageContent", 406, 1, kNotice, -1},
      {"QuorvelMultiCallOngoingMessageContent", 416, 4, kPlain, -1},
      {"QuorvelRecallMessageContent", 80, 1, kNotice, -1},
      {"QuorvelDeletedMessageContent", 81, 1, kNotice, -1},
      {"QuorvelTipNotificationContent", 90, 1, kNotice, -1},
      {"QuorvelTypingMessageContent", 91, 4, kPlain, -1},
      {"QuorvelBusinessNotificationMessageContent", 95, 4, kPlain, -1},
      {"QuorvelCreateGroupNotificationContent", 104, 1, kNotice, -1},
      {"QuorvelDismissGroupNotificationContent", 108, 1, kNotice, -1},
      {"QuorvelAddGroupMemberNotificationContent", 105, 1, kNotice, -1},
      {"QuorvelTransferGroupOwnerNotificationContent", 109, 1, kNotice, -1},
      {"QuorvelChangeGroupNameNotificationContent", 110, 1, kNotice, -1},
      {"QuorvelChangeGroupAvatarNotificationContent", 112, 1, kNotice, -1},
      {"QuorvelModifyGroupAliasNotificationContent", 111, 1, kNotice, -1},
      {"QuorvelGroupMuteNotificationContent", 113, 1, kNotice, -1},
      {"QuorvelGroupPrivateChatNotificationContent", 115, 1, kNotice, -1},
      {"QuorvelGroupSetManagerNotificationContent", 117, 1, kNotice, -1},
      {"QuorvelGroupJoinTypeNotificationContent", 114, 1, kNotice, -1},
      {"QuorvelKickoffGroupMemberNotificationContent", 106, 1, kNotice, -1},
      {"QuorvelQuitGroupNotificationContent", 107, 1, kNotice, -1},
  };
  const auto& classes = QuorvelRegisteredContentClasses();
  // Has to stop the test on a mismatch, because the loop indexes rows by the class list's length
  // and one extra class would read past the table's end.
  ASSERT_EQ(classes.size(), std::size(rows));
  for (size_t i = 0; i < classes.size(); ++i) {
    const Row& row = rows[i];
    const QuorvelMessageContentClass& c = classes[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(c.name, row.name);
    EXPECT_EQ(c.getContentType(), row.type);
    EXPECT_EQ(c.getContentFlags(), row.flags);
    EXPECT_EQ(store()->GetMessageFlag(int32_t(row.type)), row.flags);
    EXPECT_EQ(service().MessageContentMaps().at(int32_t(row.type)).name, row.name);

    const std::shared_ptr<QuorvelMessageContent> content = c.make();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(dynamic_cast<QuorvelMediaMessageContent*>(content.get()) != nullptr,
              row.base == kMedia);
    EXPECT_EQ(dynamic_cast<QuorvelNotificationMessageContent*>(content.get()) != nullptr,
              row.base == kNotice);

    // Set through the base class, extra must come out of each class's own encode; one that builds
    // its payload without the base's fields fails below.
    content->extra = "x";
    const std::shared_ptr<QuorvelMessagePayload> payload = content->encode();
    ASSERT_NE(payload, nullptr);
    // The business notification keeps the base encode, and so type 0.
    EXPECT_EQ(payload->contentType, row.type == 95 ? 0 : row.type);
    EXPECT_EQ(payload->extra, "x");
    auto media = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(payload);
    // A payload of another class gives a null cast and counts as -1, so a plain row fails if its
    // encode starts to return a media payload, and a media row fails if it stops.
    EXPECT_EQ(media ? media->mediaType : -1, row.media);
  }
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
    // Raising now before its use gives each sample its own time, 1700000000001 for the first, and
    // leaves now equal to the time checked after loading.
    TMessage record = QuorvelCoreConversions::messageRecordForSending(m, "alice", ++now);
    // The record's type decides, not the sample's class: the business notification encodes as type
    // 0, so its own flags of 4 play no part. Text's 3 has the persist bit set, typing's 4 does
    // not.
    const bool stored = (store()->GetMessageFlag(record.content.type) & MessageDB::kFlagPersist);
    const int64_t id = store()->InsertMessage(record);
    // A transient record must give 0 for its row id, which leaves nothing to load and compare.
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
    // Type 0 has no class in the content table, so such a record cannot come back as the sample's
    // own class. For other types the exact dynamic class must match; a base class would not do.
    if (record.content.type != 0) {
      EXPECT_EQ(std::type_index(typeid(*loaded->content)), std::type_index(typeid(*sample)));
    }
    // Comparing encoded records needs no equality operator on the content classes: a field lost on
    // loading shows as a difference in the strings or bytes it is encoded into.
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
