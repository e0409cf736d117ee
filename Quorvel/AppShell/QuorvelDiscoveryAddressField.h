// The text field in which a person types the account's discovery address,
// the same on the discovery page and the settings page.
#ifndef QUORVEL_APPSHELL_QUORVELDISCOVERYADDRESSFIELD_H_
#define QUORVEL_APPSHELL_QUORVELDISCOVERYADDRESSFIELD_H_

#include <string>

#include "platform/uikit/text_field.h"

// An address keyboard without capitals or corrections, showing |stored|
// and, while empty, an address of a host that names nobody.
void ConfigureDiscoveryAddressField(platform::uikit::UITextField& field, const std::string& stored);

#endif  // QUORVEL_APPSHELL_QUORVELDISCOVERYADDRESSFIELD_H_
