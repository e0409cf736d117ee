/*
 * Implements the typed getters and the choice of the standard defaults. Each getter passes through
 * Typed to the virtual object(), so a subclass supplies only untyped storage. Standard() prefers
 * the pointer in |installed|, which ScopedStandardUserDefaults swaps in and puts back, over the
 * file-backed instance.
 */
#include "platform/foundation/user_defaults.h"

#include <atomic>

#include "platform/foundation/app_folders.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_user_defaults.h"

namespace platform::foundation {
namespace {

// Not owned; null while no replacement is installed.
std::atomic<UserDefaults*> installed{nullptr};

// |get| yields a pointer into the value, or null when the value is of another kind. Nothing is
// converted: a stored 1 read as a bool gives none, just like a missing key.
template <typename T, typename Get>
std::optional<T> Typed(const UserDefaults& defaults, const std::string& key, Get get) {
  std::optional<DefaultsValue> value = defaults.object(key);
  if (!value) return std::nullopt;
  const auto* typed = get(*value);
  if (typed == nullptr) return std::nullopt;
  // Copied out, since |typed| points into the local |value|.
  return T(*typed);
}

}  // namespace

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
  return Typed<bool>(*this, key, [](const DefaultsValue& v) { return v.asBool(); });
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
  return Typed<int64_t>(*this, key, [](const DefaultsValue& v) { return v.asInteger(); });
}

std::optional<double> UserDefaults::real(const std::string& key) const {
  return Typed<double>(*this, key, [](const DefaultsValue& v) { return v.asReal(); });
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  return Typed<std::string>(*this, key, [](const DefaultsValue& v) { return v.asString(); });
}

std::optional<std::string> UserDefaults::data(const std::string& key) const {
  return Typed<std::string>(*this, key, [](const DefaultsValue& v) { return v.asData(); });
}

std::optional<DefaultsValue::Array> UserDefaults::array(const std::string& key) const {
  return Typed<DefaultsValue::Array>(*this, key,
                                     [](const DefaultsValue& v) { return v.asArray(); });
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
  return Typed<DefaultsValue::Dictionary>(*this, key,
                                          [](const DefaultsValue& v) { return v.asDictionary(); });
}

UserDefaults& UserDefaults::Standard() {
  // Looked up on each call, so a reference obtained earlier does not follow a later replacement.
  // While one is installed, the file-backed instance below is not created.
  if (UserDefaults* defaults = installed.load()) return *defaults;
  // Never destroyed: preferences may still be written while the process exits.
  static FileUserDefaults* own =
      new FileUserDefaults(ApplicationSupportDirectory() + "/Preferences/" +
                           Bundle::Main().bundleIdentifierOrFallback() + ".json");
  return *own;
}

// The exchange installs the new pointer and saves the old one in a single step. Scopes must end in
// reverse order: with A and then B installed, B's end brings A back and A's end brings back what
// preceded it.
ScopedStandardUserDefaults::ScopedStandardUserDefaults(UserDefaults& defaults)
    : previous_(installed.exchange(&defaults)) {}

ScopedStandardUserDefaults::~ScopedStandardUserDefaults() { installed.store(previous_); }

}  // namespace platform::foundation
