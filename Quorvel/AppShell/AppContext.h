// The app's one context for the life of the process, and where the App API
// base address of the environment comes from.
#ifndef QUORVEL_APPSHELL_APPCONTEXT_H_
#define QUORVEL_APPSHELL_APPCONTEXT_H_

#include <optional>
#include <string>

class AppContext {
 public:
  static constexpr char kEnvironmentKey[] = "QUORVEL_API_BASE_URL";
  static constexpr char kBundleKey[] = "QuorvelAPIBaseURL";

  // The launch environment's address, else the bundle's, else empty. A blank
  // value or one holding an unexpanded "$(" is skipped, and so is one that is
  // not an https address or an http address of this machine's loopback.
  static std::string apiBaseURLString();

  // The trimmed candidate when it is usable; none otherwise.
  static std::optional<std::string> usableBaseURL(const std::optional<std::string>& candidate);
};

#endif  // QUORVEL_APPSHELL_APPCONTEXT_H_
