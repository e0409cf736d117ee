/*
 * Checks the two steps of finding the API address with tables of cases: first which candidates
 * usableBaseURL() accepts and how it trims them, then which source apiBaseURLString() prefers. The
 * second test sets the process's environment and bundle dictionary for each row, so it relies on
 * scope objects to keep rows apart.
 */
#include "Quorvel/AppShell/AppContext.h"

#include <map>

#include "gtest/gtest.h"
#include "platform/foundation/main_bundle.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(AppContextTest, CandidateMustBeSafeAndFilledIn) {
  const struct {
    std::optional<std::string> candidate;
    std::optional<std::string> usable;
  } cases[] = {
      {" https://api.example.com/v1 \n", "https://api.example.com/v1"},
      {"HTTPS://API.example.com", "HTTPS://API.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:8080/api", "http://localhost:8080/api"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      // Passwords and tokens would cross the network in the clear.
      {"http://api.example.com", std::nullopt},
      {"http://127.0.0.1.example.com", std::nullopt},
      {"http://localhost.example.com", std::nullopt},
      {"http://127.0.0.1@evil.example", std::nullopt},
      {"ftp://api.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"api.example.com", std::nullopt},
      // Unexpanded build settings and blanks.
      {"$(QUORVEL_API_BASE_URL)", std::nullopt},
      {"https://$(HOST)/api", std::nullopt},
      {"  \t\n", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppContext::usableBaseURL(c.candidate), c.usable) << c.candidate.value_or("<none>");
  }
}

// Replaces the whole bundle dictionary for one scope. The end of the scope leaves an empty
// dictionary and does not bring back the earlier one, so scopes must not be nested.
class BundleScope {
 public:
  explicit BundleScope(std::map<std::string, std::string> info) {
    platform::foundation::SetMainBundleInfoDictionary(std::move(info));
  }
  ~BundleScope() { platform::foundation::SetMainBundleInfoDictionary({}); }
};

TEST(AppContextTest, EnvironmentWinsOverTheBundleUnlessUnusable) {
  const struct {
    std::optional<std::string> environment;
    std::optional<std::string> bundle;
    std::string result;
  } cases[] = {
      {"https://env.example", "https://bundle.example", "https://env.example"},
      {"   ", "https://bundle.example", "https://bundle.example"},
      {"$(API)", "https://bundle.example", "https://bundle.example"},
      {std::nullopt, " https://bundle.example ", "https://bundle.example"},
      {"$(API)", "$(API)", ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    qtest::ScopedEnv env("QUORVEL_API_BASE_URL", c.environment);
    std::map<std::string, std::string> info;
    // A row without a bundle value leaves the key out, which tests a missing entry and not an
    // empty one.
    if (c.bundle) info["QuorvelAPIBaseURL"] = *c.bundle;
    BundleScope bundle(std::move(info));
    EXPECT_EQ(AppContext::apiBaseURLString(), c.result);
  }
}

}  // namespace
