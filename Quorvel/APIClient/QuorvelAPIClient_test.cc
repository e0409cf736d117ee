/*
 * Drives the API client against a loopback HTTP server and checks both what goes out on the wire
 * and what comes back to the caller. The fixture owns the server, a run loop installed as the main
 * queue and a client aimed at the server's port. Its Await helper turns a completion into a
 * returned value and checks which thread it arrived on. The table-driven server tests set a reply
 * first, then start the call, then look at the result or the recorded request. Tests that need
 * another base, such as a closed port or a refused scheme, build their own client.
 */
#include "Quorvel/APIClient/QuorvelAPIClient.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/closed_loopback_port.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using Json = QuorvelAPIJSON;
using Reply = qtest::HttpTestServer::Reply;

// Builds the raw bytes of a whole HTTP reply. Content-Length comes from the body's size in bytes,
// so a body with Chinese text is still framed correctly, and the reason phrase is a fixed X
// whatever the status.
Reply Answer(int status, const std::string& body, const std::string& type = "application/json") {
  Reply reply;
  reply.raw = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
              "\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body;
  return reply;
}

// Gives each test a fresh server, main queue and client, so recorded requests never carry over
// from one test to the next.
class QuorvelAPIClientThreads : public ::testing::Test {
 protected:
  QuorvelAPIClientThreads()
      : client_({AppEnvironment::Flavor::development,
                 "http://127.0.0.1:" + std::to_string(server_.port()) + "/"}) {}

  // A fatal failure here keeps the test body from running, so a server that did not start shows up
  // once and not as a row of failed calls.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  // Runs the main queue until the completion of |start| has been called.
  template <typename T>
  QuorvelAPIResult<T> Await(const std::function<void(QuorvelCompletion<T>)>& start) {
    std::optional<QuorvelAPIResult<T>> result;
    // Stays false until the completion runs, so a completion that never comes fails the thread
    // check as well as the wait.
    bool on_main = false;
    start([&](QuorvelAPIResult<T> r) {
      on_main = platform::dispatch::IsMainThread();
      result = std::move(r);
    });
    // The test thread has to drain the queue itself: a completion posted to the main queue would
    // otherwise never run while this thread waits for it.
    EXPECT_TRUE(qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return result.has_value();
    }));
    EXPECT_TRUE(on_main);
    // When the wait gave up, a plain failure is returned in place of an empty optional, so the
    // caller's own checks can still run.
    return result.value_or(QuorvelAPIResult<T>::failure(QuorvelClientError::invalidResponse()));
  }

  // Members are built in declaration order and destroyed in reverse. The server must come before
  // the client, whose base URL reads its port, and the run loop before the scope that installs it.
  qtest::HttpTestServer server_;
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue scoped_main_{main_};
  QuorvelAPIClient client_;
};

