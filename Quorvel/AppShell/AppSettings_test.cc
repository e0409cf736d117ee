/*
 * Checks the keys, the stored form and the values read back, each over an in-memory defaults
 * store. The tests work from both sides: some write through AppSettings and look at the raw store,
 * others plant raw values and read them through AppSettings. That keeps the key format and the
 * field names fixed, since entries already stored depend on them.
 */
#include "Quorvel/AppShell/AppSettings.h"

#include "gtest/gtest.h"
#include "platform/foundation/testing/memory_user_defaults.h"

using platform::foundation::DefaultsValue;
using platform::foundation::MemoryUserDefaults;

namespace {

// Takes loose values instead of a QuorvelQuietHours, so a case can put text, an integer or a real
// where another type is expected. The field names must match those AppSettings reads.
DefaultsValue::Dictionary Stored(DefaultsValue enabled, DefaultsValue start, DefaultsValue end) {
  return {{"enabled", enabled}, {"startMinutes", start}, {"endMinutes", end}};
}

TEST(AppSettingsTest, KeyIsTheBase64OfTheTrimmedAccount) {
  // "u1" is two bytes, so its Base64 ends in one "="; the three bytes of the character below need
  // no padding.
  EXPECT_EQ(AppSettings::quietHoursKey(" u1 "), "Quorvel.QuietHours.dTE=");
  EXPECT_EQ(AppSettings::quietHoursKey("u1\n"), "Quorvel.QuietHours.dTE=");
  EXPECT_EQ(AppSettings::quietHoursKey("张"), "Quorvel.QuietHours.5byg");
  EXPECT_EQ(AppSettings::quietHoursKey("   "), "Quorvel.QuietHours.");
  EXPECT_EQ(AppSettings::discoveryURLKey(" u1\n"), "Quorvel.DiscoveryURL.dTE=");
  EXPECT_EQ(AppSettings::discoveryURLKey("用户"), "Quorvel.DiscoveryURL.55So5oi3");
  // Unlike the quiet hours, a blank account has no discovery key at all.
  EXPECT_EQ(AppSettings::discoveryURLKey(" \t"), std::nullopt);
}

TEST(AppSettingsTest, TheDiscoveryAddressIsStoredTrimmedPerAccount) {
  MemoryUserDefaults defaults;
  AppSettings settings(defaults);
  settings.setDiscoveryURL("  https://mine.example.test \n", "u1");
  EXPECT_EQ(defaults.string("Quorvel.DiscoveryURL.dTE="), "https://mine.example.test");
  EXPECT_EQ(settings.discoveryURL(" u1 "), "https://mine.example.test");
  EXPECT_EQ(settings.discoveryURL("u2"), "");
  // With no key for a blank account, this write is dropped.
  settings.setDiscoveryURL("https://nobody.example.test", "  ");
  EXPECT_EQ(settings.discoveryURL(""), "");
}

TEST(AppSettingsTest, StoredHoursReadBackClampedOrAsTheDefault) {
  const QuorvelQuietHours fallback = QuorvelQuietHours::defaultValue();
  const struct {
    const char* what;
    // Holds any value rather than a dictionary, so the last case can plant plain text under the
    // key.
    DefaultsValue stored;
    QuorvelQuietHours read;
  } cases[] = {
      {"valid", Stored(true, 540, 1080), {true, 540, 1080}},
      {"out of the day", Stored(true, -5, 2000), {true, 0, 1439}},
      {"start as text", Stored(true, "540", 1080), fallback},
      {"enabled as integer", Stored(1, 540, 1080), fallback},
      {"end as real", Stored(true, 540, 1080.0), fallback},
      {"missing field", DefaultsValue::Dictionary{{"enabled", true}, {"startMinutes", 5}},
       fallback},
      {"not a dictionary", DefaultsValue("on"), fallback},
  };
  for (const auto& c : cases) {
    // A new store for each case, so nothing planted by an earlier one can be read.
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    // Planted directly, because setQuietHours could not write a missing or mistyped field.
    defaults.set(AppSettings::quietHoursKey("u1"), c.stored);
    EXPECT_EQ(settings.quietHours("u1"), c.read) << c.what;
  }
}

TEST(AppSettingsTest, WritesUnclampedUnderTheAccountsKey) {
  MemoryUserDefaults defaults;
  AppSettings settings(defaults);
  settings.setQuietHours({true, -5, 2000}, " u1 ");
  auto stored = defaults.dictionary("Quorvel.QuietHours.dTE=");
  ASSERT_TRUE(stored.has_value());
  // The raw entry still holds -5 and 2000; the read below is what turns them into 0 and 1439.
  EXPECT_EQ(*stored, Stored(true, int64_t{-5}, int64_t{2000}));
  EXPECT_EQ(settings.quietHours("u1"), (QuorvelQuietHours{true, 0, 1439}));
  // Another account keeps its own.
  EXPECT_EQ(settings.quietHours("u2"), QuorvelQuietHours::defaultValue());
}

TEST(AppSettingsTest, BlankAccountUsesTheBareKeyAndEmptyOneNothing) {
  MemoryUserDefaults defaults;
  AppSettings settings(defaults);
  settings.setQuietHours({true, 60, 120}, "");
  // Asks for an object of any type, so a value that is not a dictionary would be noticed too.
  EXPECT_FALSE(defaults.object("Quorvel.QuietHours.").has_value());
  settings.setQuietHours({true, 60, 120}, "  ");
  EXPECT_TRUE(defaults.dictionary("Quorvel.QuietHours.").has_value());
  EXPECT_EQ(settings.quietHours(" "), (QuorvelQuietHours{true, 60, 120}));
  // The empty account never reads the bare key.
  EXPECT_EQ(settings.quietHours(""), QuorvelQuietHours::defaultValue());
}

TEST(AppSettingsTest, CreationDropsOnlyTheRetiredDiscoveryKey) {
  MemoryUserDefaults defaults;
  // Both values have to be in the store before the settings are made, since the constructor does
  // the removal.
  defaults.set("Quorvel.DiscoveryURL", "https://old.example");
  // This key begins with the whole retired key, so a removal by prefix would take it as well. The
  // plain "u1" is enough here, as the value is read straight from the store.
  defaults.set("Quorvel.DiscoveryURL.u1", "https://mine.example");
  AppSettings settings(defaults);
  EXPECT_FALSE(defaults.object("Quorvel.DiscoveryURL").has_value());
  EXPECT_EQ(defaults.string("Quorvel.DiscoveryURL.u1"), "https://mine.example");
}

}  // namespace
