// For the operation tests on the faked transport: every result a general
// operation reported, in order, as "success" or "failure CODE". Results come
// on the test's own thread there, so no lock is needed.
#ifndef CORE_PROTO_SRC_BUSINESS_GENERAL_RESULT_TEST_ENV_H_
#define CORE_PROTO_SRC_BUSINESS_GENERAL_RESULT_TEST_ENV_H_

#include <string>
#include <vector>

#include "core/proto/src/business/result_callbacks.h"

namespace core::stn::testing {

class GeneralResult : public GeneralOperationCallback {
 public:
  void onSuccess() override { calls.push_back("success"); }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
};

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_BUSINESS_GENERAL_RESULT_TEST_ENV_H_
