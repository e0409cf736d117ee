/*
 * Tracks whether the current connection still has to identify itself. GetIdentifyBuffer asks the
 * callback layer, which may supply a packet and fill hash_buffer_; the caller then stores the task
 * id with SetSentId, IsIdentifyResp matches answers against it, and OnIdentifyResp passes the
 * answer up together with the same hash_buffer_. Until checked_ is set, each GetIdentifyBuffer
 * call asks the callback again.
 */
#include "core/stn/src/longlink_identify_checker.h"

#include "core/log/qlogger.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/stn_callback.h"

namespace core::stn {
namespace {
constexpr const char* kLonglinkIdentifyCheckerTag = "core::stn";
}  // namespace

LongLinkIdentifyChecker::LongLinkIdentifyChecker() : hash_buffer_(128) {}

LongLinkIdentifyChecker::~LongLinkIdentifyChecker() = default;

bool LongLinkIdentifyChecker::GetIdentifyBuffer(AutoBuffer& buffer, uint32_t& cmdid) {
  if (checked_) return false;

  hash_buffer_.Reset();
  buffer.Reset();
  int32_t identify_cmdid = 0;
  int mode = core::stn::GetLongLinkIdentifyCheckBuffer(buffer, hash_buffer_, identify_cmdid);
  switch (mode) {
    case kIdentifyCheckNow:
      cmdid_ = static_cast<uint32_t>(identify_cmdid);
      cmdid = cmdid_;
      return true;
    case kIdentifyCheckLater:
      checked_ = false;
      return false;
    // Counts as identified without any packet, which ends further asking until Reset.
    case kIdentifyCheckNever:
      checked_ = true;
      return false;
    default:
      QASSERT_TEXT("false");
      return false;
  }
}

bool LongLinkIdentifyChecker::IsIdentifyResp(uint32_t cmdid, uint32_t taskid,
                                             const AutoBuffer& body,
                                             const AutoBuffer& extension) const {
  return longlink_is_identify_resp(sent_id_, cmdid, taskid, body, extension);
}

bool LongLinkIdentifyChecker::OnIdentifyResp(const AutoBuffer& body) {
  qinfo(kLonglinkIdentifyCheckerTag) << "identifycheck(synccheck) resp";
  bool ok = core::stn::OnLongLinkIdentifyResponse(body, hash_buffer_);
  // Cleared on rejection as well, since the packet is no longer in flight whatever the verdict.
  sent_id_ = 0;
  if (ok) checked_ = true;
  return ok;
}

void LongLinkIdentifyChecker::Reset() {
  checked_ = false;
  cmdid_ = 0;
  sent_id_ = 0;
  hash_buffer_.Reset();
}

}  // namespace core::stn
