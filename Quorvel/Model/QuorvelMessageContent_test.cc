/*
 * Pins down the defaults of the base message content and the small rules of the conversation,
 * unread count, user and group classes. The tests build objects in memory and compare fields
 * directly, with no shared fixture.
 */
#include "Quorvel/Model/QuorvelMessageContent.h"

#include <gtest/gtest.h>

#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelConversationInfo.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUnreadCount.h"
#include "Quorvel/Model/QuorvelUserInfo.h"

namespace {

// Covers both digest paths of a message: absent without a content, then the base class's
// placeholder once a content is attached.
TEST(QuorvelMessageContent, BaseContract) {
  QuorvelMessage message;
  EXPECT_EQ(message.digest(), std::nullopt);
  message.content = std::make_shared<QuorvelMessageContent>();
  EXPECT_EQ(message.digest(), "Unimplemented digest function");

  QuorvelMessageContent content;
  content.extra = "x";
  auto payload = content.encode();
  EXPECT_EQ(payload->contentType, 0);
  EXPECT_EQ(payload->extra, "x");
  EXPECT_FALSE(payload->searchableContent || payload->content || payload->binaryContent ||
               payload->mentionedTargets || payload->pushContent || payload->localContent);
  // The base encoder builds the plain payload class, so a cast to the media payload must fail.
  EXPECT_EQ(std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(payload), nullptr);

  // extra still holds "x" here, which proves that an absent payload clears the field instead of
  // leaving it.
  content.decode(nullptr);
  EXPECT_EQ(content.extra, std::nullopt);
  EXPECT_EQ(QuorvelMessageContent::getContentType(), 0);
  EXPECT_EQ(QuorvelMessageContent::getContentFlags(), 0);
}

TEST(QuorvelInfoClasses, ConversationEqualityAndRawTypes) {
  auto a = QuorvelConversation::initWithConversationType(1, "g1", 0);
  auto b = QuorvelConversation::initWithConversationType(1, "g1", 0);
  // Two absent targets count as equal, while an absent one differs from "g1" whichever side the
  // comparison starts from.
  auto none1 = QuorvelConversation::initWithConversationType(1, std::nullopt, 0);
  auto none2 = QuorvelConversation::initWithConversationType(1, std::nullopt, 0);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(none1->isEqual(none2.get()));
  EXPECT_FALSE(a->isEqual(none1.get()));
  EXPECT_FALSE(none1->isEqual(a.get()));
  // Type and target match here; the third argument alone, 1 against 0, breaks equality.
  EXPECT_FALSE(a->isEqual(QuorvelConversation::initWithConversationType(1, "g1", 1).get()));
  EXPECT_FALSE(a->isEqual(nullptr));

  // An unknown raw type falls back to 0 when a conversation is built: 4 becomes 0, while 3 is
  // kept.
  EXPECT_EQ(QuorvelConversation::initWithConversationType(4, "x", 0)->conversationType, 0);
  EXPECT_EQ(QuorvelConversation::initWithConversationType(3, "x", 0)->conversationType, 3);
  // The bare conversion reports an unknown value as absent, so it can be told apart from a real
  // type 0.
  EXPECT_EQ(conversationTypeFromRawValue(-1), std::nullopt);
  EXPECT_EQ(conversationTypeFromRawValue(2), QuorvelConversationType::chatroom);
}

TEST(QuorvelInfoClasses, CountsCloneAndDefaults) {
  auto count = QuorvelUnreadCount::countOf(3, 1, 0);
  EXPECT_EQ(count->unread, 3);
  EXPECT_EQ(count->unreadMention, 1);
  EXPECT_EQ(count->unreadMentionAll, 0);

  QuorvelUserInfo from;
  from.userId = "u1";
  from.gender = 2;
  from.verified = true;
  from.updatedAt = 99;
  QuorvelUserInfo into;
  // Set beforehand so that the copy has something to overwrite; a clone that skipped absent fields
  // would leave "stale" behind.
  into.nickname = "stale";
  into.cloneFrom(&from);
  EXPECT_EQ(into.userId, "u1");
  EXPECT_EQ(into.nickname, std::nullopt);  // absent copies as absent
  EXPECT_EQ(into.gender, 2);
  EXPECT_TRUE(into.verified);
  EXPECT_EQ(into.updatedAt, 99);
  // A null source changes nothing: the id copied just before must still be there.
  into.cloneFrom(nullptr);
  EXPECT_EQ(into.userId, "u1");

  EXPECT_EQ(QuorvelGroupInfo().extra, std::nullopt);
  QuorvelConversationInfo info;
  EXPECT_FALSE(info.isTop || info.isSilent || info.conversation || info.unreadCount);
}

}  // namespace
