/*
 * Drives the App API service through Handle, without a network, and checks envelopes, cookies and
 * saved files. The fixture supplies the hooks, so time, randomness, delivered codes, enrolments
 * and who is online are all plain members a test can set or read. Most tests log in first, after
 * which Answer sends the cookie of the latest login with each request, much as a client would.
 * Logging in as someone else therefore switches the acting user, and putting an earlier cookie
 * back switches again. Streams and raw headers are checked by calling Handle directly.
 */
#include "tools/dev_api/app_api_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace devserver {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The hooks capture |this|, so the service must not outlive the fixture's members. service_ is
// declared last and is therefore destroyed first.
class AppApiServiceTest : public ::testing::Test {
 protected:
  AppApiServiceTest() { service_ = Make(""); }

  // Gives a service with empty state that still shares the clock, the random generator, the
  // records and the log folder with earlier ones. A test can replace service_ to imitate a
  // restart. An empty |fixed_code| means codes are random.
  std::unique_ptr<AppApiService> Make(const std::string& fixed_code) {
    AppApiHooks hooks;
    hooks.enroll = [this](const DevAccount& a) {
      enrolled_.push_back(a);
      return "token-of-" + a.user_id;
    };
    hooks.online = [this](const std::string& id) { return online_.count(id) != 0; };
    hooks.deliver_code = [this](const std::string& mobile, const std::string& code) {
      codes_.push_back(mobile + " " + code);
    };
    // Time stands still until a test moves now_, so expiry can be tested to the millisecond.
    hooks.now_ms = [this] { return now_; };
    // Repeatable, and no two secrets alike.
    hooks.random_hex = [this](size_t n) {
      std::string out;
      while (out.size() < n) out += "0123456789abcdef"[random_() % 16];
      return out;
    };
    AppApiSettings settings;
    settings.route_host = "127.0.0.1";
    settings.route_port = 4321;
    settings.fixed_code = fixed_code;
    settings.log_folder = dir_.path() + "/logs";
    return std::make_unique<AppApiService>(hooks, settings);
  }

  static HttpRequest Request(const std::string& method, const std::string& endpoint,
                             const std::string& body = "") {
    HttpRequest request;
    request.method = method;
    std::string target = "/app-api/quorvel/" + endpoint;
    // Splits at the '?', as Handle matches the bare path: "versions/check?platform=ios" becomes a
    // path ending in "versions/check" and the query "platform=ios". Without a '?' the whole target
    // is the path.
    request.path = target.substr(0, target.find('?'));
    if (target.find('?') != std::string::npos) request.query = target.substr(target.find('?') + 1);
    request.body = body;
    return request;
  }

  // The envelope of a POST of |body|.
  Json Post(const std::string& endpoint, const Json& body, int* status = nullptr) {
    return Answer(Request("POST", endpoint, body.dump()), status);
  }

  // As the client's session does: the cookie the last login set goes with
  // every request that names none of its own.
  Json Answer(HttpRequest request, int* status = nullptr) {
    // A test that sets the header itself, even to an empty text, keeps its own value. The request
    // is taken by value so that this addition does not reach the caller's copy.
    if (!cookie_.empty() && request.headers.count("cookie") == 0) {
      request.headers["cookie"] = cookie_;
    }
    HttpResponse response = service_->Handle(request);
    if (status != nullptr) *status = response.status;
    for (const auto& [name, value] : response.headers) {
      // Keeps "name=value" and cuts off the attributes, which a client does not send back.
      if (name == "Set-Cookie") cookie_ = value.substr(0, value.find(';'));
    }
    Json envelope = Json::parse(response.body, nullptr, false);
    // These checks run on every answer that passes through here, so each test also verifies the
    // envelope's shape and that envelope_code agrees with the body. A stream answer has no
    // envelope and cannot go this way.
    EXPECT_TRUE(envelope.is_object()) << response.body;
    EXPECT_TRUE(envelope.contains("code") && envelope["code"].is_number_integer());
    EXPECT_TRUE(envelope.contains("message") && envelope["message"].is_string());
    EXPECT_EQ(envelope.value("code", -1), response.envelope_code);
    return envelope;
  }

  // The code the last send-code delivered.
  std::string LastCode() {
    // Entries have the form "mobile code", so the code is what follows the space.
    return codes_.empty() ? "" : codes_.back().substr(codes_.back().find(' ') + 1);
  }

