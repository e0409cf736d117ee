// The one error of the native bridge: an operation failed with a code, the IM
// service's own or -1 when the app layer refused or failed the operation.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_

#include <cstdint>

struct QuorvelNativeIMError {
  static constexpr int32_t kLocalRefusal = -1;

  static QuorvelNativeIMError operationFailed(int32_t code) { return QuorvelNativeIMError{code}; }

  int32_t code = kLocalRefusal;

  bool operator==(const QuorvelNativeIMError& other) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_