TEST_F(QuorvelAPIClientThreads, EachEndpointSendsItsMethodPathHeadersAndBody) {
  const std::string story =
      R"({"storyId":"s","userId":"u","contentType":0,"visibility":0,"createdAt":1,"expiresAt":2,"viewed":false})";
  const std::string status = R"({"userId":"u","online":true,"status":1})";
  // One row per call. Each lambda reduces its endpoint's typed result to a bool, which lets
  // endpoints with different result types share one table and one loop. A row without a body
  // stands for a GET that must send neither body nor Content-Type.
  struct Case {
    const char* what;
    std::function<void(const QuorvelAPIClient&, std::function<void(bool)>)> call;
    std::string result;  // the envelope's result for this endpoint
    const char* method;
    const char* url;
    std::optional<std::string> body;  // JSON, compared as values
  } cases[] = {
      {"send code", [](auto& c, auto done) { c.sendCode("138", [done](auto r) { done(r.ok()); }); },
       "true", "POST", "/app-api/quorvel/auth/send-code", R"({"mobile":"138"})"},
      {"login",
       [](auto& c, auto done) {
         // The braces fill the login request in field order: mobile, code, clientId, platform. The
         // expected body below shows the same four values under their keys.
         c.login({"138", "1234", "CID", 1}, [done](auto r) { done(r.ok()); });
       },
       R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})",
       "POST", "/app-api/quorvel/auth/login",
       R"({"mobile":"138","code":"1234","clientId":"CID","platform":1})"},
      {"discovery configuration",
       [](auto& c, auto done) { c.fetchDiscoveryConfig([done](auto r) { done(r.ok()); }); }, "{}",
       "GET", "/app-api/quorvel/discovery/config", std::nullopt},
      {"version check, empty extras",
       [](auto& c, auto done) {
         // Empty values are treated differently by position: an empty current version still
         // appears as "currentVersion=", while an empty channel code and OS version drop out of
         // the query.
         c.checkVersion("ios", "", std::string(), std::string(), [done](auto r) { done(r.ok()); });
       },
       R"({"updateAvailable":false,"forceUpdate":false})", "GET",
       "/app-api/quorvel/versions/check?platform=ios&currentVersion=", std::nullopt},
      {"version check, all items",
       [](auto& c, auto done) {
         // The values hold a space and an ampersand on purpose. They must arrive as %20 and %26,
         // since a bare ampersand would end channelCode after "cn" and start a new item.
         c.checkVersion("ios", "1.2 b", std::string("cn&x"), std::string("12"),
                        [done](auto r) { done(r.ok()); });
       },
       R"({"updateAvailable":false,"forceUpdate":false})", "GET",
       "/app-api/quorvel/versions/check?platform=ios&currentVersion=1.2%20b&channelCode=cn%26x&"
       "osVersion=12",
       std::nullopt},
      {"story list",
       [](auto& c, auto done) {
         // With no publisher given, the key must be absent from the body, not null; the expected
         // JSON holds just offset and limit.
         c.listStories(std::nullopt, 0, 20, [done](auto r) { done(r.ok()); });
       },
       R"({"total":0,"offset":0,"limit":20,"hasMore":false,"items":[]})", "POST",
       "/app-api/quorvel/stories/list", R"({"offset":0,"limit":20})"},
      {"story publish",
       [](auto& c, auto done) {
         // Text and friends are both number 0 on the wire, and 0 must still be written. The two
         // absent URLs leave no key behind.
         c.publishStory({QuorvelStoryContentType::text, "hi", std::nullopt, std::nullopt,
                         QuorvelStoryVisibility::friends, 86400},
                        [done](auto r) { done(r.ok()); });
       },
       story, "POST", "/app-api/quorvel/stories/publish",
       R"({"contentType":0,"text":"hi","visibility":0,"ttlSeconds":86400})"},
      {"story viewed, empty id",
       [](auto& c, auto done) { c.markStoryViewed("", [done](auto r) { done(r.ok()); }); }, "false",
       "POST", "/app-api/quorvel/stories/viewed", R"({"storyId":""})"},
      {"story delete",
       [](auto& c, auto done) { c.deleteStory("s1", [done](auto r) { done(r.ok()); }); }, "null",
       "POST", "/app-api/quorvel/stories/delete", R"({"storyId":"s1"})"},
      {"online status",
       [](auto& c, auto done) { c.fetchOnlineStatus("u", [done](auto r) { done(r.ok()); }); },
       status, "POST", "/app-api/quorvel/users/online-status", R"({"userId":"u"})"},
      {"online statuses, none asked",
       [](auto& c, auto done) {
         // An empty list must go out as an empty array. The reply holds two records although none
         // were asked for, which shows that the answer is decoded as it stands and not matched
         // against the request.
         c.fetchOnlineStatuses({}, [done](auto r) { done(r.ok() && r.value->size() == 2); });
       },
       "[" + status + "," + status + "]", "POST", "/app-api/quorvel/users/online-status/batch",
       R"({"userIds":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Wraps the row's result in a successful envelope. A result of false or null still has to
    // count as success for the rows that use it, because ok() is about the call and not the value.
    server_.SetReply(Answer(200, R"({"code":0,"message":"ok","result":)" + c.result + "}"));
    // The server keeps requests from earlier rows, so the count is taken before the call; exactly
    // one more afterwards rules out both a lost request and a repeated one.
    size_t before = server_.requests().size();
    QuorvelAPIResult<bool> ok = Await<bool>([&](QuorvelCompletion<bool> done) {
      c.call(client_, [done](bool good) { done(QuorvelAPIResult<bool>::success(good)); });
    });
    EXPECT_TRUE(ok.ok() && *ok.value);
    // Must be fatal: with no request recorded, the back() below would read from an empty list.
    ASSERT_EQ(server_.requests().size(), before + 1);
    qtest::HttpTestServer::Request seen = server_.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.url, c.url);
    EXPECT_EQ(seen.headers["Accept"], "application/json");
    EXPECT_EQ(seen.headers.count("Authorization"), 0u);
    if (c.body) {
      EXPECT_EQ(seen.headers["Content-Type"], "application/json");
      // Both sides are parsed before comparing, so key order and spacing do not matter, only
      // names, types and values.
      EXPECT_EQ(Json::parse(seen.body), Json::parse(*c.body));
    } else {
      EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
      EXPECT_EQ(seen.body, "");
    }
  }
}