  // Runs both steps of a sign-in. As a side effect Answer stores the new cookie, and later
  // requests act for this user.
  Json LogIn(const std::string& mobile) {
    EXPECT_EQ(0, Post("auth/send-code", {{"mobile", mobile}})["code"]);
    return Post("auth/login",
                {{"mobile", mobile}, {"code", LastCode()}, {"clientId", "c"}, {"platform", 1}});
  }

  // Starts from a valid public story of one day; |extra| overrides single fields, so each test
  // names only what matters to it.
  Json Publish(const Json& extra) {
    Json body = {{"contentType", 0}, {"visibility", 0}, {"ttlSeconds", 86400}};
    body.update(extra);
    return Post("stories/publish", body);
  }

  // Gives only the result, which is null after a refusal. Use Post where the code matters.
  Json List(const Json& body) { return Post("stories/list", body)["result"]; }

  // The upload folders' records ("fields.json"), oldest first.
  std::vector<Json> UploadRecords() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(service_->log_folder())) {
      folders.push_back(entry.path());
    }
    // A directory iterator has no defined order, so the records rely on folder names that sort by
    // time of saving.
    std::sort(folders.begin(), folders.end());
    std::vector<Json> records;
    for (const fs::path& folder : folders) {
      std::ifstream in(folder / "fields.json");
      records.push_back(Json::parse(in, nullptr, false));
    }
    return records;
  }

  // The smallest valid upload: one part with a file name, which is what makes the service count it
  // as a file. The boundary in the header must match the one in the body.
  static HttpRequest LogUpload(const std::string& data) {
    HttpRequest request = Request(
        "POST", "logs/upload",
        "--B\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.qlog\"\r\n\r\n" +
            data + "\r\n--B--\r\n");
    request.headers["content-type"] = "multipart/form-data; boundary=B";
    return request;
  }

  qtest::TempDir dir_{"dev_api"};
  std::vector<DevAccount> enrolled_;
  std::set<std::string> online_;
  std::vector<std::string> codes_;
  // This instant is 2023-11-14T22:13:20Z, which the version test expects as text.
  int64_t now_ = 1'700'000'000'000;
  // A fixed seed makes each run draw the same codes, keys and session ids.
  std::mt19937 random_{7};
  // "name=value" of the session cookie the last login set.
  std::string cookie_;
  std::unique_ptr<AppApiService> service_;
};

TEST_F(AppApiServiceTest, ALoginTakesTheDeliveredCodeOnceAndAnswersTheImSession) {
  Json sent = Post("auth/send-code", {{"mobile", "13800000001"}});
  EXPECT_EQ(0, sent["code"]);
  EXPECT_EQ(true, sent["result"]);
  ASSERT_EQ(1u, codes_.size());
  std::string code = LastCode();
  // Random codes are padded with zeros, so the length is six even for a small number.
  EXPECT_EQ(6u, code.size());

  Json login = {{"mobile", "13800000001"}, {"code", code}, {"clientId", "c"}, {"platform", 1}};
  Json first = Post("auth/login", login);
  ASSERT_EQ(0, first["code"]) << first;
  const Json& session = first["result"];
  // Asserted rather than expected, because the lines below index the first entry.
  ASSERT_EQ(1u, enrolled_.size());
  EXPECT_EQ(enrolled_[0].user_id, session["userId"]);
  EXPECT_EQ("token-of-" + enrolled_[0].user_id, session["token"]);
  EXPECT_EQ(true, session["newlyCreated"]);
  EXPECT_EQ("127.0.0.1", session["imRouteHost"]);
  EXPECT_EQ(4321, session["imRoutePort"]);
  // The token's secrets are fit for the IM login.
  EXPECT_GE(enrolled_[0].session_key.size(), 16u);
  EXPECT_FALSE(enrolled_[0].password.empty());
  EXPECT_FALSE(enrolled_[0].db_key.empty());

  // The code is spent.
  EXPECT_EQ(kCodeWrongCode, Post("auth/login", login)["code"]);

  // The same number logs in to the same account, no longer new.
  Json again = LogIn("13800000001");
  EXPECT_EQ(session["userId"], again["result"]["userId"]);
  EXPECT_EQ(false, again["result"]["newlyCreated"]);
  // A different number must lead to a different account.
  EXPECT_NE(session["userId"], LogIn("13800000002")["result"]["userId"]);
}

