/*
 * Feeds the splitter streams whole and in pieces and compares the lines that come out, with and
 * without a length limit.
 */
#include "platform/http/line_splitter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform::http {
namespace {

// Runs one splitter without a limit over the pieces in order, then finishes it, so a last line
// without an end is included.
std::vector<std::string> Split(const std::vector<std::string>& pieces) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const std::string& piece : pieces) splitter.Feed(piece, sink);
  splitter.Finish(sink);
  return lines;
}

TEST(LineSplitterTest, EveryLineEndAndEveryCutGiveTheSameLines) {
  // Holds all three line ends. After "data: c" come two pairs and a lone carriage return: the
  // first pair ends that line, the other two ends give the two empty lines before "tail".
  const std::string stream = "event: v\r\ndata: a\n\ndata: b\rdata: c\r\n\r\n\rtail";
  const std::vector<std::string> expected = {"event: v", "data: a", "", "data: b",
                                             "data: c",  "",        "", "tail"};
  EXPECT_EQ(Split({stream}), expected);
  // Cut in two at every position, the pair CR LF included.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    // The first and last cuts leave one piece empty, which must change nothing.
    EXPECT_EQ(Split({stream.substr(0, cut), stream.substr(cut)}), expected) << "cut at " << cut;
  }
  // Byte by byte.
  std::vector<std::string> bytes;
  for (char c : stream) bytes.push_back(std::string(1, c));
  EXPECT_EQ(Split(bytes), expected);
}

// The order of the two end bytes matters: {"\r", "\n"} is one pair and gives one empty line,
// {"\n", "\r"} is two ends and gives two.
TEST(LineSplitterTest, EdgesOfTheStream) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {}},
      {{""}, {}},
      {{"\n"}, {""}},
      {{"\r", "\n"}, {""}},
      {{"\n", "\r"}, {"", ""}},
      {{"\r\r\n"}, {"", ""}},
      {{"no end"}, {"no end"}},
      {{"a\r"}, {"a"}},
      {{std::string("nul\0byte\n", 9)}, {std::string("nul\0byte", 8)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.pieces), c.lines);
}

TEST(LineSplitterTest, ALineLongerThanTheLimitFailsTheFeedForGood) {
  struct Case {
    std::vector<std::string> pieces;
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {{"abcd\n", "ab"}, true, {"abcd", "ab"}},  // at the limit
      {{"abcd\r\n"}, true, {"abcd"}},            // the end does not count
      {{"ab\nabcde\nz\n"}, false, {"ab"}},
      {{"ab", "c", "de"}, false, {}},   // grown past it over several pieces
      {{"abcde", "\nz\n"}, false, {}},  // nothing after the failure
  };
  for (const Case& c : cases) {
    LineSplitter splitter(4);
    std::vector<std::string> lines;
    auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
    bool ok = true;
    // Feed stands before ok so that it still runs after a failure, which shows that later pieces
    // give no lines.
    for (const std::string& piece : c.pieces) ok = splitter.Feed(piece, sink) && ok;
    splitter.Finish(sink);
    EXPECT_EQ(ok, c.ok) << c.pieces.front();
    EXPECT_EQ(lines, c.lines) << c.pieces.front();
  }
}

}  // namespace
}  // namespace platform::http
