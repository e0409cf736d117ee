// The composite (forwarded messages) and meeting-minutes contents.
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"

#include <gtest/gtest.h>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"

namespace {

class QuorvelComposite : public ::testing::Test {
 protected:
  void SetUp() override {
    QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({});
    for (const auto& c : QuorvelRegisteredContentClasses()) {
      QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
    }
  }
  void TearDown() override { QuorvelIMService::sharedQuorvelIMService().setMessageContentMaps({}); }

  static std::shared_ptr<QuorvelMessage> Message(std::shared_ptr<QuorvelMessageContent> content,
                                                 std::optional<std::string> target = "u2") {
    auto m = std::make_shared<QuorvelMessage>();
    m->conversation = QuorvelConversation::initWithConversationType(0, target, 0);
    m->content = std::move(content);
    m->fromUser = "u1";
    m->messageUid = 4294967298;
    m->serverTime = 1700000000123;
    return m;
  }
  static std::shared_ptr<QuorvelMessagePayload> Binary(std::string json,
                                                       std::optional<std::string> url = {}) {
    auto p = std::make_shared<QuorvelMediaMessagePayload>();
    p->binaryContent = std::move(json);
    p->remoteMediaUrl = std::move(url);
    return p;
  }
};

TEST_F(QuorvelComposite, EmbedsMessagesThroughTheirOwnContents) {
  auto bitmap = std::make_shared<platform::uikit::CGImage>(90, 60);
  auto location = std::make_shared<QuorvelLocationMessageContent>(
      QuorvelCoordinate{1, 2}, "L", platform::uikit::UIImage::imageWithCGImage(bitmap));
  QuorvelCompositeMessageContent composite;
  composite.title = "记录";
  composite.messages = {Message(std::make_shared<QuorvelTextMessageContent>("T")),
                        Message(location), Message(nullptr), std::make_shared<QuorvelMessage>()};
  auto p = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(composite.encode());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->contentType, 11);
  EXPECT_EQ(p->mediaType, 4);
  EXPECT_EQ(p->searchableContent, "T L");
  auto ms = QuorvelJSON::objectFromText(p->binaryContent)["ms"];
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_TRUE(ms[0].contains("csc"));
  EXPECT_FALSE(ms[0].contains("cc"));
  EXPECT_TRUE(ms[1].contains("cc") && ms[1].contains("cbc"));

  QuorvelCompositeMessageContent back;
  back.decode(p);
  EXPECT_TRUE(back.loaded);
  EXPECT_EQ(back.title, "记录");
  ASSERT_EQ(back.messages.size(), 2u);
  EXPECT_EQ(back.messages[0]->messageUid, 4294967298);
  EXPECT_EQ(back.messages[0]->serverTime, 1700000000123);
  EXPECT_EQ(back.messages[0]->fromUser, "u1");
  auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(back.messages[0]->content);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "T");
  auto place = std::dynamic_pointer_cast<QuorvelLocationMessageContent>(back.messages[1]->content);
  ASSERT_NE(place, nullptr);
  EXPECT_NE(place->thumbnail, nullptr);
  EXPECT_EQ(back.digest(nullptr), "[聊天记录] 记录");
}

TEST_F(QuorvelComposite, NestedCompositeAndDroppedTargets) {
  auto inner = std::make_shared<QuorvelCompositeMessageContent>();
  inner->messages = {Message(std::make_shared<QuorvelTextMessageContent>("deep"))};
  QuorvelCompositeMessageContent outer;
  outer.messages = {Message(inner),
                    Message(std::make_shared<QuorvelTextMessageContent>("x"), std::nullopt)};
  QuorvelCompositeMessageContent back;
  back.decode(outer.encode());
  ASSERT_EQ(back.messages.size(), 1u);  // the one without a target is dropped
  auto nested =
      std::dynamic_pointer_cast<QuorvelCompositeMessageContent>(back.messages[0]->content);
  ASSERT_NE(nested, nullptr);
  ASSERT_EQ(nested->messages.size(), 1u);
  EXPECT_EQ(nested->messages[0]->digest(), "deep");
  EXPECT_EQ(back.digest(nullptr), "[聊天记录]");
}

TEST_F(QuorvelComposite, WideIntegersAndLoaded) {
  QuorvelCompositeMessageContent c;
  c.decode(Binary(R"({"ms":[{"target":"t","uid":{"high":1,"low":2}},{"target":"t","uid":"5"}]})"));
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0]->messageUid, 4294967298);
  EXPECT_EQ(c.messages[1]->messageUid, 0);

  c.decode(Binary(R"({"ms":[]})", "https://files.example/r"));
  EXPECT_FALSE(c.loaded);
  c.decode(Binary(R"({"ms":[]})", ""));
  EXPECT_TRUE(c.loaded);
  c.decode(Binary(R"({"ms":[{"target":"t"},5]})"));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_TRUE(c.loaded);

  // Only the ends of the whole digest are cut: the blank after the bracket
  // and the title's own leading blank stay.
  c.title = " t ";
  EXPECT_EQ(c.digest(nullptr), "[聊天记录]  t");
}

TEST(QuorvelMeetingMinutes, IdAsJsonOrBase64) {
  QuorvelMeetingMinutesMessageContent minutes;
  EXPECT_EQ(minutes.digest(nullptr), "[会议纪要]");
  minutes.meetingId = "";
  EXPECT_EQ(minutes.encode()->binaryContent, std::nullopt);
  minutes.meetingId = "m1";
  minutes.text = "notes";
  QuorvelMeetingMinutesMessageContent back;
  back.decode(minutes.encode());
  EXPECT_EQ(back.meetingId, "m1");
  EXPECT_EQ(back.digest(nullptr), "notes");

  auto p = std::make_shared<QuorvelMessagePayload>();
  p->binaryContent = "eyJtZWV0aW5nSWQiOiJtMSJ9";  // {"meetingId":"m1"}
  p->content = "Title";
  back.decode(p);
  EXPECT_EQ(back.meetingId, "m1");
  EXPECT_EQ(back.digest(nullptr), "Title");
}

}  // namespace
