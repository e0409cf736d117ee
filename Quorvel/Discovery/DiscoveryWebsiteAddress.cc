#include "Quorvel/Discovery/DiscoveryWebsiteAddress.h"

#include "platform/foundation/base64.h"
#include "platform/foundation/whitespace.h"
#include "platform/web/web_view.h"

using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

constexpr char kDiscoveryURLKeyPrefix[] = "Quorvel.DiscoveryURL.";

std::optional<std::string> WebAddress(const std::string& text) {
  std::string trimmed = TrimmingWhitespaceAndNewlines(text);
  if (!platform::web::IsLoadableWebAddress(trimmed)) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<std::string> DiscoveryURLKey(const std::string& accountId) {
  const std::string trimmed = TrimmingWhitespaceAndNewlines(accountId);
  if (trimmed.empty()) return std::nullopt;
  return kDiscoveryURLKeyPrefix + platform::foundation::Base64Encode(trimmed);
}

std::string StoredDiscoveryURL(const platform::foundation::UserDefaults& defaults,
                               const std::string& accountId) {
  std::optional<std::string> key = DiscoveryURLKey(accountId);
  if (!key) return "";
  return defaults.string(*key).value_or("");
}

void StoreDiscoveryURL(platform::foundation::UserDefaults& defaults, const std::string& accountId,
                       const std::string& typed) {
  if (std::optional<std::string> key = DiscoveryURLKey(accountId)) {
    defaults.set(*key, TrimmingWhitespaceAndNewlines(typed));
  }
}

std::optional<std::string> ResolveDiscoveryWebsite(
    const std::optional<QuorvelDiscoveryConfig>& config,
    const platform::foundation::UserDefaults& defaults, const std::string& accountId) {
  if (config && !config->enabled) return std::nullopt;
  if (config && config->websiteURL) return WebAddress(*config->websiteURL);
  return WebAddress(StoredDiscoveryURL(defaults, accountId));
}

bool CanEditDiscoveryWebsite(const std::optional<QuorvelDiscoveryConfig>& config) {
  if (!config) return true;
  return config->enabled && !config->websiteURL;
}
