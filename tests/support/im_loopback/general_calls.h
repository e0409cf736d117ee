// The results of general operations sent through the real transport:
// "success" or "failure CODE", as they arrive on the transport's thread.
#ifndef TESTS_SUPPORT_IM_LOOPBACK_GENERAL_CALLS_H_
#define TESTS_SUPPORT_IM_LOOPBACK_GENERAL_CALLS_H_

#include <string>

#include "core/proto/src/business/result_callbacks.h"
#include "tests/support/call_log.h"

namespace qtest {

class GeneralCalls : public core::stn::GeneralOperationCallback, public CallLog {
 public:
  void onSuccess() override { Add("success"); }
  void onFailure(int errorCode) override { Add("failure " + std::to_string(errorCode)); }
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_IM_LOOPBACK_GENERAL_CALLS_H_
