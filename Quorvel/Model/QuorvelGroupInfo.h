// A group as the core stores it.
#ifndef QUORVEL_MODEL_QUORVELGROUPINFO_H_
#define QUORVEL_MODEL_QUORVELGROUPINFO_H_

#include <cstdint>
#include <optional>
#include <string>

class QuorvelGroupInfo {
 public:
  int64_t groupType = 0;
  std::optional<std::string> groupId;
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  int64_t memberCount = 0;
  std::optional<std::string> ownerUserId;
  std::optional<std::string> extra;  // bytes: the raw bytes of the stored text
  int64_t mute = 0;
  int64_t joinType = 0;
  int64_t privateChat = 0;
  int64_t searchable = 0;
};

#endif  // QUORVEL_MODEL_QUORVELGROUPINFO_H_
