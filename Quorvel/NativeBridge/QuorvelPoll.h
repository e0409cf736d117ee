// One poll as the app layer builds and shows it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELPOLL_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELPOLL_H_

#include <string>
#include <vector>

struct QuorvelPoll {
  std::string id;
  std::string question;
  std::vector<std::string> options;  // addressed by position from 0
  bool allowsMultipleSelection = false;
  bool operator==(const QuorvelPoll&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELPOLL_H_
