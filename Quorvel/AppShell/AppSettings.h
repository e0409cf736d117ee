// The app's own preferences on top of the user defaults: the quiet hours and
// the discovery address of each account. Making the settings object drops
// the retired global discovery address.
#ifndef QUORVEL_APPSHELL_APPSETTINGS_H_
#define QUORVEL_APPSHELL_APPSETTINGS_H_

#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelQuietHours.h"
#include "platform/foundation/user_defaults.h"

class AppSettings {
 public:
  static constexpr char kLegacyDiscoveryURLKey[] = "Quorvel.DiscoveryURL";
  static constexpr char kQuietHoursKeyPrefix[] = "Quorvel.QuietHours.";
  static constexpr char kDiscoveryURLKeyPrefix[] = "Quorvel.DiscoveryURL.";

  // |defaults| must outlive the settings.
  explicit AppSettings(platform::foundation::UserDefaults& defaults);

  // The process's settings over the standard user defaults, made on first use.
  static AppSettings& shared();

  // Stored values are clamped into the day; anything missing or mistyped
  // reads as the default. An empty account reads the default.
  QuorvelQuietHours quietHours(const std::string& account) const;
  // Stored as given; an empty account writes nothing.
  void setQuietHours(const QuorvelQuietHours& hours, const std::string& account);

  // The prefix and the Base64 of the trimmed account's UTF-8 bytes.
  static std::string quietHoursKey(const std::string& account);

  // The prefix and the Base64 of the trimmed account's UTF-8 bytes; none for
  // an account that is empty once trimmed.
  static std::optional<std::string> discoveryURLKey(const std::string& account);
  // The account's address as stored, unchecked; the empty text when none.
  std::string discoveryURL(const std::string& account) const;
  // Stores |typed| trimmed, even when empty; nothing for an empty account.
  void setDiscoveryURL(const std::string& typed, const std::string& account);

  platform::foundation::UserDefaults& defaults() const { return defaults_; }

 private:
  platform::foundation::UserDefaults& defaults_;
};

#endif  // QUORVEL_APPSHELL_APPSETTINGS_H_
