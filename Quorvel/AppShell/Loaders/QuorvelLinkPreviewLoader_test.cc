/*
 * Checks the link preview loader at two levels. The first tests call its static functions with
 * tables of addresses, HTML snippets and responses, and need neither network nor queue. Those on
 * the LinkPreviewLoaderThreads fixture load from a local HTTP server while the test thread itself
 * runs the main queue on a virtual clock. An answer to a fetched page therefore arrives when the
 * test runs the loop, and time limits pass when it advances the clock.
 */
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/LoaderTestLoop.h"
#include "tests/support/http_test_server.h"

namespace {

// Without |contentType| the response has no such header at all, which the loader reads as HTML.
platform::http::HttpResponse Response(int status, std::optional<std::string> contentType) {
  platform::http::HttpResponse response;
  response.statusCode = status;
  if (contentType) response.headers.emplace_back("Content-Type", *contentType);
  return response;
}

// The parse tests share this one: title "example.com", summary and address the URL itself, no
// thumbnail. Its path matters as well, because relative images are resolved against "/news/".
const QuorvelLinkPreview kFallback =
    QuorvelLinkPreviewLoader::fallbackPreview("https://www.example.com/news/today.html");

TEST(LinkPreviewFallback, IsMadeOfTheAddressAlone) {
  struct Case {
    std::string url;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"https://www.example.com/a", "example.com"},
      {"https://example.com:8443/a?b", "example.com"},
      {"https://WWW.Example.com/a", "WWW.Example.com"},
      {"http://www./", "http://www./"},
      {"https://user@www.host.cn", "host.cn"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
  };
  for (const Case& c : cases) {
    QuorvelLinkPreview preview = QuorvelLinkPreviewLoader::fallbackPreview(c.url);
    EXPECT_EQ(preview.title, c.title) << c.url;
    EXPECT_EQ(preview.summary, c.url);
    EXPECT_EQ(preview.urlString, c.url);
    EXPECT_EQ(preview.thumbnailURL, std::nullopt);
  }
}

TEST(LinkPreviewText, CleanHTMLTextDropsTagsTrimsAndDecodesEntities) {
  struct Case {
    std::string html;
    std::string text;
  };
  // In the first case both tags become spaces, giving " Tom  & Jerry"; trimming takes the outer
  // space and leaves the two inner ones.
  const std::vector<Case> cases = {
      {"<b>Tom</b> &amp; Jerry", "Tom  & Jerry"},
      {"  \n<p>a&nbsp;b</p>\t", "a b"},
      {"&quot;q&quot; &#39;s&apos; &lt;tag&gt;", "\"q\" 's' <tag>"},
      // An escaped entity is decoded once, not twice.
      {"&amp;lt;", "&lt;"},
      {"<br/>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuorvelLinkPreviewLoader::cleanHTMLText(c.html), c.text);
}

TEST(LinkPreviewText, AttributesNeedQuotesAndTheLaterOfTwoWins) {
  // name=x has no quotes and is passed over, so "y" is the sole value for that name. The single
  // quotes inside the first content do not end it, but CONTENT lowers to the same key and replaces
  // it.
  auto attributes = QuorvelLinkPreviewLoader::parseTagAttributes(
      "<meta Property='og:title' content=\"A 'quoted' one\" name=x name=\"y\" data-n=\"1\" "
      "CONTENT=\"later\">");
  // Indexing a missing name yields an empty string, so an attribute that was not found fails the
  // comparison.
  EXPECT_EQ(attributes["property"], "og:title");
  EXPECT_EQ(attributes["content"], "later");
  EXPECT_EQ(attributes["name"], "y");
  EXPECT_EQ(attributes["data-n"], "1");
}

TEST(LinkPreviewParse, ReadsMetaTagsTitleAndImage) {
  struct Case {
    const char* what;
    std::string page;
    std::string title;
    std::string summary;
    std::optional<std::string> thumbnail;
  };
  // Each case expects all the fields, so one value taken from the page also shows that the others
  // fell back on their own. "../pic/b.jpg?x=1" starts from "/news/", goes up to the root and ends
  // at "/pic/b.jpg?x=1". The double space in "Line  one" is the space before the tag plus the one
  // that replaced it.
  const std::vector<Case> cases = {
      {"document order decides",
       "<meta name=\"twitter:title\" content=\"B\"><meta property=\"og:title\" content=\"A\">", "B",
       kFallback.summary, std::nullopt},
      {"empty content is skipped",
       "<meta property=\"og:title\" content=\"  \"><meta property=\"og:title\" content=\"Real\">",
       "Real", kFallback.summary, std::nullopt},
      {"title element when no meta title",
       "<meta property=\"og:title\" content=\"\"><TITLE lang=zh>\n Line <i>one</i>\n</title>",
       "Line  one", kFallback.summary, std::nullopt},
      {"empty title element gives the host", "<title> </title>", "example.com", kFallback.summary,
       std::nullopt},
      {"description in any case, entities decoded",
       "<meta NAME=\"DeScRiPtIoN\" content=\"Fish &amp; chips\">", "example.com", "Fish & chips",
       std::nullopt},
      {"unquoted content is not found", "<meta property=og:title content=Bare>", "example.com",
       kFallback.summary, std::nullopt},
      {"property present but unwanted: name is not consulted",
       "<meta property=\"og:type\" name=\"og:title\" content=\"No\">", "example.com",
       kFallback.summary, std::nullopt},
      {"relative image", "<meta property=\"og:image\" content=\"/img/a.png\">", "example.com",
       kFallback.summary, "https://www.example.com/img/a.png"},
      {"image relative to the page's folder",
       "<meta property=\"og:image\" content=\"../pic/b.jpg?x=1\">", "example.com",
       kFallback.summary, "https://www.example.com/pic/b.jpg?x=1"},
      {"scheme-relative image", "<meta name=\"twitter:image\" content=\"//cdn.example.org/c.png\">",
       "example.com", kFallback.summary, "https://cdn.example.org/c.png"},
      {"image that is no web address",
       "<meta property=\"og:image\" content=\"javascript:alert(1)\">", "example.com",
       kFallback.summary, std::nullopt},
      {"image that is no address at all", "<meta property=\"og:image\" content=\"a picture.png\">",
       "example.com", kFallback.summary, std::nullopt},
  };
  for (const Case& c : cases) {
    // The response is the same for every case, with a charset after the type, so differences come
    // from the page alone.
    QuorvelLinkPreview preview = QuorvelLinkPreviewLoader::parsePreview(
        kFallback, c.page, Response(200, "text/html; charset=utf-8"));
    EXPECT_EQ(preview.title, c.title) << c.what;
    EXPECT_EQ(preview.summary, c.summary) << c.what;
    EXPECT_EQ(preview.thumbnailURL, c.thumbnail) << c.what;
    EXPECT_EQ(preview.urlString, kFallback.urlString) << c.what;
  }
}

TEST(LinkPreviewParse, OnlyHTMLAnswersAreRead) {
  const std::string page = "<title>Page</title>";
  struct Case {
    int status;
    std::optional<std::string> type;
    bool parsed;
  };
  // Status 199 and 400 lie just outside the accepted range on either side. A 301 is inside it and
  // has its body read like any other page.
  const std::vector<Case> cases = {
      {200, "text/html", true},  {200, std::nullopt, true},
      {301, "TEXT/HTML", true},  {200, "application/xhtml+xml", true},
      {404, "text/html", false}, {200, "application/json", false},
      {199, "text/html", false}, {400, "text/html", false},
  };
  for (const Case& c : cases) {
    QuorvelLinkPreview preview =
        QuorvelLinkPreviewLoader::parsePreview(kFallback, page, Response(c.status, c.type));
    EXPECT_EQ(preview.title, c.parsed ? "Page" : kFallback.title)
        << c.status << " " << c.type.value_or("(none)");
  }
  // Whole previews are compared here: without a response, or with an empty body, the fallback
  // comes back unchanged.
  EXPECT_EQ(QuorvelLinkPreviewLoader::parsePreview(kFallback, page, std::nullopt), kFallback);
  EXPECT_EQ(QuorvelLinkPreviewLoader::parsePreview(kFallback, "", Response(200, "text/html")),
            kFallback);
}

TEST(LinkPreviewParse, ReadsOnlyTheStartOfALargePage) {
  // Tags deep inside the part that is read are found, time limit or not.
  std::string deep;
  while (deep.size() < 250000) deep += "<div class=\"row\"><span>filler text</span></div>\n";
  // One filler row is 48 bytes, so the loop stops after 5209 rows at 250032 bytes. The tags added
  // here still end before the limit of 262144.
  deep += "<title>Deep</title><meta name=\"description\" content=\"Found\">";
  QuorvelLinkPreview found =
      QuorvelLinkPreviewLoader::parsePreview(kFallback, deep, Response(200, "text/html"));
  EXPECT_EQ(found.title, "Deep");
  EXPECT_EQ(found.summary, "Found");

  // The blanks fill the limit exactly, so the meta tag starts at the first byte that is not read.
  std::string late(QuorvelLinkPreviewLoader::kMaxParsedBytes, ' ');
  late += "<meta property=\"og:title\" content=\"Too late\">";
  EXPECT_EQ(QuorvelLinkPreviewLoader::parsePreview(kFallback, late, Response(200, "text/html")),
            kFallback);

  // A character cut at the limit becomes a replacement character.
  std::string cut = "<title>";
  // "<title>" takes 7 bytes and the filler 262136, which makes 262143. Just the first of the next
  // character's three bytes falls within the limit; the other two and the closing tag do not.
  cut += std::string(QuorvelLinkPreviewLoader::kMaxParsedBytes - cut.size() - 1, 'x');
  cut += "\xE4\xB8\xAD</title>";
  QuorvelLinkPreview preview =
      QuorvelLinkPreviewLoader::parsePreview(kFallback, cut, Response(200, "text/html"));
  EXPECT_EQ(preview.title, kFallback.title) << "the closing tag lies past the limit";
  // The replacement itself cannot be seen in the title above, so a truncated character is tried
  // here inside a closed element. Its two bytes give one U+FFFD, written as EF BF BD.
  EXPECT_EQ(QuorvelLinkPreviewLoader::tagText("<title>a\xE4\xB8</title>", "title"),
            "a\xEF\xBF\xBD");
}

TEST(LinkPreviewParse, PathologicalPageEndsWithinTheMatchTimeLimit) {
  // Every "<title" opens a search to the end of the page for a closing tag
  // that never comes: without a time limit this takes hours.
  std::string page;
  while (page.size() < QuorvelLinkPreviewLoader::kMaxParsedBytes) page += "<title>";
  // The part that is read holds 37449 whole "<title>" openings. When the time limit ends the
  // search, matches returns nothing and the title falls back. The expected title would be the same
  // without a limit, so a lost limit shows up as a test that does not finish.
  QuorvelLinkPreview preview =
      QuorvelLinkPreviewLoader::parsePreview(kFallback, page, Response(200, "text/html"));
  EXPECT_EQ(preview.title, kFallback.title);
}

// Members are destroyed in reverse order, so the server goes first while the loop is still
// installed as the main queue.
class LinkPreviewLoaderThreads : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without a server.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  LoaderTestLoop loop_;
  qtest::HttpTestServer server_;
};

TEST_F(LinkPreviewLoaderThreads, FetchesThePageWithItsHeadersAndAnswersOnTheMainQueue) {
  server_.SetReply(
      ClosingReply(200,
                   "<html><head><meta property=\"og:title\" content=\"Hello\"><meta property="
                   "\"og:image\" content=\"/a.png\"></head></html>",
                   "text/html"));
  QuorvelLinkPreviewLoader loader;
  std::vector<QuorvelLinkPreview> answers;
  bool on_main = false;
  const std::string address = Address("/page");
  // The callback writes to locals of the test by reference, which holds because the test waits for
  // the answer before it returns.
  loader.loadPreview(address, [&](const QuorvelLinkPreview& preview) {
    answers.push_back(preview);
    on_main = loop_.loop().IsCurrent();
  });
  // Nothing has run the main queue yet, so even a page that is already fetched and parsed cannot
  // have been delivered.
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(loop_.RunUntil([&] { return !answers.empty(); }));
  // Runs whatever is still queued, so that a second answer would be counted by the size check that
  // follows.
  loop_.RunUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(on_main);
  EXPECT_EQ(answers[0].title, "Hello");
  // The page has no description, so its summary is the address, while title and image come from
  // the page.
  EXPECT_EQ(answers[0].summary, address);
  EXPECT_EQ(answers[0].thumbnailURL, Address("/a.png"));

  const std::vector<qtest::HttpTestServer::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(headers.at("Accept"), "text/html,application/xhtml+xml");
  EXPECT_EQ(headers.at("User-Agent"), "Quorvel/1.0 LinkPreview");
}

TEST_F(LinkPreviewLoaderThreads, NonWebAddressesAnswerAtOnceWithTheFallback) {
  QuorvelLinkPreviewLoader loader;
  // The three are a scheme that is not for the web, an address without a scheme and a bare word.
  for (const std::string address : {"ftp://example.com/file", "example.com/page", "x"}) {
    std::optional<QuorvelLinkPreview> answer;
    loader.loadPreview(address, [&](const QuorvelLinkPreview& preview) { answer = preview; });
    // The loop has not run since the call, so the answer must have come from within loadPreview.
    ASSERT_TRUE(answer.has_value()) << address;
    EXPECT_EQ(*answer, QuorvelLinkPreviewLoader::fallbackPreview(address));
  }
  // The server saw no connection, so these addresses were settled without a request to it.
  EXPECT_EQ(server_.accepted(), 0);
}

TEST_F(LinkPreviewLoaderThreads, PageThatStallsPastTheLimitGivesTheFallback) {
  // The head and a trickle of the page come, the rest never does.
  qtest::HttpTestServer::Reply reply = ClosingReply(
      200, "<html><head><title>Never finished</title>" + std::string(1000, ' '), "text/html");
  // Makes the server hold back the rest of the reply. The body is padded with 1000 blanks, so
  // Content-Length promises far more than has arrived.
  reply.pieces = {120};
  server_.SetReply(reply);
  // Silence alone would end it after 2.5 s; this shows the bound on the
  // whole transfer, so silence is allowed longer here.
  QuorvelLinkPreviewLoader::Configuration configuration;
  configuration.timeoutIntervalForRequest = std::chrono::minutes(5);
  QuorvelLinkPreviewLoader loader(configuration);
  std::optional<QuorvelLinkPreview> answer;
  const std::string address = Address("/slow");
  loader.loadPreview(address, [&](const QuorvelLinkPreview& preview) { answer = preview; });
  // The clock may move only once the server is holding the rest, so the transfer is known to be
  // under way when its time runs out.
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  // 3999 ms is one short of the 4 s default for the whole transfer, so no answer may exist yet;
  // the 1 ms below completes it.
  loop_.Advance(std::chrono::milliseconds(3999));
  loop_.RunUntilIdle();
  EXPECT_FALSE(answer.has_value());
  loop_.Advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.has_value(); }));
  // The title had a complete element in the page, yet a transfer that was cut short is not parsed
  // and the answer is the plain fallback.
  EXPECT_EQ(*answer, QuorvelLinkPreviewLoader::fallbackPreview(address));
  // The rest is let go after the checks, so its arrival cannot be what ended the load.
  server_.ReleasePiece();
}

TEST_F(LinkPreviewLoaderThreads, UnreachablePageGivesTheFallback) {
  // The first half does reach the server: a 200 with a JSON type is refused by its type, not by a
  // failed transfer.
  server_.SetReply(ClosingReply(200, "{\"title\":\"json\"}", "application/json"));
  QuorvelLinkPreviewLoader loader;
  std::optional<QuorvelLinkPreview> answer;
  const std::string address = Address("/api");
  loader.loadPreview(address, [&](const QuorvelLinkPreview& preview) { answer = preview; });
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, QuorvelLinkPreviewLoader::fallbackPreview(address));

  qtest::HttpTestServer::Reply hang_up;
  // In the second half the server closes the connection instead of sending a page, so the request
  // itself fails.
  hang_up.close = true;
  server_.SetReply(hang_up);
  // Without the reset RunUntil would stop at once on the first answer, and the second load would
  // go unchecked.
  answer.reset();
  loader.loadPreview(address, [&](const QuorvelLinkPreview& preview) { answer = preview; });
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, QuorvelLinkPreviewLoader::fallbackPreview(address));
}

}  // namespace