// "x" can never equal a six-digit code, so each try with it counts as a failure.
TEST_F(AppApiServiceTest, ACodeEndsAfterFiveMinutesOrFiveWrongTries) {
  Json login = {{"mobile", "138"}, {"code", "x"}, {"clientId", "c"}, {"platform", 1}};
  Post("auth/send-code", {{"mobile", "138"}});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kCodeWrongCode, Post("auth/login", login)["code"]);
  // The fifth failure has an answer of its own and removes the code, so the right code below is
  // refused as if none had been sent.
  EXPECT_EQ(kCodeTooManyTries, Post("auth/login", login)["code"]);
  login["code"] = LastCode();
  EXPECT_EQ(kCodeWrongCode, Post("auth/login", login)["code"]);

  // Sending again starts afresh: a new code with no failures against it.
  Post("auth/send-code", {{"mobile", "138"}});
  login["code"] = LastCode();
  // One millisecond more than the lifetime, since a code is still good at exactly five minutes.
  now_ += 5 * 60 * 1000 + 1;
  EXPECT_EQ(kCodeCodeExpired, Post("auth/login", login)["code"]);
  // The first late try removed the code, so the answer changes from expired to wrong.
  EXPECT_EQ(kCodeWrongCode, Post("auth/login", login)["code"]);
  // None of the failed logins may have made an account.
  EXPECT_TRUE(enrolled_.empty());
}

TEST_F(AppApiServiceTest, AFixedCodeIsTheOneEverySendCodeDelivers) {
  // Replaces the fixture's service, which draws random codes, with one that has a fixed code.
  service_ = Make("246810");
  Post("auth/send-code", {{"mobile", "139"}});
  EXPECT_EQ("139 246810", codes_.back());
  EXPECT_EQ(
      0, Post("auth/login",
              {{"mobile", "139"}, {"code", "246810"}, {"clientId", "c"}, {"platform", 1}})["code"]);
}

TEST_F(AppApiServiceTest, BadRequestsGetAnErrorEnvelopeWithNoResult) {
  // The session is checked before the body. Without this login the cases for signed-in endpoints
  // would answer kCodeNotLoggedIn and never reach the check they are meant for.
  LogIn("1000");
  // |status| is the HTTP status and |code| the envelope's; both are compared, since business
  // refusals use HTTP 200 and these requests must not.
  struct Case {
    const char* what;
    HttpRequest request;
    int status;
    int code;
  } cases[] = {
      {"unknown path", Request("GET", "nothing/here"), 404, kCodeNotFound},
      {"outside the prefix",
       [] {
         HttpRequest r;
         r.method = "GET";
         r.path = "/";
         return r;
       }(),
       404, kCodeNotFound},
      {"GET of a POST endpoint", Request("GET", "auth/login"), 405, kCodeBadMethod},
      {"POST of a GET endpoint", Request("POST", "discovery/config", "{}"), 405, kCodeBadMethod},
      {"body not JSON", Request("POST", "auth/send-code", "<html>"), 400, kCodeBadRequest},
      {"body a JSON array", Request("POST", "auth/send-code", "[]"), 400, kCodeBadRequest},
      {"empty body", Request("POST", "stories/list", ""), 400, kCodeBadRequest},
      {"missing key", Request("POST", "auth/login", R"({"mobile":"1"})"), 400, kCodeBadRequest},
      {"number as text",
       Request("POST", "auth/login", R"({"mobile":"1","code":"1","clientId":"c","platform":"1"})"),
       400, kCodeBadRequest},
      {"mobile with letters", Request("POST", "auth/send-code", R"({"mobile":"12a"})"), 400,
       kCodeBadRequest},
      {"integer beyond 64 bits",
       Request("POST", "stories/list", R"({"offset":18446744073709551615,"limit":1})"), 400,
       kCodeBadRequest},
      {"fraction for an integer", Request("POST", "stories/list", R"({"offset":0.5,"limit":1})"),
       400, kCodeBadRequest},
      {"page too large", Request("POST", "stories/list", R"({"offset":0,"limit":101})"), 400,
       kCodeBadRequest},
      {"ids not texts", Request("POST", "users/online-status/batch", R"({"userIds":[1]})"), 400,
       kCodeBadRequest},
      {"version check without version", Request("GET", "versions/check?platform=ios"), 400,
       kCodeBadRequest},
      {"upload that is no form", Request("POST", "logs/upload", "x"), 400, kCodeBadRequest},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json envelope = Answer(c.request, &status);
    EXPECT_EQ(c.status, status) << c.what;
    EXPECT_EQ(c.code, envelope.value("code", -1)) << c.what;
    // An error must not carry a partial result.
    EXPECT_TRUE(envelope["result"].is_null()) << c.what;
  }
  // The rejecter of bytes that are no request answers an envelope too.
  for (HttpReadStatus s : {HttpReadStatus::kBad, HttpReadStatus::kTooLarge}) {
    Json envelope = Json::parse(AppApiService::Reject(s).body);
    EXPECT_NE(0, envelope["code"]);
    EXPECT_TRUE(envelope["message"].is_string());
  }
}

