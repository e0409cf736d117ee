/*
 * Applies one fixed set of traits to a field the caller owns; calling it again replaces whatever
 * text the field holds with stored.
 */
#include "Quorvel/AppShell/QuorvelDiscoveryAddressField.h"

using namespace platform::uikit;

void ConfigureDiscoveryAddressField(UITextField& field, const std::string& stored) {
  field.setPlaceholder("https://discovery.example.com");
  field.setText(stored);
  field.setKeyboardType(UIKeyboardType::URL);
  field.setAutocapitalizationType(UITextAutocapitalizationType::none);
  field.setAutocorrectionType(UITextAutocorrectionType::no);
  field.setAccessibilityIdentifier("discoveryWebsiteField");
}
