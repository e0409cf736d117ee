/*
 * Chooses the discovery address by precedence: a disabled configuration gives none, a configured
 * address comes next, and the account's stored one is last. Either address is trimmed and checked
 * before it is returned.
 */
#include "Quorvel/Discovery/DiscoveryWebsiteAddress.h"

#include "platform/foundation/whitespace.h"
#include "platform/web/web_view.h"

using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

std::optional<std::string> WebAddress(const std::string& text) {
  std::string trimmed = TrimmingWhitespaceAndNewlines(text);
  if (!platform::web::IsLoadableWebAddress(trimmed)) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<std::string> ResolveDiscoveryWebsite(
    const std::optional<QuorvelDiscoveryConfig>& config, const AppSettings& settings,
    const std::string& accountId) {
  if (config && !config->enabled) return std::nullopt;
  // A configured address that fails the check gives none; the stored one is not tried instead.
  if (config && config->websiteURL) return WebAddress(*config->websiteURL);
  return WebAddress(settings.discoveryURL(accountId));
}

bool CanEditDiscoveryWebsite(const std::optional<QuorvelDiscoveryConfig>& config) {
  if (!config) return true;
  return config->enabled && !config->websiteURL;
}