TEST_F(QuorvelAPIClientThreads, ABodyThatIsNotUTF8FailsBeforeAnythingIsSent) {
  // The byte 0xFF can't occur in UTF-8. The literal is split because a hex escape takes as many
  // hex digits as follow, so an 8 in the same literal would become part of the escape.
  const std::string bad =
      "13\xff"
      "8";
  // Covers one endpoint without a result and one with a result. Both map to a bool but pass the
  // error through, so its kind and text can be checked below.
  struct Case {
    const char* what;
    std::function<void(const QuorvelAPIClient&, QuorvelCompletion<bool>)> call;
  } cases[] = {
      {"send code (no result)",
       [&](auto& c, auto done) {
         c.sendCode(bad, [done](auto r) {
           done(r.ok() ? QuorvelAPIResult<bool>::success(true)
                       : QuorvelAPIResult<bool>::failure(*r.error));
         });
       }},
      {"online status (a result)",
       [&](auto& c, auto done) {
         c.fetchOnlineStatus(bad, [done](auto r) {
           done(r.ok() ? QuorvelAPIResult<bool>::success(true)
                       : QuorvelAPIResult<bool>::failure(*r.error));
         });
       }},
  };
  // The server stands ready with an answer that would satisfy send code, so a request that slipped
  // out could not pass for the expected failure.
  server_.SetReply(Answer(200, R"({"code":0,"message":"ok","result":true})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvelAPIResult<bool> result =
        Await<bool>([&](QuorvelCompletion<bool> done) { c.call(client_, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, QuorvelClientError::Kind::transport);
    EXPECT_NE(result.error->text.find("UTF-8"), std::string::npos) << result.error->text;
  }
  // Checked once after both rows: the bad text has to be caught while the body is built, before a
  // connection carries it.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QuorvelAPIClientThreads, EnvelopeAndStatusRules) {
  const std::string session =
      R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})";
  using Kind = QuorvelClientError::Kind;
  // Each reply is given to two calls with different needs. Send code accepts a result of true,
  // null or none but fails on an object; login needs a session object, so a missing or null result
  // is missingPayload and a bare true is a transport failure.
  struct Case {
    const char* what;
    Reply reply;
    std::optional<Kind> send_code;  // none: success
    std::optional<Kind> login;
  } cases[] = {
      {"success", Answer(200, R"({"code":0,"message":"ok","result":)" + session + "}"),
       Kind::transport, std::nullopt},
      {"created", Answer(201, R"({"code":0,"message":"ok","result":true})"), std::nullopt,
       Kind::transport},
      {"no result", Answer(200, R"({"code":0,"message":"ok"})"), std::nullopt,
       Kind::missingPayload},
      {"null result", Answer(200, R"({"code":0,"message":"ok","result":null})"), std::nullopt,
       Kind::missingPayload},
      {"business error", Answer(200, R"({"code":12,"message":"bad","result":null})"),
       Kind::business, Kind::business},
      {"redirect with an envelope", Answer(300, R"({"code":0,"message":"ok","result":true})"),
       Kind::serverStatus, Kind::serverStatus},
      {"server error without an envelope", Answer(502, "<html>bad gateway</html>", "text/html"),
       Kind::serverStatus, Kind::serverStatus},
      {"html instead of json", Answer(200, "<html>hello</html>", "text/html"), Kind::transport,
       Kind::transport},
      {"empty body", Answer(200, ""), Kind::transport, Kind::transport},
      {"no message", Answer(200, R"({"code":0,"result":true})"), Kind::transport, Kind::transport},
      {"code as text", Answer(200, R"({"code":"0","message":"ok","result":true})"), Kind::transport,
       Kind::transport},
      {"connection closed",
       [] {
         // The raw reply stays empty and only close is set, so the client gets no status line to
         // judge and must report a transport failure.
         Reply r;
         r.close = true;
         return r;
       }(),
       Kind::transport, Kind::transport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetReply(c.reply);
    auto code = Await<QuorvelNothing>(
        [&](QuorvelCompletion<QuorvelNothing> done) { client_.sendCode("1", done); });
    // Fatal, because the lines below read the error, which is there only when the call failed.
    ASSERT_EQ(code.ok(), !c.send_code.has_value());
    if (c.send_code) {
      EXPECT_EQ(code.error->kind, *c.send_code) << code.error->description();
    }
    // An empty request is enough here, as the outcome depends on the reply alone.
    auto login = Await<QuorvelLoginSession>(
        [&](QuorvelCompletion<QuorvelLoginSession> done) { client_.login({}, done); });
    ASSERT_EQ(login.ok(), !c.login.has_value());
    if (c.login) {
      EXPECT_EQ(login.error->kind, *c.login) << login.error->description();
    }
  }

  // A business error reads as the server's message followed by its code in full-width brackets.
  server_.SetReply(Answer(200, R"({"code":12,"message":"验证码错误","result":null})"));
  auto business = Await<QuorvelNothing>(
      [&](QuorvelCompletion<QuorvelNothing> done) { client_.sendCode("1", done); });
  EXPECT_EQ(business.error->description(), "验证码错误（12）");
  // An empty body on a 200 is a transport failure in the table above, but here the status decides
  // first and the text names the 302.
  server_.SetReply(Answer(302, ""));
  auto status = Await<QuorvelNothing>(
      [&](QuorvelCompletion<QuorvelNothing> done) { client_.sendCode("1", done); });
  EXPECT_EQ(status.error->description(), "服务请求失败（HTTP 302）");
  server_.SetReply(Answer(200, "<html>"));
  auto html = Await<QuorvelNothing>(
      [&](QuorvelCompletion<QuorvelNothing> done) { client_.sendCode("1", done); });
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The rest of the text is the decoder's own and is not pinned.
  EXPECT_EQ(html.error->description().rfind("网络错误：JSON 解码失败：", 0), 0u)
      << html.error->description();
}

TEST_F(QuorvelAPIClientThreads, ATransportFailureReadsAsAShortTextInTheAppsLanguage) {
  const uint16_t closed = qtest::ClosedLoopbackPort();
  ASSERT_NE(closed, 0);
  // A client of its own is needed because the fixture's client points at a port that does answer.
  QuorvelAPIClient nobody(
      {AppEnvironment::Flavor::development, "http://127.0.0.1:" + std::to_string(closed) + "/"});
  auto refused = Await<QuorvelNothing>(
      [&](QuorvelCompletion<QuorvelNothing> done) { nobody.sendCode("1", done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->kind, QuorvelClientError::Kind::transport);
  // The whole text is compared, so any system error wording added to it would fail the test.
  EXPECT_EQ(refused.error->description(), "网络错误：未能连接到服务器。");
}

TEST_F(QuorvelAPIClientThreads, UrlsAreBuiltFromTheBaseAndUnsafeBasesAreRefused) {
  using F = AppEnvironment::Flavor;
  // Rows join a base and a path with exactly one slash, whichever side brings it. A path in the
  // base is kept, and query values are percent-encoded byte by byte, so "é" becomes its two UTF-8
  // bytes %C3%A9. Plain http passes for loopback hosts only, and the host must match in full: a
  // name that merely begins with the loopback digits is refused.
  struct Case {
    std::string base;
    std::string path;
    std::vector<QuorvelQueryItem> query;
    std::optional<std::string> url;  // none: invalidEndpoint
  } cases[] = {
      {"https://api.example.com",
       "/app-api/quorvel/discovery/config",
       {},
       "https://api.example.com/app-api/quorvel/discovery/config"},
      {"https://api.example.com/",
       "/app-api/quorvel/discovery/config",
       {},
       "https://api.example.com/app-api/quorvel/discovery/config"},
      {"https://api.example.com/",
       "app-api/quorvel/discovery/config",
       {},
       "https://api.example.com/app-api/quorvel/discovery/config"},
      {"https://api.example.com:8443/gw",
       "/app-api/x",
       {{"a", "b c"}, {"d", "é"}},
       "https://api.example.com:8443/gw/app-api/x?a=b%20c&d=%C3%A9"},
      {"http://127.0.0.1:8080", "/x", {}, "http://127.0.0.1:8080/x"},
      {"http://localhost/", "/x", {}, "http://localhost/x"},
      {"http://[::1]:9/", "/x", {}, "http://[::1]:9/x"},
      // The path follows the base's path; the query is the call's, or none.
      {"https://api.example.com/gw?tenant=7", "/x", {}, "https://api.example.com/gw/x"},
      {"https://api.example.com/?tenant=7", "/x", {{"a", "1"}}, "https://api.example.com/x?a=1"},
      {"https://api.example.com?", "x", {}, "https://api.example.com/x"},
      // Plain http would carry the mobile number, code and token in the clear.
      {"http://api.example.com", "/x", {}, std::nullopt},
      {"http://127.0.0.1.example.com", "/x", {}, std::nullopt},
      {"ftp://127.0.0.1", "/x", {}, std::nullopt},
      {"not a url", "/x", {}, std::nullopt},
      {"", "/x", {}, std::nullopt},
      {"https://api.example.com", "/bad path", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.path);
    // These rows use the production flavor, so the loopback exception for plain http does not
    // depend on a development build.
    QuorvelAPIClient client({F::production, c.base});
    // A space in the path is refused, while one in a query value is encoded; the path is expected
    // to be valid already.
    QuorvelAPIResult<std::string> url = client.makeURL(c.path, c.query);
    ASSERT_EQ(url.ok(), c.url.has_value());
    if (c.url) {
      EXPECT_EQ(*url.value, *c.url);
    } else {
      EXPECT_EQ(url.error->kind, QuorvelClientError::Kind::invalidEndpoint);
    }
  }

  // Refused before anything is sent: the address is never contacted.
  QuorvelAPIClient plain({F::development, "http://192.0.2.1"});
  // Repeats the refusal through a real call, and with the development flavor: the bad base must
  // reach the completion as the same error kind that makeURL returns.
  auto refused = Await<QuorvelNothing>(
      [&](QuorvelCompletion<QuorvelNothing> done) { plain.sendCode("1", done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->kind, QuorvelClientError::Kind::invalidEndpoint);
}

}  // namespace