TEST_F(AppApiServiceTest, StoriesArePublishedForTheSessionsUserListedNewestFirstAndPagedByOffset) {
  // No login has happened yet, so cookie_ is empty and no cookie is sent.
  EXPECT_EQ(kCodeNotLoggedIn, Publish({{"text", "too early"}})["code"]);
  std::string alice = LogIn("1001")["result"]["userId"];
  Json first = Publish({{"text", "one"}});
  ASSERT_EQ(0, first["code"]) << first;
  EXPECT_EQ(alice, first["result"]["userId"]);
  EXPECT_EQ(now_, first["result"]["createdAt"]);
  EXPECT_EQ(now_ + 86400 * 1000, first["result"]["expiresAt"]);
  EXPECT_EQ(false, first["result"]["viewed"]);
  // The clock moves between publishes so that the order by creation time is definite.
  now_ += 10;
  Publish({{"contentType", 1}, {"mediaUrl", "https://cdn.test/a.jpg"}});
  now_ += 10;
  Publish({{"text", "mine only"}, {"visibility", 1}});

  // Three stories with a page of two: the first page says there is more, and the second starts at
  // offset 2 and holds the last one.
  Json page = List({{"offset", 0}, {"limit", 2}});
  EXPECT_EQ(3, page["total"]);
  EXPECT_EQ(true, page["hasMore"]);
  ASSERT_EQ(2u, page["items"].size());
  EXPECT_EQ("mine only", page["items"][0]["text"]);
  EXPECT_EQ("https://cdn.test/a.jpg", page["items"][1]["mediaUrl"]);
  // An unset optional field is left out of the item, not sent as null.
  EXPECT_FALSE(page["items"][1].contains("text"));
  Json rest = List({{"offset", 2}, {"limit", 2}});
  EXPECT_EQ(false, rest["hasMore"]);
  ASSERT_EQ(1u, rest["items"].size());
  EXPECT_EQ("one", rest["items"][0]["text"]);

  // Bob sees neither alice's private story nor, once they expire, the others.
  std::string bob = LogIn("1002")["result"]["userId"];
  // The total leaves out alice's private story too, so bob cannot infer it from the count.
  EXPECT_EQ(2, List({{"offset", 0}, {"limit", 10}})["total"]);
  EXPECT_EQ(0, List({{"publisherUserId", bob}, {"offset", 0}, {"limit", 10}})["total"]);
  // The public stories were published 20 and 10 milliseconds before this clock value, so one day
  // later both are past their end. Bob's session lasts 30 days and is still live.
  now_ += 86400 * 1000;
  EXPECT_EQ(0, List({{"offset", 0}, {"limit", 10}})["total"]);
}

TEST_F(AppApiServiceTest, APublishWithAnAddressItsReadersCannotTakeIsRefused) {
  LogIn("1001");
  // Each entry breaks one rule of an otherwise valid story: an address without a usable scheme or
  // host, one with a space, a type that needs media but has none, or a number out of range. Eight
  // days exceed the limit of seven.
  for (const Json& extra :
       {Json{{"mediaUrl", ""}}, Json{{"mediaUrl", "not a url"}}, Json{{"mediaUrl", "ftp://x/a"}},
        Json{{"thumbnailUrl", "http://"}}, Json{{"mediaUrl", "http://x/a b"}},
        Json{{"contentType", 2}}, Json{{"contentType", 3}}, Json{{"visibility", 2}},
        Json{{"ttlSeconds", 0}}, Json{{"ttlSeconds", 8 * 86400}}}) {
    EXPECT_EQ(kCodeBadRequest, Publish(extra)["code"]) << extra;
  }
  // The refusals must also have stored nothing.
  EXPECT_EQ(0, List({{"offset", 0}, {"limit", 10}})["total"]);
}

