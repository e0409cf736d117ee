/*
 * Checks how the App API records are read from and written to JSON, plus the client's error texts,
 * the environment flavors and the time skew warning. Most tests walk a table of JSON texts, decode
 * each row and compare the outcome with the row's expected column. The Decodes helper turns a
 * QuorvelDecodeError into false and lets other exceptions through to the test. Round trips feed a
 * record's toJSON output back into fromJSON and lean on the records' own equality, so they notice
 * a change in a field that takes part in it.
 */
#include "Quorvel/APIClient/QuorvelAPIRecords.h"

#include <functional>
#include <string>

#include "Quorvel/APIClient/AppEnvironment.h"
#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/APIClient/QuorvelJSONFields.h"
#include "Quorvel/APIClient/QuorvelTimeSkewWarning.h"
#include "gtest/gtest.h"

namespace {

using Json = QuorvelAPIJSON;

// Decodes |text| with |decode|; false when the record fails.
template <typename T>
bool Decodes(const std::string& text, T* out = nullptr) {
  try {
    // The record is decoded into a local first, so |out| keeps its earlier value when fromJSON
    // throws. Callers that pass no |out| have to name T themselves, since nothing is left to
    // deduce it from.
    T value = T::fromJSON(Json::parse(text));
    if (out != nullptr) *out = value;
    return true;
  } catch (const QuorvelDecodeError&) {
    return false;
  }
}

TEST(QuorvelAPIRecordsTest, DiscoveryConfigIsLenientAboutMissingKeysButNotAboutWrongKinds) {
  QuorvelDiscoveryConfig config;
  ASSERT_TRUE(Decodes("{}", &config));
  // An empty object must give the same record as default construction, so the defaults live in one
  // observable state.
  EXPECT_EQ(config, QuorvelDiscoveryConfig{});
  EXPECT_TRUE(config.enabled && config.channelsEnabled && config.groupChatsEnabled &&
              config.storiesEnabled);
  EXPECT_FALSE(config.websiteURL);

  struct Case {
    const char* json;
    bool decodes;
    std::optional<std::string> website;
  } cases[] = {
      {R"({"websiteUrl":"  https://d.example/x\n"})", true, "https://d.example/x"},
      {R"({"websiteUrl":"   "})", true, std::nullopt},
      {"{\"websiteUrl\":\"\u3000https://d.example/y\u00a0\u2028\"}", true, "https://d.example/y"},
      {R"({"websiteUrl":""})", true, std::nullopt},
      {R"({"websiteUrl":"not a url","configVersion":9})", true, std::nullopt},
      {R"({"websiteUrl":null,"enabled":null})", true, std::nullopt},
      {R"({"websiteUrl":5})", false, std::nullopt},
      {R"({"enabled":1})", false, std::nullopt},
      {R"({"configVersion":"3"})", false, std::nullopt},
      {R"({"configVersion":1.5})", false, std::nullopt},
      {R"({"subscriptionTopics":[{"channelId":"c1"},{"title":"no id"}]})", false, std::nullopt},
      {R"({"subscriptionTopics":{}})", false, std::nullopt},
      {"[]", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    QuorvelDiscoveryConfig decoded;
    ASSERT_EQ(Decodes(c.json, &decoded), c.decodes);
    // In the failing rows the website column is only a filler, so it is compared just for rows
    // that decode.
    if (c.decodes) {
      EXPECT_EQ(decoded.websiteURL, c.website);
    }
  }

  ASSERT_TRUE(Decodes(R"({"subscriptionTopics":[{"channelId":"c1"},{"channelId":"c2","title":""}],
                         "configVersion":7})",
                      &config));
  ASSERT_EQ(config.subscriptionTopics.size(), 2u);
  // A topic that gives nothing but its id equals one with the id repeated, an empty text and both
  // flags on.
  EXPECT_EQ(config.subscriptionTopics[0], (QuorvelDiscoveryTopic{"c1", "c1", "", true, true}));
  // A title that is present but empty stays empty; the id does not replace it.
  EXPECT_EQ(config.subscriptionTopics[1].title, "");
  // The cached form reads back equal, without a website key when there is none.
  Json written = config.toJSON();
  EXPECT_FALSE(written.contains("websiteUrl"));
  EXPECT_EQ(QuorvelDiscoveryConfig::fromJSON(written), config);
}

TEST(QuorvelAPIRecordsTest, RequiredKeysTypesAndRenamedKeys) {
  struct Case {
    const char* what;
    // A callable for each row lets one table cover different record types, because each lambda
    // fixes its own T.
    std::function<bool()> decodes;
    bool expected;
  } cases[] = {
      {"login session",
       [] {
         return Decodes<QuorvelLoginSession>(
             R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})");
       },
       true},
      {"token under its field name",
       [] {
         // Same payload as the accepted row, except that the token is under the struct's field
         // name. The JSON key is "token", so the required key counts as missing.
         return Decodes<QuorvelLoginSession>(
             R"({"userId":"u","imToken":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})");
       },
       false},
      {"port as text",
       [] {
         // Numbers in quotes are not converted: "1" fails where 1 is accepted.
         return Decodes<QuorvelLoginSession>(
             R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":"1"})");
       },
       false},
      {"flag as number",
       [] {
         return Decodes<QuorvelLoginSession>(
             R"({"userId":"u","token":"t","newlyCreated":0,"imRouteHost":"h","imRoutePort":1})");
       },
       false},
      {"status from its second key",
       [] {
         // The status may come under either of two keys, and the record fails only when both are
         // missing, as the next row shows.
         return Decodes<QuorvelUserOnlineStatus>(R"({"userId":"u","online":true,"status":2})");
       },
       true},
      {"status under neither key",
       [] { return Decodes<QuorvelUserOnlineStatus>(R"({"userId":"u","online":true})"); }, false},
      {"version event without its time",
       [] { return Decodes<QuorvelVersionPushEvent>(R"({"platform":"ios","version":"2"})"); },
       false},
      {"discovery event without a version",
       [] { return Decodes<QuorvelDiscoveryConfigPushEvent>("{}"); }, true},
      {"log upload ids as numbers",
       [] { return Decodes<QuorvelLogUploadResponse>(R"({"logIds":[1]})"); }, false},
      {"version check without forceUpdate",
       [] { return Decodes<QuorvelVersionCheck>(R"({"updateAvailable":true})"); }, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.decodes(), c.expected) << c.what;

  QuorvelLoginSession session;
  ASSERT_TRUE(Decodes(
      R"({"userId":"u","token":"t","newlyCreated":true,"imRouteHost":"h","imRoutePort":8443})",
      &session));
  EXPECT_EQ(session.imToken, "t");
  EXPECT_FALSE(session.imWebSocketURL);
  Json saved = session.toJSON();
  // The token is written under its JSON key, not the field name, or the saved session could not be
  // read back below.
  EXPECT_EQ(saved["token"], "t");
  EXPECT_FALSE(saved.contains("imWebSocketUrl"));
  EXPECT_EQ(QuorvelLoginSession::fromJSON(saved), session);

  // When both keys are there, "onlineStatus" wins: 1 is taken over 2. A null counts as missing, so
  // the third row falls through to "status" and gives 3.
  struct Status {
    const char* json;
    int64_t status;
  } statuses[] = {
      {R"({"userId":"u","online":true,"status":2})", 2},
      {R"({"userId":"u","online":true,"onlineStatus":1,"status":2})", 1},
      {R"({"userId":"u","online":false,"onlineStatus":null,"status":3})", 3},
  };
  for (const Status& s : statuses) {
    QuorvelUserOnlineStatus decoded;
    ASSERT_TRUE(Decodes(s.json, &decoded)) << s.json;
    EXPECT_EQ(decoded.onlineStatus, s.status) << s.json;
  }

  QuorvelVersionCheck check;
  ASSERT_TRUE(Decodes(
      R"({"updateAvailable":true,"forceUpdate":false,"packageInfo":{"downloadURL":"https://x"}})",
      &check));
  ASSERT_TRUE(check.packageInfo);
  // The package object exists, so the optional is filled, yet its only key is spelled in a way the
  // record does not read. It is ignored without an error and all fields keep their defaults.
  EXPECT_EQ(*check.packageInfo, QuorvelVersionPackage{});
}

TEST(QuorvelAPIRecordsTest, StoriesKeepTheirNumbersAndFailOnBadAddresses) {
  const std::string story =
      R"({"storyId":"s1","userId":"u","contentType":7,"visibility":5,"createdAt":1,
          "expiresAt":2,"viewed":false,"mediaUrl":"https://m.example/a.jpg"})";
  QuorvelStory decoded;
  ASSERT_TRUE(Decodes(story, &decoded));
  // The raw number is kept beside its interpretation: 7 stays 7 while kind() answers text, and
  // visibility 5 reads as friends. Code that stores or resends a story therefore does not lose the
  // server's number.
  EXPECT_EQ(decoded.contentType, 7);
  EXPECT_EQ(decoded.kind(), QuorvelStoryContentType::text);
  EXPECT_EQ(decoded.visibility, 5);
  EXPECT_EQ(decoded.visibilityKind(), QuorvelStoryVisibility::friends);
  QuorvelStory seen = decoded.withViewed(true);
  EXPECT_TRUE(seen.viewed);
  // The story was decoded with viewed false, so switching back must equal the original; this also
  // shows that withViewed changes a copy and no other compared field.
  EXPECT_EQ(seen.withViewed(false), decoded);

  // |media| is pasted in as raw JSON, so callers supply the quotes themselves: R"("")" makes an
  // empty text.
  auto page = [](const std::string& media) {
    return R"({"total":1,"offset":0,"limit":10,"hasMore":false,"items":[{"storyId":"s1",
        "userId":"u","contentType":1,"visibility":1,"createdAt":1,"expiresAt":2,"viewed":true,
        "mediaUrl":)" +
           media + "}]}";
  };
  QuorvelStoryListResponse list;
  ASSERT_TRUE(Decodes(page(R"("https://m.example/a.jpg")"), &list));
  EXPECT_EQ(list.items[0].kind(), QuorvelStoryContentType::image);
  EXPECT_EQ(list.items[0].visibilityKind(), QuorvelStoryVisibility::private_);
  // One item with an empty or malformed address fails the whole page, unlike the discovery
  // website, which is merely dropped.
  EXPECT_FALSE(Decodes<QuorvelStoryListResponse>(page(R"("")")));
  EXPECT_FALSE(Decodes<QuorvelStoryListResponse>(page(R"("has space")")));
}

TEST(QuorvelAPIRecordsTest, WrittenRecordsLeaveOutWhatTheyDoNotHold) {
  QuorvelStoryPublishRequest publish(QuorvelStoryContentType::image, std::nullopt, "m",
                                     std::nullopt, QuorvelStoryVisibility::private_, 86400);
  EXPECT_EQ(publish.toJSON(),
            Json::parse(R"({"contentType":1,"mediaUrl":"m","visibility":1,"ttlSeconds":86400})"));
  // An absent optional leaves its key out, but a zero offset is a value and is still written.
  EXPECT_EQ((QuorvelStoryListRequest{std::nullopt, 0, 20}.toJSON()),
            Json::parse(R"({"offset":0,"limit":20})"));
  // An empty list is written as [] and not left out.
  EXPECT_EQ(QuorvelUserIdsRequest{}.toJSON(), Json::parse(R"({"userIds":[]})"));
  EXPECT_EQ((QuorvelLoginRequest{"138", "1234", "cid", 1}.toJSON()),
            Json::parse(R"({"mobile":"138","code":"1234","clientId":"cid","platform":1})"));
  QuorvelLogUploadFile file("a.qlog", std::nullopt, "application/octet-stream", "x");
  // Without a display name of its own, the file is shown under its file name.
  EXPECT_EQ(file.displayName, "a.qlog");
}

TEST(QuorvelAPIRecordsTest, EnvelopeDecodesItsResultWhateverTheCode) {
  // A null result decodes, but a missing message or a code in quotes does not. The last row pins
  // that a result of the wrong kind fails even when the code already reports an error.
  struct Case {
    const char* json;
    bool decodes;
  } cases[] = {
      {R"({"code":0,"message":"ok","result":true})", true},
      {R"({"code":0,"message":"ok","result":null})", true},
      {R"({"code":0,"result":true})", false},
      {R"({"code":"0","message":"ok"})", false},
      {R"({"code":5,"message":"bad","result":3})", false},
  };
  for (const Case& c : cases) {
    bool decoded = true;
    try {
      QuorvelResultEnvelope<bool>::fromJSON(Json::parse(c.json));
    } catch (const QuorvelDecodeError&) {
      decoded = false;
    }
    EXPECT_EQ(decoded, c.decodes) << c.json;
  }
}

TEST(QuorvelAPIRecordsTest, ErrorTextsFlavorsAndTheSkewThreshold) {
  EXPECT_EQ(QuorvelClientError::serverStatus(502).description(), "服务请求失败（HTTP 502）");
  EXPECT_EQ(QuorvelClientError::business(12, "验证码错误").description(), "验证码错误（12）");
  EXPECT_EQ(QuorvelClientError::transport("x").description(), "网络错误：x");
  EXPECT_EQ(QuorvelClientError::invalidEndpoint().description(), "服务地址无效");
  EXPECT_EQ(QuorvelClientError::invalidResponse().description(), "服务返回了无法识别的数据");
  EXPECT_EQ(QuorvelClientError::missingPayload().description(), "服务响应缺少业务数据");

  // Raw values match exactly: neither letter case nor surrounding blanks are evened out.
  EXPECT_EQ(AppEnvironment::flavorFromRawValue("staging"), AppEnvironment::Flavor::staging);
  EXPECT_EQ(AppEnvironment::flavorFromRawValue("Production"), std::nullopt);
  EXPECT_EQ(AppEnvironment::flavorFromRawValue(" staging"), std::nullopt);
  using F = AppEnvironment::Flavor;
  // Base addresses are compared as plain text, so a trailing slash alone makes two environments
  // differ.
  EXPECT_NE((AppEnvironment{F::development, "https://a"}),
            (AppEnvironment{F::development, "https://a/"}));
  EXPECT_NE((AppEnvironment{F::development, "https://a"}),
            (AppEnvironment{F::staging, "https://a"}));

  // The limit is inclusive and ignores the sign: 299999 is quiet, while 300000 and -300000 warn.
  // INT64_MIN is listed because its magnitude does not fit in an int64_t, so simply negating it
  // would overflow.
  struct Skew {
    int64_t offset;
    bool warns;
  } skews[] = {{0, false},      {299999, false},  {300000, true},
               {-300000, true}, {-299999, false}, {INT64_MIN, true}};
  for (const Skew& s : skews) {
    EXPECT_EQ(QuorvelTimeSkewWarning::message(s.offset).has_value(), s.warns) << s.offset;
  }
  EXPECT_EQ(QuorvelTimeSkewWarning::message(300000).value_or(""),
            "设备时间与服务器时间相差较大，请检查系统时间设置后重新登录。");
}

}  // namespace
