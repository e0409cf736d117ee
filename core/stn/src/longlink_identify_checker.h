// Decides, once per long-link connection, whether the link still has to identify
// itself (log in) to the server, and hands the identify answer to the layer
// above. Reset whenever the long link starts a new connection thread. The
// checked flag is read by the task manager's thread as well.
#ifndef CORE_STN_SRC_LONGLINK_IDENTIFY_CHECKER_H_
#define CORE_STN_SRC_LONGLINK_IDENTIFY_CHECKER_H_

#include <atomic>
#include <cstdint>

#include "core/comm/autobuffer.h"

namespace core::stn {

class LongLinkIdentifyChecker {
 public:
  LongLinkIdentifyChecker();
  ~LongLinkIdentifyChecker();

  LongLinkIdentifyChecker(const LongLinkIdentifyChecker&) = delete;
  LongLinkIdentifyChecker& operator=(const LongLinkIdentifyChecker&) = delete;

  // True when |buffer| holds an identify packet body of command |cmdid| to send
  // now; false when the connection is identified or is not to be checked yet.
  bool GetIdentifyBuffer(AutoBuffer& buffer, uint32_t& cmdid);
  void SetSentId(uint32_t taskid) { sent_id_ = taskid; }
  bool IsIdentifyResp(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                      const AutoBuffer& extension) const;
  // Hands the answer to the layer above; true when it accepted the connection.
  bool OnIdentifyResp(const AutoBuffer& body);
  void Reset();

  bool IsChecked() const { return checked_.load(); }
  uint32_t CmdId() const { return cmdid_; }
  uint32_t SentId() const { return sent_id_; }

 private:
  std::atomic<bool> checked_{false};
  uint32_t cmdid_ = 0;
  uint32_t sent_id_ = 0;
  AutoBuffer hash_buffer_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_IDENTIFY_CHECKER_H_
