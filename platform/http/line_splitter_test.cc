#include "platform/http/line_splitter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform::http {
namespace {

std::vector<std::string> Split(const std::vector<std::string>& pieces) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const std::string& piece : pieces) splitter.Feed(piece, sink);
  splitter.Finish(sink);
  return lines;
}

TEST(LineSplitterTest, EveryLineEndAndEveryCutGiveTheSameLines) {
  const std::string stream = "event: v\r\ndata: a\n\ndata: b\rdata: c\r\n\r\n\rtail";
  const std::vector<std::string> expected = {"event: v", "data: a", "", "data: b",
                                             "data: c",  "",        "", "tail"};
  EXPECT_EQ(Split({stream}), expected);
  // Cut in two at every position, the pair CR LF included.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    EXPECT_EQ(Split({stream.substr(0, cut), stream.substr(cut)}), expected) << "cut at " << cut;
  }
  // Byte by byte.
  std::vector<std::string> bytes;
  for (char c : stream) bytes.push_back(std::string(1, c));
  EXPECT_EQ(Split(bytes), expected);
}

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

}  // namespace
}  // namespace platform::http
