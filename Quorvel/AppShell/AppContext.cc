/*
 * Chooses the App API's base address, reading its sources anew on each call and keeping no state.
 * A candidate is trimmed first, then a lowercased copy is judged by scheme and host; the text
 * returned keeps its own case. An https address needs only a host, while an http one must also
 * pass the loopback test.
 */
#include "Quorvel/AppShell/AppContext.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/launch_environment.h"
#include "platform/foundation/main_bundle.h"
#include "platform/foundation/whitespace.h"

namespace {

std::string Lowercased(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The host of an absolute address after "scheme://": up to the port, path,
// query or fragment, user information dropped, brackets kept off IPv6.
std::string HostOf(const std::string& rest) {
  // The path is cut off before the '@' is looked for, so "api.example/@localhost" gives
  // "api.example" and not "localhost".
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t pos = 0;
  // The <= lets a trailing dot count: after "127.0.0.1." |pos| equals the size, the part is empty
  // and the host is refused.
  while (pos <= host.size()) {
    size_t dot = host.find('.', pos);
    if (dot == std::string::npos) dot = host.size();
    const std::string part = host.substr(pos, dot - pos);
    // The length and digit tests come first, so std::stoi sees one to three digits and cannot
    // throw.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    pos = dot + 1;
  }
  return parts == 4;
}

// Tokens and passwords travel to this address: plain http only where the
// traffic never leaves the machine.
bool IsAllowedAddress(const std::string& value) {
  const std::string lower = Lowercased(value);
  if (lower.rfind("https://", 0) == 0) return !HostOf(lower.substr(8)).empty();
  if (lower.rfind("http://", 0) == 0) return IsLoopbackHost(HostOf(lower.substr(7)));
  return false;
}

}  // namespace

std::optional<std::string> AppContext::usableBaseURL(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  std::string trimmed = platform::foundation::TrimmingWhitespaceAndNewlines(*candidate);
  if (trimmed.empty() || trimmed.find("$(") != std::string::npos) return std::nullopt;
  if (!IsAllowedAddress(trimmed)) return std::nullopt;
  return trimmed;
}

std::string AppContext::apiBaseURLString() {
  if (auto value = usableBaseURL(platform::foundation::EnvironmentValue(kEnvironmentKey))) {
    return *value;
  }
  if (auto value = usableBaseURL(platform::foundation::MainBundleInfoValue(kBundleKey))) {
    return *value;
  }
  return {};
}
