// Which deployment of the App API a client talks to: its flavor and the base
// URL every endpoint path is appended to.
#ifndef QUORVEL_APICLIENT_APPENVIRONMENT_H_
#define QUORVEL_APICLIENT_APPENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>

struct AppEnvironment {
  enum class Flavor { development, staging, production };

  Flavor flavor;
  // Taken as given; an address that cannot take an endpoint path surfaces as
  // an invalid endpoint when a request is made.
  std::string appAPIBaseURL;

  // Same flavor and the same URL text.
  bool operator==(const AppEnvironment&) const = default;

  static std::string rawValue(Flavor flavor);
  // Exact, case-sensitive match of the raw text; anything else is none.
  static std::optional<Flavor> flavorFromRawValue(const std::string& text);
};

template <>
struct std::hash<AppEnvironment::Flavor> {
  size_t operator()(AppEnvironment::Flavor flavor) const {
    return std::hash<std::string>()(AppEnvironment::rawValue(flavor));
  }
};

#endif  // QUORVEL_APICLIENT_APPENVIRONMENT_H_
