// Who may find the current user through the user search; kept by the IM
// service as a user setting under its raw value.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_

#include <array>
#include <cstdint>
#include <optional>

enum class QuorvelSearchPrivacyPolicy : int64_t {
  allowAllIdentifiers = 0,
  hideMobile = 1,
  hideAllIdentifiers = 2,
};

inline constexpr std::array<QuorvelSearchPrivacyPolicy, 3> kQuorvelSearchPrivacyPolicyAllCases = {
    QuorvelSearchPrivacyPolicy::allowAllIdentifiers, QuorvelSearchPrivacyPolicy::hideMobile,
    QuorvelSearchPrivacyPolicy::hideAllIdentifiers};

// None for a raw value that names no policy.
inline std::optional<QuorvelSearchPrivacyPolicy> QuorvelSearchPrivacyPolicyFromRawValue(
    int64_t raw) {
  for (QuorvelSearchPrivacyPolicy policy : kQuorvelSearchPrivacyPolicyAllCases) {
    if (static_cast<int64_t>(policy) == raw) return policy;
  }
  return std::nullopt;
}

inline int64_t QuorvelSearchPrivacyPolicyRawValue(QuorvelSearchPrivacyPolicy policy) {
  return static_cast<int64_t>(policy);
}

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELSEARCHPRIVACYPOLICY_H_
