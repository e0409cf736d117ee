// Which page the discovery tab shows: the administrator's address of the
// discovery configuration, or the address the user stored for the account,
// and whether the user may set one. Only http and https addresses with a
// host count as an address; anything else is none.
#ifndef QUORVEL_DISCOVERY_DISCOVERYWEBSITEADDRESS_H_
#define QUORVEL_DISCOVERY_DISCOVERYWEBSITEADDRESS_H_

#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/AppShell/AppSettings.h"

// The address to load, or none (the card shows).
std::optional<std::string> ResolveDiscoveryWebsite(
    const std::optional<QuorvelDiscoveryConfig>& config, const AppSettings& settings,
    const std::string& accountId);

// With no configuration, and with an enabled one that names no address.
bool CanEditDiscoveryWebsite(const std::optional<QuorvelDiscoveryConfig>& config);

#endif  // QUORVEL_DISCOVERY_DISCOVERYWEBSITEADDRESS_H_
