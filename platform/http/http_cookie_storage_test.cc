/*
 * Checks the cookie jar from outside: cookies go in through storeCookies with made-up response
 * headers and come out through cookieHeader or cookies. The tests pass the time in, so expiry and
 * age are tested without waiting. The first tests use a jar in memory; the HTTPCookieFileTest ones
 * give the jar a function that names a file in a temporary folder, and check what survives a new
 * jar, a change of name and a file that cannot be read.
 */
#include "platform/http/http_cookie_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform::http {
namespace {

using std::chrono::seconds;

// The instant the tests count from; expiries and ages are offsets from it, so the real clock has
// no say in the results.
const WallTime kJarNow = WallTime(seconds(1'700'000'000));

// Puts an unrelated field first, so the jar has to pick the "Set-Cookie" fields out of a mixed
// list.
HeaderList SetCookies(std::initializer_list<const char*> lines) {
  HeaderList headers = {{"Content-Type", "application/json"}};
  for (const char* line : lines) headers.emplace_back("Set-Cookie", line);
  return headers;
}

std::string HeaderFor(HTTPCookieStorage& jar, const std::string& url, WallTime now = kJarNow) {
  return jar.cookieHeader(url, now).value_or("<none>");
}

TEST(HTTPCookieStorageTest, RequestsCarryTheCookiesTheirURLMatches) {
  HTTPCookieStorage jar;
  // The request path /app/login gives "host" the default path /app, so it goes to /app and
  // /app/api/x but not to /application. "evil" names a domain that is not the host's, so it must
  // not show up later in the request to other.test.
  jar.storeCookies("https://www.example.test/app/login",
                   SetCookies({"host=1", "dom=2; Domain=example.test; Path=/",
                               "sec=3; Secure; Path=/", "deep=4; Path=/app/api",
                               "short=5; Max-Age=60; Path=/", "evil=7; Domain=other.test"}),
                   kJarNow);
  // The name of the field in any case.
  jar.storeCookies("http://other.test/", {{"set-cookie", "other=6"}}, kJarNow);

  // The expected headers also fix the order: "deep" has the longest path and leads, "host" follows
  // with /app, and those with path / keep the order they were stored in. In the row at 60 seconds
  // "short" is gone: a cookie is already expired at the very instant its Max-Age ends.
  struct Case {
    const char* url;
    std::string header;
    WallTime at = kJarNow;
  } cases[] = {
      {"https://www.example.test/app/api/x", "deep=4; host=1; dom=2; sec=3; short=5"},
      {"http://www.example.test/app", "host=1; dom=2; short=5"},
      {"https://www.example.test/application", "dom=2; sec=3; short=5"},
      {"https://api.example.test/", "dom=2"},
      {"https://example.test/app", "dom=2"},
      {"https://badexample.test/", "<none>"},
      {"http://other.test/x", "other=6"},
      {"https://www.example.test/app", "host=1; dom=2; sec=3", kJarNow + seconds(60)},
      {"ftp://www.example.test/app", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderFor(jar, c.url, c.at), c.header) << c.url;
}

// Walks one jar through replacing, adding and removing; each step builds on the cookies the step
// before left.
TEST(HTTPCookieStorageTest, ACookieOfTheSameNameDomainAndPathIsReplacedOrRemoved) {
  HTTPCookieStorage jar;
  const std::string url = "http://127.0.0.1:9000/app-api/quorvel/auth/login";
  const std::string api = "http://127.0.0.1:9000/app-api/quorvel/stories/list";
  jar.storeCookies(url, SetCookies({"a=1; Path=/", "qsid=alice; Path=/app-api/quorvel/"}), kJarNow);
  // Another user's login takes the slot; the first cookie keeps its place.
  jar.storeCookies(url, SetCookies({"qsid=bob; Path=/app-api/quorvel/", "a=2; Path=/"}),
                   kJarNow + seconds(1));
  // "qsid" comes first for its longer path, although "a" was stored before it.
  EXPECT_EQ(HeaderFor(jar, api), "qsid=bob; a=2");
  // Another path is another cookie.
  jar.storeCookies(url, SetCookies({"a=3; Path=/app-api/"}), kJarNow);
  // The new "a" has path /app-api/, which is longer than / and shorter than /app-api/quorvel/, so
  // it lands in the middle.
  EXPECT_EQ(HeaderFor(jar, api), "qsid=bob; a=3; a=2");
  // An expired one removes its slot and is not stored.
  jar.storeCookies(url, SetCookies({"qsid=gone; Path=/app-api/quorvel/; Max-Age=0"}), kJarNow);
  EXPECT_EQ(HeaderFor(jar, api), "a=3; a=2");
  // Both "a" cookies are left, one for each path; the expired "qsid" is not counted.
  EXPECT_EQ(jar.cookies(kJarNow).size(), 2u);
  // A server that sets none changes nothing.
  jar.storeCookies(url, {{"Content-Length", "0"}}, kJarNow);
  EXPECT_EQ(jar.cookies(kJarNow).size(), 2u);
}

// Stores 60 cookies for one host, a second apart so that their ages differ. With 50 kept, c0 to c9
// have to go.
TEST(HTTPCookieStorageTest, ServersCannotFillTheJarWithoutBound) {
  HTTPCookieStorage jar;
  HeaderList many;
  for (int i = 0; i < 60; ++i) many.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=v");
  for (int i = 0; i < 60; ++i) {
    jar.storeCookies("http://h.test/", {many[static_cast<size_t>(i)]}, kJarNow + seconds(i));
  }
  auto kept = jar.cookies(kJarNow + seconds(60));
  ASSERT_EQ(kept.size(), HTTPCookieStorage::kMaxPerDomain);
  // The oldest went first.
  EXPECT_EQ(kept.front().name, "c10");
  // The newest is last, so the cookies come back in the order they were stored.
  EXPECT_EQ(kept.back().name, "c59");
}

// The jars here get a lambda that reads |home_| by reference, so assigning |home_| changes the
// file name the jar sees on its next call.
class HTTPCookieFileTest : public ::testing::Test {
 protected:
  // None of the folders below the temporary one exist at first; a jar that stores a cookie has to
  // make them.
  std::string File(const std::string& home) const {
    return dir_.path() + "/" + home + "/Library/Cookies/Cookies.json";
  }

  qtest::TempDir dir_{"cookie_jar"};
  std::string home_ = "alice";
};

TEST_F(HTTPCookieFileTest, ARestartKeepsTheCookiesThatHaveNotExpired) {
  const std::string url = "http://127.0.0.1:9000/app-api/quorvel/auth/login";
  {
    // The inner scope destroys this jar before the next one reads the file, as the end of a
    // process would.
    HTTPCookieStorage jar([&] { return File(home_); });
    jar.storeCookies(url,
                     SetCookies({"qsid=s3cr3t; Path=/app-api/quorvel/; HttpOnly; Max-Age=3600",
                                 "brief=1; Path=/; Max-Age=10", "session=1; Path=/"}),
                     kJarNow);
  }
  struct stat info {};
  ASSERT_EQ(::stat(File(home_).c_str(), &info), 0);
  // The mask leaves out the file type bits that st_mode carries besides the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the user's sessions";

  // The next process finds what was meant to outlive the first: not the
  // cookie without an expiry, not the one that expired meanwhile.
  HTTPCookieStorage again([&] { return File(home_); });
  // At 60 seconds "brief" (10 s) is over and "qsid" (3600 s) is not.
  const WallTime later = kJarNow + seconds(60);
  auto kept = again.cookies(later);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "qsid");
  EXPECT_EQ(kept[0].value, "s3cr3t");
  EXPECT_TRUE(kept[0].httpOnly);
  EXPECT_EQ(kept[0].expires, kJarNow + seconds(3600));
  EXPECT_EQ(HeaderFor(again, "http://127.0.0.1:9000/app-api/quorvel/logs/upload", later),
            "qsid=s3cr3t");
  // The end itself is outside the lifetime: at exactly 3600 seconds the cookie is no longer sent.
  EXPECT_EQ(HeaderFor(again, url, kJarNow + seconds(3600)), "<none>");

  // Logged out: gone from memory and from the disk.
  again.removeAllCookies();
  EXPECT_EQ(HeaderFor(again, url, later), "<none>");
  EXPECT_FALSE(std::filesystem::exists(File(home_)));
  // A jar whose file is missing starts empty.
  HTTPCookieStorage third([&] { return File(home_); });
  EXPECT_TRUE(third.cookies(later).empty());
}

// Changes the file name under a living jar. Each user's cookie must come back after the switch, so
// the first jar content has to be on disk before the other is read.
TEST_F(HTTPCookieFileTest, EachAppHomeHasCookiesOfItsOwn) {
  HTTPCookieStorage jar([&] { return File(home_); });
  const std::string url = "http://127.0.0.1:9000/app-api/quorvel/auth/login";
  jar.storeCookies(url, SetCookies({"qsid=alice; Path=/; Max-Age=3600"}), kJarNow);
  home_ = "bob";
  EXPECT_EQ(HeaderFor(jar, url), "<none>");
  jar.storeCookies(url, SetCookies({"qsid=bob; Path=/; Max-Age=3600"}), kJarNow);
  home_ = "alice";
  EXPECT_EQ(HeaderFor(jar, url), "qsid=alice");
  home_ = "bob";
  EXPECT_EQ(HeaderFor(jar, url), "qsid=bob");
}

TEST_F(HTTPCookieFileTest, AnUnreadableFileStartsAnEmptyJar) {
  const std::string url = "http://h.test/";
  std::filesystem::create_directories(std::filesystem::path(File(home_)).parent_path());
  // In turn: no JSON, a list where an object belongs, "cookies" that is no list, and entries that
  // lack fields or have an empty name. The last entry expires at 1800000000, after kJarNow, so its
  // expiry cannot be the reason it is left out.
  for (const char* text :
       {"not json", "[]", R"({"cookies": 3})",
        R"({"cookies": [{"name": "a"}, {"name": "", "value": "", "domain": "h.test",
           "hostOnly": true, "path": "/", "secure": false, "httpOnly": false,
           "expires": 1800000000, "created": 0}]})"}) {
    ASSERT_TRUE(qtest::WriteFileText(File(home_), text));
    HTTPCookieStorage jar([&] { return File(home_); });
    EXPECT_TRUE(jar.cookies(kJarNow).empty()) << text;
    // The jar has to stay usable after a bad file; the next round writes its own text over what
    // this stores.
    jar.storeCookies(url, SetCookies({"a=1; Max-Age=60"}), kJarNow);
    EXPECT_EQ(HeaderFor(jar, url), "a=1") << text;
  }
}

}  // namespace
}  // namespace platform::http
