/*
 * Turns an account into a defaults key by trimming it and adding its Base64 to a prefix, then
 * reads or writes that account's entry. Getter and setter share the key function, so spellings
 * that differ only in outer whitespace reach the same entry. Quiet hours are written as given and
 * checked on reading.
 */
#include "Quorvel/AppShell/AppSettings.h"

#include <algorithm>

#include "platform/foundation/base64.h"
#include "platform/foundation/whitespace.h"

using platform::foundation::DefaultsValue;

AppSettings::AppSettings(platform::foundation::UserDefaults& defaults) : defaults_(defaults) {
  // Only the global key retired; the per-account keys below it stay.
  defaults_.removeObject(kLegacyDiscoveryURLKey);
}

AppSettings& AppSettings::shared() {
  // Never deleted, so the reference stays valid even for code that runs during static destruction
  // at exit.
  static auto* settings = new AppSettings(platform::foundation::UserDefaults::Standard());
  return *settings;
}

std::string AppSettings::quietHoursKey(const std::string& account) {
  const std::string trimmed = platform::foundation::TrimmingWhitespaceAndNewlines(account);
  // A blank account lands on the bare prefix. The getter and setter turn away only an account that
  // is empty before trimming, so "  " does read and write this shared entry.
  if (trimmed.empty()) return kQuietHoursKeyPrefix;
  return kQuietHoursKeyPrefix + platform::foundation::Base64Encode(trimmed);
}

QuorvelQuietHours AppSettings::quietHours(const std::string& account) const {
  if (account.empty()) return QuorvelQuietHours::defaultValue();
  const auto stored = defaults_.dictionary(quietHoursKey(account));
  if (!stored) return QuorvelQuietHours::defaultValue();
  auto field = [&](const char* name) -> const DefaultsValue* {
    auto it = stored->find(name);
    return it == stored->end() ? nullptr : &it->second;
  };
  const DefaultsValue* enabled = field("enabled");
  const DefaultsValue* start = field("startMinutes");
  const DefaultsValue* end = field("endMinutes");
  // The null tests come first, so no accessor runs on a missing field. One bad field gives up the
  // whole entry, rather than mixing stored and default values.
  if (!enabled || !start || !end || !enabled->asBool() || !start->asInteger() ||
      !end->asInteger()) {
    return QuorvelQuietHours::defaultValue();
  }
  // 1439 is the last minute of a day, 24 * 60 - 1: a stored -5 reads as 0 and 2000 as 1439. A
  // start later than the end is kept.
  return QuorvelQuietHours{*enabled->asBool(), std::clamp<int64_t>(*start->asInteger(), 0, 1439),
                           std::clamp<int64_t>(*end->asInteger(), 0, 1439)};
}

void AppSettings::setQuietHours(const QuorvelQuietHours& hours, const std::string& account) {
  if (account.empty()) return;
  DefaultsValue::Dictionary value{{"enabled", hours.enabled},
                                  {"startMinutes", hours.startMinutes},
                                  {"endMinutes", hours.endMinutes}};
  defaults_.set(quietHoursKey(account), std::move(value));
}

std::optional<std::string> AppSettings::discoveryURLKey(const std::string& account) {
  const std::string trimmed = platform::foundation::TrimmingWhitespaceAndNewlines(account);
  if (trimmed.empty()) return std::nullopt;
  return kDiscoveryURLKeyPrefix + platform::foundation::Base64Encode(trimmed);
}

std::string AppSettings::discoveryURL(const std::string& account) const {
  std::optional<std::string> key = discoveryURLKey(account);
  if (!key) return "";
  return defaults_.string(*key).value_or("");
}

void AppSettings::setDiscoveryURL(const std::string& typed, const std::string& account) {
  if (std::optional<std::string> key = discoveryURLKey(account)) {
    // Blank input stores the empty text, which discoveryURL returns just as it does for a missing
    // key.
    defaults_.set(*key, platform::foundation::TrimmingWhitespaceAndNewlines(typed));
  }
}
