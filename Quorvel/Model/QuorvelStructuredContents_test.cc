// Card, link, location, poll, vote, schedule, articles and rich notification.
#include <gtest/gtest.h>

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "platform/graphics/image_codec.h"

namespace {

// Builds a payload with just the fields a test wants to decode. Anything left out stays absent,
// which keeps a missing field apart from an empty one.
std::shared_ptr<QuorvelMessagePayload> With(std::optional<std::string> binary,
                                            std::optional<std::string> content = std::nullopt,
                                            std::optional<std::string> searchable = std::nullopt) {
  auto p = std::make_shared<QuorvelMessagePayload>();
  p->binaryContent = std::move(binary);
  p->content = std::move(content);
  p->searchableContent = std::move(searchable);
  return p;
}

// Covers how the card's shown name falls back, both when writing and when reading.
TEST(QuorvelCardMessageContent, NamesAndJson) {
  QuorvelCardMessageContent card;
  card.targetId = "u7";
  auto p = card.encode();
  EXPECT_EQ(p->searchableContent, "u7");
  EXPECT_EQ(p->binaryContent, R"({"t":0})");
  EXPECT_EQ(card.digest(nullptr), "[联系人] u7");
  // An empty display name still counts as given: it replaces the id in the search text, yet the
  // JSON stays the same.
  card.displayName = "";
  EXPECT_EQ(card.encode()->searchableContent, "");
  EXPECT_EQ(card.encode()->binaryContent, R"({"t":0})");

  QuorvelCardMessageContent back;
  // The type is text here, so it reads as 0 and not 1, and the name in "d" wins over the search
  // text.
  back.decode(With(R"({"t":"1","d":"Dee","n":"dee"})", "u7", "other"));
  EXPECT_EQ(back.cardType, 0);
  EXPECT_EQ(back.displayName, "Dee");
  EXPECT_EQ(back.name, "dee");
  back.decode(With(R"({"n":"dee"})", "u7", "dee"));
  EXPECT_EQ(back.displayName, "dee");  // from the search text
  EXPECT_EQ(QuorvelCardMessageContent().digest(nullptr), "[联系人] 联系人");
}

// Shows the digest falling back from the title to the address and then to a label, and the two
// forms in which the JSON is read.
TEST(QuorvelLinkMessageContent, JsonOrStrictBase64) {
  // Neither the title nor the empty second argument shows up in the JSON.
  auto link = QuorvelLinkMessageContent::initWithTitle("T", "");
  EXPECT_EQ(link->encode()->binaryContent, "{}");
  EXPECT_EQ(link->digest(nullptr), "T");

  QuorvelLinkMessageContent back;
  back.decode(With(R"({"u":"https://a.example"})"));
  EXPECT_EQ(back.url, "https://a.example");
  EXPECT_EQ(back.digest(nullptr), "https://a.example");
  back.decode(With("eyJ1IjoiaHR0cHM6Ly9hLmV4YW1wbGUifQ=="));  // the same JSON in Base64
  EXPECT_EQ(back.url, "https://a.example");
  back.decode(With("eyJ1IjoiaHR0cHM6Ly9h\nLmV4YW1wbGUifQ=="));  // a line break: not strict Base64
  // The refused text also clears the address left by the decode before it.
  EXPECT_EQ(back.url, std::nullopt);
  EXPECT_EQ(back.digest(nullptr), "[链接]");
}

// Takes a location with a picture through encode and decode, then tries one that has nothing set.
TEST(QuorvelLocationMessageContent, CoordinateAndMapPicture) {
  auto bitmap = std::make_shared<platform::uikit::CGImage>(360, 360);
  QuorvelLocationMessageContent location({31.2, 121.5}, "外滩",
                                         platform::uikit::UIImage::imageWithCGImage(bitmap));
  ASSERT_NE(location.thumbnail(), nullptr);
  // The height is the tighter limit: 360 by 360 is scaled by 120/360, so the width becomes 120 and
  // not 180.
  EXPECT_EQ(location.thumbnail()->size().width, 120);  // fits 180 by 120
  auto p = location.encode();
  EXPECT_EQ(p->searchableContent, "外滩");
  ASSERT_TRUE(p->binaryContent);
  QuorvelLocationMessageContent back;
  back.decode(p);
  ASSERT_TRUE(back.coordinate);
  EXPECT_DOUBLE_EQ(back.coordinate->latitude, 31.2);
  EXPECT_DOUBLE_EQ(back.coordinate->longitude, 121.5);
  ASSERT_NE(back.thumbnail(), nullptr);
  EXPECT_EQ(back.digest(nullptr), "[位置]");

  QuorvelLocationMessageContent bare;
  // With no coordinate or picture, both fields stay absent instead of becoming empty.
  EXPECT_EQ(bare.encode()->content, std::nullopt);
  EXPECT_EQ(bare.encode()->binaryContent, std::nullopt);
  // The latitude is text and is not converted, so it reads as 0, while the longitude is kept and
  // the coordinate still counts as present.
  bare.decode(With(std::nullopt, R"({"lat":"31","long":2})"));
  ASSERT_TRUE(bare.coordinate);
  EXPECT_EQ(bare.coordinate->latitude, 0);
  EXPECT_EQ(bare.coordinate->longitude, 2);
}

// Takes a poll through encode and decode, then gives the poll and the vote JSON with values of
// unexpected types.
TEST(QuorvelPollContents, PollAndVote) {
  auto poll = QuorvelPollMessageContent::init({"p1", "Q", {"A", "B"}, true});
  auto p = poll->encode();
  EXPECT_EQ(p->content, "Q");
  EXPECT_EQ(p->searchableContent, "Q A B");
  EXPECT_EQ(p->pushContent, "投票");
  auto o = QuorvelJSON::objectFromText(p->binaryContent);
  EXPECT_EQ(o["version"], 1);
  QuorvelPollMessageContent back;
  back.decode(p);
  EXPECT_EQ(back.pollId, "p1");
  EXPECT_EQ(back.options, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(back.allowsMultipleSelection);

  // One option that is not text empties the whole list, the missing question is taken from
  // content, and the number 2 counts as true.
  back.decode(With(R"({"options":["A",1],"allowsMultipleSelection":2})", "from content"));
  EXPECT_EQ(back.question, "from content");
  EXPECT_TRUE(back.options.empty());
  EXPECT_TRUE(back.allowsMultipleSelection);
  // The digest trims only the end: the label's own space and the two leading ones make three
  // before the word.
  back.question = "  word ";
  EXPECT_EQ(back.digest(nullptr), "[投票]   word");
  back.question = "";
  EXPECT_EQ(back.digest(nullptr), "[投票]");
  // The ideographic space and the paragraph separator are trimmed too, so the rule is wider than
  // ASCII blanks.
  back.question = "午饭\u3000\u2029";
  EXPECT_EQ(back.digest(nullptr), "[投票] 午饭");

  QuorvelPollVoteMessageContent vote;
  // The index 2.7 is cut to 2, and the poll id comes from content because the JSON has none.
  vote.decode(With(R"({"selectedOptionIndexes":[0,2.7]})", "p1"));
  EXPECT_EQ(vote.pollId, "p1");
  EXPECT_EQ(vote.selectedOptionIndexes, (std::vector<int64_t>{0, 2}));
  // The id in the JSON wins over content, and the text "2" discards the whole selection, the valid
  // 0 included.
  vote.decode(With(R"({"selectedOptionIndexes":[0,"2"],"pollId":"p2"})", "p1"));
  EXPECT_EQ(vote.pollId, "p2");
  EXPECT_TRUE(vote.selectedOptionIndexes.empty());
  EXPECT_EQ(vote.digest(nullptr), "[投票操作]");
  EXPECT_EQ(vote.encode()->searchableContent, std::nullopt);
}

// Checks the payload written without and with an appointment, then which JSON decodes to one.
TEST(QuorvelScheduleMessageContent, Validation) {
  QuorvelScheduleMessageContent none;
  auto p = none.encode();
  EXPECT_EQ(p->content, "");
  EXPECT_EQ(p->searchableContent, "");
  EXPECT_EQ(p->pushContent, "日程");
  EXPECT_EQ(p->binaryContent, std::nullopt);
  EXPECT_EQ(none.digest(nullptr), "[日程]");

  QuorvelScheduleMessageContent s;
  s.schedule = QuorvelSchedule{"s1", "T", 100, std::nullopt, "", "N"};
  p = s.encode();
  EXPECT_EQ(p->searchableContent, "T N");
  EXPECT_FALSE(QuorvelJSON::objectFromText(p->binaryContent).contains("endAt"));
  EXPECT_EQ(s.digest(nullptr), "[日程] T");

  // |present| says whether an appointment should come out; |end| and |title| are compared only
  // when it should.
  struct Case {
    const char* json;
    std::optional<std::string> content;
    bool present;
    std::optional<int64_t> end;
    std::string title;
  } cases[] = {
      {R"({"scheduleId":"s","title":"t","startAt":100,"endAt":100})", {}, true, {}, "t"},
      {R"({"scheduleId":"s","title":"t","startAt":100,"endAt":50})", {}, true, {}, "t"},
      {R"({"scheduleId":"s","title":"t","startAt":100,"endAt":150})", {}, true, 150, "t"},
      {R"({"scheduleId":"s","title":"t","startAt":0})", {}, false, {}, ""},
      {R"({"scheduleId":"s","title":"t"})", {}, false, {}, ""},
      {R"({"scheduleId":"   ","title":"t","startAt":1})", {}, false, {}, ""},
      {R"({"scheduleId":"s","startAt":1})",
       std::string("  from content \n"),
       true,
       {},
       "from content"},
      {R"({"scheduleId":"s","startAt":1,"title":5})", {}, false, {}, ""},
      {"{\"scheduleId\":\"s\",\"title\":\"\u00a0周会\u3000\",\"startAt\":1}", {}, true, {}, "周会"},
      {"{\"scheduleId\":\"\u3000\",\"title\":\"t\",\"startAt\":1}", {}, false, {}, ""},
  };
  for (const Case& c : cases) {
    QuorvelScheduleMessageContent d;
    // Starts from an older appointment, so a decode that neither replaced nor cleared it would be
    // noticed.
    d.schedule = QuorvelSchedule{"old", "old", 1, 2, "", ""};
    d.decode(With(c.json, c.content));
    // Has to stop the test on a mismatch, because the checks below dereference the schedule.
    ASSERT_EQ(d.schedule.has_value(), c.present) << c.json;
    if (c.present) {
      EXPECT_EQ(d.schedule->endAt, c.end) << c.json;
      EXPECT_EQ(d.schedule->title, c.title) << c.json;
    }
  }
}

// Covers the articles with and without a top article, and which JSON values set the read report
// flag.
TEST(QuorvelArticlesMessageContent, TopAndSubArticles) {
  QuorvelArticlesMessageContent articles;
  QuorvelArticlesMessageContent::Article top;
  top.title = "T";
  articles.topArticle = top;
  auto p = articles.encode();
  EXPECT_EQ(p->searchableContent, "T");
  auto o = QuorvelJSON::objectFromText(p->binaryContent);
  // "rr" is written even when false, while the top article's unset fields are left out.
  EXPECT_EQ(o["top"], nlohmann::json({{"rr", false}, {"title", "T"}}));
  EXPECT_FALSE(o.contains("subArticles"));
  EXPECT_EQ(articles.digest(nullptr), "T");

  // Sub-articles without a top article are not written at all, so decoding the result yields
  // neither.
  QuorvelArticlesMessageContent only_subs;
  only_subs.subArticles.resize(2);
  p = only_subs.encode();
  EXPECT_FALSE(p->searchableContent || p->binaryContent);
  only_subs.decode(p);
  EXPECT_FALSE(only_subs.topArticle);
  EXPECT_TRUE(only_subs.subArticles.empty());

  struct Case {
    const char* rr;
    bool read;
  } cases[] = {{"1", true}, {"true", true}, {"0", false}, {"false", false}, {"\"1\"", false}};
  for (const Case& c : cases) {
    QuorvelArticlesMessageContent a;
    // |rr| is spliced in as raw JSON, so the last case is the text "1" and not the number, and it
    // does not set the flag.
    a.decode(With(std::string(R"({"top":{"digest":"D","rr":)") + c.rr + "}}"));
    ASSERT_TRUE(a.topArticle);
    EXPECT_EQ(a.topArticle->readReport, c.read) << c.rr;
    EXPECT_EQ(a.digest(nullptr), "D");
  }
  QuorvelArticlesMessageContent mixed;
  // One entry that is not an object drops the whole list. The top article is there but has neither
  // title nor digest, so the label is shown.
  mixed.decode(With(R"({"top":{},"subArticles":[{"title":"x"},"y"]})"));
  EXPECT_TRUE(mixed.subArticles.empty());
  EXPECT_EQ(mixed.digest(nullptr), "[文章]");
}

TEST(QuorvelRichNotificationMessageContent, FieldsAndBase64) {
  QuorvelRichNotificationMessageContent n;
  n.title = "T";
  auto p = n.encode();
  EXPECT_EQ(p->pushContent, "T");
  EXPECT_EQ(p->content, std::nullopt);
  EXPECT_EQ(p->binaryContent, "{}");
  EXPECT_EQ(n.digest(nullptr), "T");

  n.remark = "r";
  n.dataItems = {QuorvelJSON::Object{{"k", 1}}};
  // Taken from encode itself, so the plain decode further down reads exactly what the class
  // writes.
  const std::string json = *n.encode()->binaryContent;
  QuorvelRichNotificationMessageContent back;
  // {"remark":"r","datas":[{"k":1}]} as Base64.
  back.decode(With("eyJyZW1hcmsiOiJyIiwiZGF0YXMiOlt7ImsiOjF9XX0="));
  EXPECT_EQ(back.remark, "r");
  // Asserted first because the next check indexes the list.
  ASSERT_EQ(back.dataItems.size(), 1u);
  EXPECT_EQ(back.dataItems[0]["k"], 1);
  back.decode(With(json));
  EXPECT_EQ(back.remark, "r");
  // The payload has neither pushContent nor content, so only the label is left to show.
  EXPECT_EQ(back.digest(nullptr), "[通知]");
}

}  // namespace
