/*
 * Checks how the IM service learns message content classes and uses them to turn payloads into
 * contents. Registering a class files it under its content type and passes the type and flags to a
 * sink, which the fixture records. messageContentFromPayload then looks the payload's type up in
 * that same map and falls back to an unknown content when no class is registered. The map and the
 * sink belong to the shared service, so the fixture clears both before and after each test.
 */
#include "LegacyIM/Service/QuorvelIMService.h"

#include <gtest/gtest.h>

#include <vector>

#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

// Both values lie beyond 32 bits, one above and one below, so a single class tests both ends of
// the clamp.
struct HugeType : QuorvelMessageContent {
  static int64_t getContentType() { return int64_t(1) << 40; }
  static int64_t getContentFlags() { return -(int64_t(1) << 40); }
};
// Inherits the text content's type, 1, and so competes with it for the same place in the map.
struct OtherText : QuorvelTextMessageContent {};

class QuorvelContentRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    service().setMessageContentMaps({});
    // The sink captures this and must be removed in TearDown, before the fixture is destroyed.
    service().setMessageFlagSink([this](int32_t type, int32_t flags) {
      flags_.push_back({type, flags});
    });
  }
  void TearDown() override {
    service().setMessageFlagSink(nullptr);
    service().setMessageContentMaps({});
  }
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  std::vector<std::pair<int32_t, int32_t>> flags_;
};

TEST_F(QuorvelContentRegistry, RegistersByTypeAndHandsOnFlags) {
  for (const auto& c : QuorvelRegisteredContentClasses()) service().registerMessageContent(c);
  // Equal sizes also show that no two of the listed classes share a type, since one would have
  // replaced the other.
  EXPECT_EQ(service().MessageContentMaps().size(), QuorvelRegisteredContentClasses().size());
  EXPECT_EQ(flags_.front(), std::make_pair(1, 3));

  // A class without a type is ignored; a huge type is clamped to 32 bits.
  service().registerMessageContent({"NoType", nullptr, nullptr, nullptr});
  service().registerMessageContent(QuorvelMessageContentClass::of<HugeType>("HugeType"));
  // 2^40 becomes INT32_MAX and -2^40 becomes INT32_MIN.
  EXPECT_EQ(flags_.back(), std::make_pair(INT32_MAX, INT32_MIN));
  EXPECT_EQ(service().MessageContentMaps().count(INT32_MAX), 1u);

  // A later class for one type replaces the earlier.
  service().registerMessageContent(QuorvelMessageContentClass::of<OtherText>("OtherText"));
  EXPECT_EQ(service().MessageContentMaps().at(1).name, "OtherText");
}

TEST_F(QuorvelContentRegistry, PayloadsBecomeTheirContents) {
  service().registerMessageContent(
      QuorvelMessageContentClass::of<QuorvelTextMessageContent>("QuorvelTextMessageContent"));
  auto text = std::make_shared<QuorvelMessagePayload>();
  text->contentType = 1;
  text->searchableContent = "hello";
  auto content = service().messageContentFromPayload(text);
  auto as_text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(content);
  ASSERT_NE(as_text, nullptr);
  EXPECT_EQ(as_text->text, "hello");

  auto other = std::make_shared<QuorvelMessagePayload>();
  other->contentType = 9;  // a protocol kind without a class
  auto unknown = std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(
      service().messageContentFromPayload(other));
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->originalType, 9);
  // The unknown content gives back the very payload it was made from, so a kind without a class
  // loses nothing when it is encoded again.
  EXPECT_EQ(unknown->encode(), other);

  // The type is clamped, not cut to its low 32 bits: this is not a text.
  auto wide = std::make_shared<QuorvelMessagePayload>();
  // This is 4294967297, whose low 32 bits are 1, the text type. Clamped, it becomes 2147483647 and
  // matches no class.
  wide->contentType = (int64_t(1) << 32) + 1;
  EXPECT_NE(std::dynamic_pointer_cast<QuorvelUnknownMessageContent>(
                service().messageContentFromPayload(wide)),
            nullptr);

  // Even a null payload yields a content, so callers need not check the result for null.
  EXPECT_NE(service().messageContentFromPayload(nullptr), nullptr);
}

}  // namespace