TEST_F(AppApiServiceTest, ViewedIsKeptPerUserAndOnlyThePublisherDeletes) {
  LogIn("1001");
  std::string id = Publish({{"text", "t"}})["result"]["storyId"];
  // From here on the second user acts, who did not publish the story.
  LogIn("1002");
  EXPECT_EQ(0, Post("stories/viewed", {{"storyId", id}})["code"]);
  EXPECT_EQ(true, List({{"offset", 0}, {"limit", 1}})["items"][0]["viewed"]);
  EXPECT_EQ(kCodeNoSuchStory, Post("stories/viewed", {{"storyId", ""}})["code"]);
  EXPECT_EQ(kCodeNotYourStory, Post("stories/delete", {{"storyId", id}})["code"]);

  // The same number returns to the same account, now with a new session. The other user's view
  // must not show as this one's.
  LogIn("1001");
  EXPECT_EQ(false, List({{"offset", 0}, {"limit", 1}})["items"][0]["viewed"]);
  EXPECT_EQ(0, Post("stories/delete", {{"storyId", id}})["code"]);
  // The story is gone, so even its publisher now gets the answer for a missing one.
  EXPECT_EQ(kCodeNoSuchStory, Post("stories/delete", {{"storyId", id}})["code"]);
  EXPECT_EQ(0, List({{"offset", 0}, {"limit", 1}})["total"]);
}

TEST_F(AppApiServiceTest, OnlineStatusComesFromTheImSideInTheAskedOrder) {
  LogIn("1001");
  // Written straight to the set the online hook reads; u2 has no account in the service and needs
  // none.
  online_ = {"u2"};
  Json one = Post("users/online-status", {{"userId", "u2"}})["result"];
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((Json{{"userId", "u2"}, {"online", true}, {"onlineStatus", 1}}), one);
  // u3 is asked for twice and must appear twice, in the same positions.
  Json batch = Post("users/online-status/batch", {{"userIds", {"u3", "u2", "u3"}}})["result"];
  ASSERT_EQ(3u, batch.size());
  EXPECT_EQ("u3", batch[0]["userId"]);
  EXPECT_EQ(false, batch[0]["online"]);
  EXPECT_EQ(0, batch[0]["onlineStatus"]);
  EXPECT_EQ(true, batch[1]["online"]);
  EXPECT_EQ(0u, Post("users/online-status/batch", {{"userIds", Json::array()}})["result"].size());
}

TEST_F(AppApiServiceTest, TheVersionCheckOffersANewerVersionOnceOneIsSet) {
  LogIn("1001");
  auto check = [&](const std::string& current) {
    return Answer(
        Request("GET", "versions/check?platform=ios&currentVersion=" + current))["result"];
  };
  // No version has been set, so there is neither an update nor a version to name.
  EXPECT_EQ(false, check("1.0.0")["updateAvailable"]);
  EXPECT_FALSE(check("1.0.0").contains("latestVersion"));
  Json event = Json::parse(service_->SetLatestVersion("1.10.0"));
  EXPECT_EQ("ios", event["platform"]);
  EXPECT_EQ("1.10.0", event["version"]);
  EXPECT_EQ("2023-11-14T22:13:20Z", event["publishedAt"]);
  // Shows that parts are compared as numbers: 9 is below 10, although "9" sorts after "10" as
  // text.
  EXPECT_EQ(true, check("1.9.3")["updateAvailable"]);
  EXPECT_EQ(true, check("")["updateAvailable"]);
  // The missing third part counts as 0, so this is the same version and not an older one.
  EXPECT_EQ(false, check("1.10")["updateAvailable"]);
  EXPECT_EQ(false, check("2.0")["updateAvailable"]);
  // The latest version is named even to a client that is already ahead of it.
  EXPECT_EQ("1.10.0", check("2.0")["latestVersion"]);
}

