// The outcome of a native bridge operation that answers with a value: the
// value on success, else the bridge's error.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMRESULT_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMRESULT_H_

#include <cstdint>
#include <optional>
#include <utility>

#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"

template <typename T>
struct QuorvelNativeIMResult {
  std::optional<T> value;                     // present on success
  std::optional<QuorvelNativeIMError> error;  // present on failure

  static QuorvelNativeIMResult success(T v) { return {std::move(v), std::nullopt}; }
  static QuorvelNativeIMResult failure(int32_t code) {
    return {std::nullopt, QuorvelNativeIMError::operationFailed(code)};
  }
  bool ok() const { return !error.has_value(); }
  bool operator==(const QuorvelNativeIMResult&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMRESULT_H_
