// Who may find the current user through the user search.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_

#include <cstdint>
#include <optional>

enum class QuorvelSearchPrivacyPolicy : int64_t {
  allowAllIdentifiers = 0,
  hideMobile = 1,
  hideAllIdentifiers = 2,
};

// None for a raw value outside 0..2.
inline std::optional<QuorvelSearchPrivacyPolicy> searchPrivacyPolicyFromRawValue(int64_t raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<QuorvelSearchPrivacyPolicy>(raw);
}

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_
