/*
 * Runs QuorvelPoll::init over a table of inputs and compares the optional it returns with the
 * poll, or the absence of one, that each row expects.
 */
#include "Quorvel/Model/QuorvelPoll.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(QuorvelPoll, InitTrimsAndChecks) {
  struct Row {
    const char* name;
    std::string id;
    std::string question;
    std::vector<std::string> options;
    std::optional<QuorvelPoll> poll;
  };
  // Options are counted after the blank ones are dropped: {"A", " "} leaves one and gives no poll,
  // while six are accepted and seven are not.
  const Row rows[] = {
      {"trims question and options, drops blank options",
       "p1",
       "  Lunch?\n",
       {" A ", "", "\tB", "  "},
       QuorvelPoll{"p1", "Lunch?", {"A", "B"}, true}},
      {"id keeps its spaces", " p1 ", "Q", {"A", "B"}, QuorvelPoll{" p1 ", "Q", {"A", "B"}, true}},
      {"six options",
       "p",
       "Q",
       {"1", "2", "3", "4", "5", "6"},
       QuorvelPoll{"p", "Q", {"1", "2", "3", "4", "5", "6"}, true}},
      {"seven options", "p", "Q", {"1", "2", "3", "4", "5", "6", "7"}, std::nullopt},
      {"one option left after trimming", "p", "Q", {"A", " "}, std::nullopt},
      {"blank question", "p", "   ", {"A", "B"}, std::nullopt},
      {"blank id", " \n", "Q", {"A", "B"}, std::nullopt},
  };
  for (const Row& row : rows) {
    // The row's name is printed on failure, since all rows share this one assertion.
    EXPECT_EQ(QuorvelPoll::init(row.id, row.question, row.options, true), row.poll) << row.name;
  }
}

}  // namespace
