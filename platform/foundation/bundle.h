// The application bundle: its information dictionary (identifier, version
// and the app's own keys), written at build time from the configuration file
// Quorvel/Info.json.in (cmake options QUORVEL_BUNDLE_IDENTIFIER,
// QUORVEL_VERSION, QUORVEL_API_BASE_URL), and its embedded provisioning
// profile, present only in a development build (QUORVEL_PROVISIONING=development).
#ifndef PLATFORM_FOUNDATION_BUNDLE_H_
#define PLATFORM_FOUNDATION_BUNDLE_H_

#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {

// The name the app goes by when its bundle reports no identifier.
inline constexpr char kFallbackBundleIdentifier[] = "velmora.next";

class Bundle {
 public:
  // |info_json| is the information dictionary as a JSON object; text that is
  // not one gives an empty dictionary.
  Bundle(const std::string& info_json, std::optional<std::string> provisioning_profile);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The bundle the program was built with.
  static const Bundle& Main();

  // The text under |key|; none when the key is missing or holds another kind.
  std::optional<std::string> infoString(const std::string& key) const;
  bool hasInfoValue(const std::string& key) const;

  // "CFBundleIdentifier" when it is a text that is not empty.
  std::optional<std::string> bundleIdentifier() const;
  // bundleIdentifier(), else kFallbackBundleIdentifier.
  std::string bundleIdentifierOrFallback() const;
  // "CFBundleShortVersionString" when it is a text.
  std::optional<std::string> shortVersionString() const;

  // The bytes of the resource "embedded.mobileprovision"; none when the
  // bundle has none.
  const std::optional<std::string>& embeddedProvisioningProfile() const {
    return provisioning_profile_;
  }

 private:
  struct Info;
  std::unique_ptr<Info> info_;
  std::optional<std::string> provisioning_profile_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_BUNDLE_H_