TEST_F(AppApiServiceTest, TheDiscoveryConfigurationCarriesItsVersionAndPage) {
  LogIn("1001");
  Json config = Answer(Request("GET", "discovery/config"))["result"];
  EXPECT_EQ(1, config["configVersion"]);
  EXPECT_FALSE(config.contains("websiteUrl"));
  EXPECT_EQ(true, config["storiesEnabled"]);
  // The configuration version starts at 1 and each change adds one.
  EXPECT_EQ((Json{{"configVersion", 2}}), Json::parse(service_->SetDiscoveryWebsite("https://x/")));
  config = Answer(Request("GET", "discovery/config"))["result"];
  EXPECT_EQ(2, config["configVersion"]);
  EXPECT_EQ("https://x/", config["websiteUrl"]);
  for (const char* stream : {"versions/events", "discovery/events"}) {
    // Handle is called directly because a stream answer has no envelope for Answer to parse, so
    // the cookie has to be added by hand.
    HttpRequest request = Request("GET", stream);
    request.headers["cookie"] = cookie_;
    EXPECT_FALSE(service_->Handle(request).stream.empty()) << stream;
  }
}

TEST_F(AppApiServiceTest, UploadedLogsAreKeptInsideTheFolderUnderCleanedNames) {
  LogIn("1001");
  const std::string b = "B";
  // Builds one file part. The closing boundary is left to the caller, so several parts can be
  // joined.
  auto file = [&](const std::string& name, const std::string& data) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
  };
  HttpRequest request = Request(
      "POST", "logs/upload",
      file("../../escape.qlog", "one") + file("x.qlog", "two") + file("x.qlog", "") + "--" + b +
          "\r\nContent-Disposition: form-data; name=\"reason\"\r\n\r\nwhy\r\n--" + b + "--\r\n");
  request.headers["content-type"] = "multipart/form-data; boundary=" + b;
  Json envelope = Answer(request);
  ASSERT_EQ(0, envelope["code"]) << envelope;
  // Three ids for three files: the empty file and the repeated name each count.
  ASSERT_EQ(3u, envelope["result"]["logIds"].size());
  EXPECT_TRUE(envelope["result"]["analysisSummary"].is_string());

  std::vector<fs::path> uploads;
  for (const auto& entry : fs::directory_iterator(service_->log_folder())) {
    uploads.push_back(entry.path());
  }
  ASSERT_EQ(1u, uploads.size());
  ASSERT_EQ(1u, UploadRecords().size());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(uploads[0])) {
    names.insert(entry.path().filename());
  }
  // The slashes in the first name have become underscores, and the second "x.qlog" has a prefix so
  // that it does not overwrite the first.
  EXPECT_EQ((std::set<std::string>{".._.._escape.qlog", "x.qlog", "2_x.qlog", "fields.json"}),
            names);
  // An upload folder lies in "logs" inside the temporary directory, so two steps up from it is
  // exactly where the name would have led if used as a path.
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "escape.qlog"));
  std::ifstream in(uploads[0] / ".._.._escape.qlog");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ("one", text.str());
  std::ifstream fields_in(uploads[0] / "fields.json");
  EXPECT_EQ("why", Json::parse(fields_in)["fields"]["reason"]);

  // A form without files saves nothing.
  request.body = "--B\r\nContent-Disposition: form-data; name=\"reason\"\r\n\r\nwhy\r\n--B--\r\n";
  EXPECT_EQ(kCodeNoLogFiles, Answer(request)["code"]);
}

TEST_F(AppApiServiceTest, ALoginSetsASessionCookieOfItsOwnForTheAppApi) {
  // Calls Handle directly to see the raw headers. No code was sent for this number, so the login
  // is refused.
  HttpResponse first = service_->Handle(
      Request("POST", "auth/login",
              Json{{"mobile", "1"}, {"code", "x"}, {"clientId", "c"}, {"platform", 1}}.dump()));
  EXPECT_TRUE(first.headers.empty()) << "a refused login sets nothing";

  std::set<std::string> values;
  // 1001 logs in twice, to show that a session belongs to a login and not to a user.
  for (const char* mobile : {"1001", "1002", "1001"}) {
    LogIn(mobile);
    ASSERT_EQ(cookie_.rfind(std::string(kSessionCookie) + "=", 0), 0u) << cookie_;
    values.insert(cookie_);
  }
  // Each login its own session, the same user's too.
  EXPECT_EQ(3u, values.size());
  // At least 32 characters of session id after the name and the '='.
  EXPECT_GE(cookie_.size(), std::string(kSessionCookie).size() + 1 + 32);

  Post("auth/send-code", {{"mobile", "1003"}});
  HttpResponse login = service_->Handle(Request(
      "POST", "auth/login",
      Json{{"mobile", "1003"}, {"code", LastCode()}, {"clientId", "c"}, {"platform", 1}}.dump()));
  ASSERT_EQ(1u, login.headers.size());
  EXPECT_EQ("Set-Cookie", login.headers[0].first);
  const std::string& line = login.headers[0].second;
  // Max-Age is in seconds: 30 * 24 * 3600 = 2592000.
  for (const char* part : {"; Path=/app-api/quorvel/", "; HttpOnly", "; Max-Age=2592000"}) {
    EXPECT_NE(line.find(part), std::string::npos) << line;
  }
  // Checks that the cookie also reaches the rendered bytes as a header line of its own.
  EXPECT_NE(login.Render(true).find("\r\nSet-Cookie: " + line + "\r\n"), std::string::npos);
}

