/*
 * Parses the information dictionary once, in the constructor, and only reads it afterwards. The
 * text lookups all go through infoString, which checks the kind of the value, so a wrong kind
 * looks the same to callers as a missing key.
 */
#include "platform/foundation/bundle.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle_build_info.h"

namespace platform::foundation {

// Starts as an empty object, so lookups work even when parsing fails.
struct Bundle::Info {
  nlohmann::json json = nlohmann::json::object();
};

Bundle::Bundle(const std::string& info_json, std::optional<std::string> provisioning_profile)
    : info_(std::make_unique<Info>()), provisioning_profile_(std::move(provisioning_profile)) {
  try {
    nlohmann::json parsed = nlohmann::json::parse(info_json);
    // A text such as ["a"] parses without an exception, so the kind needs its own test.
    if (parsed.is_object()) info_->json = std::move(parsed);
  } catch (const std::exception&) {
    // An unreadable dictionary is an empty one.
  }
}

// Defined here because unique_ptr can delete Info only where the type is complete.
Bundle::~Bundle() = default;

const Bundle& Bundle::Main() {
  // Built once on first use, even with several threads, and never deleted, so the reference stays
  // valid until the process ends.
  static const Bundle* main = [] {
    const char* profile = BuildProvisioningProfile();
    return new Bundle(BuildInfoJSON(),
                      profile != nullptr ? std::optional<std::string>(profile) : std::nullopt);
  }();
  return *main;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  auto it = info_->json.find(key);
  if (it == info_->json.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// True for a value of any kind, so it can hold where infoString gives none.
bool Bundle::hasInfoValue(const std::string& key) const { return info_->json.contains(key); }

std::optional<std::string> Bundle::bundleIdentifier() const {
  std::optional<std::string> id = infoString("CFBundleIdentifier");
  if (id && id->empty()) return std::nullopt;
  return id;
}

std::string Bundle::bundleIdentifierOrFallback() const {
  return bundleIdentifier().value_or(kFallbackBundleIdentifier);
}

std::optional<std::string> Bundle::shortVersionString() const {
  return infoString("CFBundleShortVersionString");
}

}  // namespace platform::foundation
