/*
 * Turns a flavor into its raw text and back; the reverse lookup tries the forward mapping, so a
 * new flavor needs both a case and a list entry.
 */
#include "Quorvel/APIClient/AppEnvironment.h"

std::string AppEnvironment::rawValue(Flavor flavor) {
  switch (flavor) {
    case Flavor::development:
      return "development";
    case Flavor::staging:
      return "staging";
    case Flavor::production:
      return "production";
  }
  return "";
}

std::optional<AppEnvironment::Flavor> AppEnvironment::flavorFromRawValue(const std::string& text) {
  for (Flavor flavor : {Flavor::development, Flavor::staging, Flavor::production}) {
    if (rawValue(flavor) == text) return flavor;
  }
  return std::nullopt;
}
