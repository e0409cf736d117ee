// How a list of row keys became another: the rows that moved (old row, new
// row), those removed (highest first) and those added (lowest first). Rows
// that keep their order relative to each other are not moves: only the
// fewest rows needed to turn the old order into the new one move.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTDIFFERENCE_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTDIFFERENCE_H_

#include <string>
#include <utility>
#include <vector>

struct ConversationListChange {
  bool reloaded = false;
  std::vector<std::pair<int, int>> moves;
  std::vector<int> deletions;
  std::vector<int> insertions;

  bool operator==(const ConversationListChange&) const = default;
};

ConversationListChange ConversationListDifference(const std::vector<std::string>& oldKeys,
                                                  const std::vector<std::string>& newKeys);

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTDIFFERENCE_H_
