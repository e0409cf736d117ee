// Where a message pull reports its outcome: the callback hub, whose pull
// streams keep the heads the outcome moves.
#ifndef CORE_PROTO_SRC_PULLING_MESSAGE_CALLBACK_H_
#define CORE_PROTO_SRC_PULLING_MESSAGE_CALLBACK_H_

#include <cstdint>
#include <vector>

#include "core/proto/src/im_records.h"

namespace core::stn {

class PullingMessageCallback {
 public:
  // |current| and |head| are the answer's current and latest versions.
  virtual void onPulledMessages(const std::vector<TMessage>& messages, int64_t current,
                                int64_t head, int pullType, int64_t settingsHead,
                                int64_t generation) = 0;
  virtual void onPullFailure(int errorCode, int pullType, int64_t settingsHead,
                             int64_t generation) = 0;
  virtual ~PullingMessageCallback() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PULLING_MESSAGE_CALLBACK_H_
