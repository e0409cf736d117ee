// The hits of a local search, as the bridge turns them into its search infos.
#ifndef CORE_PROTO_SRC_DB_SEARCH_RESULTS_H_
#define CORE_PROTO_SRC_DB_SEARCH_RESULTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/im_records.h"

namespace core::stn {

// A conversation holding messages that matched.
class TConversationSearchResult : public TSerializable {
 public:
  int32_t conversationType = 0;
  std::string targetId;
  int32_t line = 0;
  // The one match when exactly one message matched; else an empty message.
  TMessage matchedMessage;
  int64_t timestamp = 0;
  int32_t matchedCount = 0;
};

// A group matched by its name or by members' user names.
class TGroupSearchResult : public TSerializable {
 public:
  // 0 the name matched; 1 a member matched a group not yet listed; 2 a member
  // matched a group already listed.
  static constexpr int32_t kMatchName = 0;
  static constexpr int32_t kMatchMember = 1;
  static constexpr int32_t kMatchNameAndMember = 2;

  TGroupInfo groupInfo;
  int32_t matchType = 0;
  std::vector<std::string> matchedMemberNames;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_SEARCH_RESULTS_H_
