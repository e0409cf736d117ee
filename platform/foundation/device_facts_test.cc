/*
 * Tests the device facts that can be steered from outside: the vendor identifier through the app
 * root, and the languages through the locale variables. The UUID helpers are covered here as well,
 * since the identifier rests on them. Each scope sets its own environment, so the order of the
 * blocks in the first test matters: later ones rely on files the earlier ones made.
 */
#include "platform/foundation/device_facts.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/foundation/uuid.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform::foundation {
namespace {

using qtest::ScopedEnv;

TEST(DeviceFactsTest, VendorIdentifierIsKeptPerAppRootAndRemadeWhenDamaged) {
  qtest::TempDir dir("device_facts");
  ASSERT_FALSE(dir.path().empty());
  std::string first;
  {
    ScopedEnv root("QUORVEL_HOME", dir.path() + "/a");
    first = IdentifierForVendor();
    EXPECT_TRUE(IsUuidString(first)) << first;
    EXPECT_EQ(IdentifierForVendor(), first);
  }
  {
    ScopedEnv root("QUORVEL_HOME", dir.path() + "/b");
    EXPECT_NE(IdentifierForVendor(), first);
  }
  {
    // Coming back to the first root must give the first identifier again, which shows that it is
    // read from that root's file and not remembered by the process from the last call.
    ScopedEnv root("QUORVEL_HOME", dir.path() + "/a");
    EXPECT_EQ(IdentifierForVendor(), first);
    const std::string kept = dir.path() + "/a/Library/Preferences/identifier-for-vendor";
    // Text that is no UUID must be replaced, and the second call below proves that the replacement
    // was stored.
    ASSERT_TRUE(qtest::WriteFileText(kept, "not-a-uuid"));
    std::string remade = IdentifierForVendor();
    EXPECT_TRUE(IsUuidString(remade));
    EXPECT_NE(remade, first);
    EXPECT_EQ(IdentifierForVendor(), remade);
  }
}

TEST(DeviceFactsTest, UuidsAreVersionFourUpperCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string id = NewUuidString();
    ASSERT_TRUE(IsUuidString(id)) << id;
    // Counting from 0 with the hyphens, character 14 is the version digit and character 19 carries
    // the variant, whose two fixed bits allow only 8, 9, A or B.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
  // The first text has its hyphens in the wrong places; the second has the right shape but holds a
  // G, which is no hexadecimal digit.
  EXPECT_FALSE(IsUuidString("0123456789AB-CDEF-0123-456789ABCDEF"));
  EXPECT_FALSE(IsUuidString("0123456G-89AB-CDEF-0123-456789ABCDEF"));
}

TEST(DeviceFactsTest, PreferredLanguagesComeFromTheLocaleVariablesInOrder) {
  struct Case {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::vector<std::string> expected;
  } cases[] = {
      {"zh_CN:en_US", std::nullopt, std::nullopt, "de_DE.UTF-8", {"zh-CN", "en-US", "de-DE"}},
      {std::nullopt, "fr_FR.UTF-8@euro", std::nullopt, "fr_FR.UTF-8", {"fr-FR"}},
      {std::nullopt, std::nullopt, "ja_JP.UTF-8", "C.UTF-8", {"ja-JP"}},
      {std::nullopt, std::nullopt, std::nullopt, "C", {"en"}},
      {"", std::nullopt, std::nullopt, std::nullopt, {"en"}},
  };
  for (const Case& c : cases) {
    // All four variables are controlled in each case, because one left to the machine's own locale
    // could add a language to the result.
    ScopedEnv language("LANGUAGE", c.language);
    ScopedEnv lc_all("LC_ALL", c.lc_all);
    ScopedEnv lc_messages("LC_MESSAGES", c.lc_messages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(PreferredLanguages(), c.expected) << c.lang.value_or("-");
  }
}

}  // namespace
}  // namespace platform::foundation
