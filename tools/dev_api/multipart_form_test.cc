/*
 * Feeds ParseMultipartForm hand-written bodies and checks both sides of its contract. Form builds
 * one well-formed body of three parts around a given boundary; the first test reads each part back
 * from it, and the second spoils the body or its header in one way per row and expects no result.
 */
#include "tools/dev_api/multipart_form.h"

#include <gtest/gtest.h>

#include <string>

namespace devserver {
namespace {

// A form as the app's log upload writes it: files first, then text fields.
std::string Form(const std::string& boundary) {
  // The line break before each delimiter belongs to the delimiter, so the second part, with
  // nothing between its blank line and that break, has empty data. The \x06 escape ends at "l",
  // which is not a hex digit.
  return "--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a_b.qlog\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n\x06log\r\nbytes\r\n"
         "--" +
         boundary +
         "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"empty\"\r\n"
         "Content-Type: text/plain\r\n\r\n\r\n"
         "--" +
         boundary +
         "\r\nContent-Disposition: form-data; name=\"reason\"\r\n\r\n用户主动选择 Qlog\r\n--" +
         boundary + "--\r\n";
}

TEST(MultipartFormTest, GivesEveryPartInOrderWithItsNamesTypeAndExactBytes) {
  // The type's letter case and quotes around the boundary must make no difference.
  for (const std::string content_type : {"multipart/form-data; boundary=QuorvelBoundary-1",
                                         "Multipart/Form-Data; boundary=\"QuorvelBoundary-1\""}) {
    SCOPED_TRACE(content_type);
    auto parts = ParseMultipartForm(content_type, Form("QuorvelBoundary-1"));
    // ASSERT rather than EXPECT: the lines below dereference and index the result.
    ASSERT_TRUE(parts);
    ASSERT_EQ(3u, parts->size());
    EXPECT_EQ("files", (*parts)[0].name);
    EXPECT_EQ("a_b.qlog", (*parts)[0].filename.value_or(""));
    EXPECT_EQ("application/octet-stream", (*parts)[0].content_type);
    // A line break inside the data is data.
    EXPECT_EQ("\x06log\r\nbytes", (*parts)[0].data);
    EXPECT_EQ("empty", (*parts)[1].filename.value_or(""));
    EXPECT_EQ("", (*parts)[1].data);
    EXPECT_EQ("reason", (*parts)[2].name);
    EXPECT_FALSE((*parts)[2].filename);
    EXPECT_EQ("用户主动选择 Qlog", (*parts)[2].data);
  }
}

TEST(MultipartFormTest, RefusesABodyThatDoesNotFollowItsBoundary) {
  const std::string type = "multipart/form-data; boundary=B";
  // With boundary "B" the first 60 bytes end right after "filename=", inside a part's header.
  const std::string good = Form("B");
  struct Case {
    const char* what;
    std::string content_type;
    std::string body;
  } cases[] = {
      {"not a form", "application/json", good},
      {"no boundary", "multipart/form-data", good},
      {"another boundary", "multipart/form-data; boundary=C", good},
      {"no closing delimiter", type, good.substr(0, good.rfind("--B--"))},
      {"cut inside a part", type, good.substr(0, 60)},
      {"part without a name", type, "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n"},
      {"part without a disposition", type, "--B\r\nContent-Type: a\r\n\r\nx\r\n--B--\r\n"},
      {"disposition of another kind", type,
       "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--B--\r\n"},
      {"unclosed quote", type,
       "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--B--\r\n"},
      {"preamble", type, "hello\r\n" + good},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseMultipartForm(c.content_type, c.body)) << c.what;
  }
}

}  // namespace
}  // namespace devserver