TEST_F(AppApiServiceTest, EveryRequestButSignInNeedsTheCookieOfALiveSession) {
  LogIn("1001");
  const std::string valid = cookie_;
  // One well-formed request for each endpoint that needs a session, so that the missing session is
  // the only ground for a refusal. A new endpoint should be added here.
  const HttpRequest requests[] = {
      Request("GET", "discovery/config"),
      Request("GET", "versions/check?platform=ios&currentVersion=1"),
      Request("POST", "stories/list", R"({"offset":0,"limit":1})"),
      Request("POST", "stories/publish", R"({"contentType":0,"visibility":0,"ttlSeconds":60})"),
      Request("POST", "stories/viewed", R"({"storyId":"1"})"),
      Request("POST", "stories/delete", R"({"storyId":"1"})"),
      Request("POST", "users/online-status", R"({"userId":"u"})"),
      Request("POST", "users/online-status/batch", R"({"userIds":[]})"),
      LogUpload("data"),
      Request("GET", "versions/events"),
      Request("GET", "discovery/events"),
  };
  struct Cookie {
    const char* what;
    std::string field;
  } cookies[] = {
      {"no cookie", ""},
      {"a guessed session", std::string(kSessionCookie) + "=" + std::string(64, '0')},
      {"the session under another name", "other" + valid.substr(valid.find('='))},
      {"another cookie only", "theme=dark"},
  };
  for (const Cookie& c : cookies) {
    // Copied on each round, as the cookie header is changed.
    for (HttpRequest request : requests) {
      SCOPED_TRACE(std::string(c.what) + " " + request.path);
      request.headers["cookie"] = c.field;
      HttpResponse response = service_->Handle(request);
      EXPECT_TRUE(response.stream.empty());
      const bool stream = request.path.find("/events") != std::string::npos;
      EXPECT_EQ(response.status, stream ? 401 : 200);
      Json envelope = Json::parse(response.body);
      EXPECT_EQ(kCodeNotLoggedIn, envelope["code"]);
      EXPECT_EQ("请先登录", envelope["message"]);
      EXPECT_TRUE(envelope["result"].is_null());
    }
  }
  // List uses the live cookie_ again, and shows that the refused publishes stored nothing.
  EXPECT_EQ(0u, List({{"offset", 0}, {"limit", 10}})["total"]);
  // The folder may or may not exist at this point, but it must not hold an upload.
  EXPECT_FALSE(fs::exists(service_->log_folder()) && !fs::is_empty(service_->log_folder()));

  // Among other cookies, the live session is found; it ends after 30 days.
  for (HttpRequest request : requests) {
    request.headers["cookie"] = "theme=dark; " + valid + "; x=1";
    HttpResponse response = service_->Handle(request);
    // No story has the id these requests name, so kCodeNoSuchStory also proves that the session
    // was accepted.
    EXPECT_TRUE(response.envelope_code == 0 || !response.stream.empty() ||
                response.envelope_code == kCodeNoSuchStory)
        << request.path << " " << response.body;
  }
  // Exactly the lifetime, with no extra millisecond: a session is over at its end time, whereas a
  // sign-in code still works at its own.
  now_ += kSessionLifetimeMs;
  EXPECT_EQ(kCodeNotLoggedIn, Post("stories/list", {{"offset", 0}, {"limit", 1}})["code"]);
}

