// A group found by a local search, by its name or its members.
#ifndef QUORVEL_MODEL_QUORVELGROUPSEARCHINFO_H_
#define QUORVEL_MODEL_QUORVELGROUPSEARCHINFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelGroupInfo.h"

class QuorvelGroupSearchInfo {
 public:
  std::shared_ptr<QuorvelGroupInfo> groupInfo;
  int64_t matchType = 0;
  std::optional<std::vector<std::string>> matchedMemberNames;
  std::optional<std::string> keyword;  // what was searched for
};

#endif  // QUORVEL_MODEL_QUORVELGROUPSEARCHINFO_H_
