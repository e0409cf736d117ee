// The one error of the native bridge's IM operations: the IM layer's failure
// code, or -1 when the operation failed in the app layer.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_

#include <cstdint>

struct QuorvelNativeIMError {
  enum class Case { operationFailed };
  Case kind = Case::operationFailed;
  int64_t code = -1;

  static QuorvelNativeIMError operationFailed(int64_t code) {
    return {Case::operationFailed, code};
  }
  bool operator==(const QuorvelNativeIMError&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMERROR_H_