TEST_F(AppApiServiceTest, TwoSignedInUsersEachActForThemselves) {
  const std::string alice = LogIn("1001")["result"]["userId"];
  const std::string alices_cookie = cookie_;
  const std::string bob = LogIn("1002")["result"]["userId"];
  const std::string bobs_cookie = cookie_;

  // Bob logged in last; alice's requests still act for alice.
  cookie_ = alices_cookie;
  Json story = Publish({{"text", "alice's"}, {"visibility", 1}});
  ASSERT_EQ(0, story["code"]) << story;
  EXPECT_EQ(alice, story["result"]["userId"]);
  const std::string id = story["result"]["storyId"];
  ASSERT_EQ(0, Answer(LogUpload("alice's log"))["code"]);

  cookie_ = bobs_cookie;
  EXPECT_EQ(0, List({{"offset", 0}, {"limit", 10}})["total"]) << "a private story is alice's";
  // For viewing, a private story looks missing to others; deleting it, below, is refused on
  // ownership instead.
  EXPECT_EQ(kCodeNoSuchStory, Post("stories/viewed", {{"storyId", id}})["code"]);
  EXPECT_EQ(kCodeNotYourStory, Post("stories/delete", {{"storyId", id}})["code"]);
  ASSERT_EQ(0, Answer(LogUpload("bob's log"))["code"]);

  cookie_ = alices_cookie;
  EXPECT_EQ(1, List({{"offset", 0}, {"limit", 10}})["total"]);
  EXPECT_EQ(0, Post("stories/viewed", {{"storyId", id}})["code"]);
  EXPECT_EQ(true, List({{"offset", 0}, {"limit", 1}})["items"][0]["viewed"]);

  // Both uploads were saved at the same clock value, so this order also needs folder names that
  // sort by saving within one millisecond.
  std::vector<Json> records = UploadRecords();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(alice, records[0]["userId"]);
  EXPECT_EQ(bob, records[1]["userId"]);
}

TEST_F(AppApiServiceTest, TheStateRoundTripsThroughJsonAndARestoreEnrolsEveryAccount) {
  LogIn("1001");
  std::string id = Publish({{"text", "kept"}, {"thumbnailUrl", "http://t/x"}})["result"]["storyId"];
  Post("stories/viewed", {{"storyId", id}});
  LogIn("1002");
  // Kept to check further down that bob's old cookie, not a new one, is accepted after the
  // restore.
  const std::string bobs_cookie = cookie_;
  Json saved = service_->state().ToJson();
  std::optional<AppApiState> read = AppApiState::FromJson(saved);
  ASSERT_TRUE(read);
  // Comparing the JSON covers every field that is written, without needing equality on the state
  // types.
  EXPECT_EQ(saved, read->ToJson());
  EXPECT_FALSE(AppApiState::FromJson(Json::object()));
  Json short_key = saved;
  // One account with a session key that is too short makes the whole state unreadable, not just
  // that account.
  short_key["accounts"][0]["sessionKey"] = "short";
  EXPECT_FALSE(AppApiState::FromJson(short_key));

  Json forged_session = saved;
  // A session must belong to a stored account, or the state is refused.
  forged_session["sessions"][0]["userId"] = "nobody";
  EXPECT_FALSE(AppApiState::FromJson(forged_session));
  // A file from before the sessions were kept is still read.
  Json older = saved;
  older.erase("sessions");
  older["actingUser"] = "";
  EXPECT_TRUE(AppApiState::FromJson(older));

  // Cleared so that the count below holds only the enrolments made by Restore.
  enrolled_.clear();
  service_ = Make("");
  service_->Restore(*read);
  ASSERT_EQ(2u, enrolled_.size());
  // A signed-in user stays signed in across the restart.
  EXPECT_EQ(0, Post("stories/list", {{"offset", 0}, {"limit", 1}})["code"]);
  // The request succeeded with the cookie from before the restart, and no new one was set.
  EXPECT_EQ(cookie_, bobs_cookie);
  // The next account and story get new ids, and the latest login still acts.
  std::string third = LogIn("1003")["result"]["userId"];
  // The first two entries are the restored accounts; the login just above added a third.
  EXPECT_NE(enrolled_[0].user_id, third);
  EXPECT_NE(enrolled_[1].user_id, third);
  EXPECT_NE(id, Publish({{"text", "new"}})["result"]["storyId"]);
  // The restored story and the new one, both public, so the third user sees them both.
  EXPECT_EQ(2, List({{"offset", 0}, {"limit", 10}})["total"]);
}

}  // namespace
}  // namespace devserver
