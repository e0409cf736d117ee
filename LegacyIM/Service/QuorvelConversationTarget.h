// A conversation as the store and the core address it (type, target, line),
// with the 32-bit clamps the IM service applies to what callers hand it.
#ifndef LEGACYIM_SERVICE_QUORVELCONVERSATIONTARGET_H_
#define LEGACYIM_SERVICE_QUORVELCONVERSATIONTARGET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "Quorvel/Model/QuorvelConversation.h"

namespace quorvel_service {

inline int32_t Clamp32(int64_t v) { return QuorvelCoreConversions::clamp32(v); }

inline std::vector<int32_t> Clamp32(const std::vector<int64_t>& values) {
  std::vector<int32_t> out;
  out.reserve(values.size());
  for (int64_t v : values) out.push_back(Clamp32(v));
  return out;
}

struct ConversationTarget {
  int32_t type = 0;
  std::string target;
  int32_t line = 0;
};

inline ConversationTarget TargetOf(const std::shared_ptr<QuorvelConversation>& conversation) {
  ConversationTarget t;
  if (!conversation) return t;
  t.type = Clamp32(conversation->conversationType);
  t.target = conversation->targetId.value_or("");
  t.line = Clamp32(conversation->line);
  return t;
}

}  // namespace quorvel_service

#endif  // LEGACYIM_SERVICE_QUORVELCONVERSATIONTARGET_H_
