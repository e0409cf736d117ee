// User settings over a real store, with the fake core for what is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"

namespace {

using qtest::IMServiceStoreTest;

// Store writes an entry straight into the database, so the getters can be tested without a request
// to the core.
class IMServiceSettingsTest : public IMServiceStoreTest {
 protected:
  static void Store(int32_t scope, const std::string& key, const std::string& value) {
    core::stn::TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(store().UpdateUserSettings({entry}));
  }
};

// Scopes 2 and 4 are the ones behind the two flags. Each round overwrites the last, so "01" after
// "1" also shows that a set flag is cleared by a near miss.
TEST_F(IMServiceSettingsTest, FlagsAreSetOnlyByExactlyOne) {
  EXPECT_FALSE(service().isGlobalSilent());
  EXPECT_FALSE(service().isHiddenNotificationDetail());
  struct Case {
    std::string value;
    bool set;
  };
  for (const Case& c : std::vector<Case>{
           {"1", true}, {"01", false}, {"0", false}, {"1 ", false}, {"true", false}, {"", false}}) {
    Store(2, "", c.value);
    Store(4, "", c.value);
    EXPECT_EQ(service().isGlobalSilent(), c.set) << c.value;
    EXPECT_EQ(service().isHiddenNotificationDetail(), c.set) << c.value;
  }
}

TEST_F(IMServiceSettingsTest, ReadsByScopeAndKey) {
  Store(6, "g1", "1");
  Store(6, "g2", "0");
  // The same key under another scope, which must not appear among the settings of scope 6.
  Store(5, "g1", "1");
  EXPECT_EQ(service().getUserSetting(6, "g1"), "1");
  EXPECT_EQ(service().getUserSetting(6, "g3"), "");
  EXPECT_EQ(service().getUserSetting(6, std::nullopt), "");
  EXPECT_EQ(service().getUserSettings(6),
            (std::map<std::string, std::string>{{"g1", "1"}, {"g2", "0"}}));
  // A scope beyond 32 bits is clamped, not cut to its low bits (which are 6).
  Store(INT32_MAX, "k", "clamped");
  EXPECT_EQ(service().getUserSetting((int64_t(1) << 32) + 6, "g1"), "");
  // 2^40 is clamped to 2147483647, the scope where "k" was stored, while -2^40 goes to the lower
  // limit, where nothing is.
  EXPECT_EQ(service().getUserSetting(int64_t(1) << 40, "k"), "clamped");
  EXPECT_TRUE(service().getUserSettings(-(int64_t(1) << 40)).empty());
}

TEST_F(IMServiceSettingsTest, ChangesGoToTheServerAndAnswerOnTheMainQueue) {
  service().setGlobalSilent(true, LogSuccess(), LogError());
  service().setHiddenNotificationDetail(false, LogSuccess(), LogError());
  service().setUserSetting(int64_t(1) << 35, "k", "v", LogSuccess(), LogError());
  // Flags use the empty key, which is why two spaces stand between the scope and the value.
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"ModifyUserSetting 2  1", "ModifyUserSetting 4  0",
                                      "ModifyUserSetting 2147483647 k v"}));
  // Nothing is stored before the server accepts; the core stores it then.
  EXPECT_FALSE(service().isGlobalSilent());
  // Requests are finished oldest first: the silent flag succeeds, the notification flag gets -7,
  // and the last setting gets -100001.
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-7));
  // Reads the list directly, because Events() would run the queue and hide a block that was called
  // too early.
  EXPECT_TRUE(events_.empty()) << "blocks run on the main queue only";
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -7"}));
  ASSERT_TRUE(core_.finishGeneral(-100001));
  EXPECT_EQ(Events(), (std::vector<std::string>{"error -100001"}));

  // Without blocks the change is still made, and nothing is called.
  service().setGlobalSilent(false, nullptr, nullptr);
  EXPECT_EQ(core_.count("ModifyUserSetting 2  0"), 1);
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_TRUE(Events().empty());
}

// With the core refusing settings, each request still ends through its error block, and Events()
// has to run the main queue to see it.
TEST_F(IMServiceSettingsTest, NotLoggedInIsError6) {
  core_.settingsRefused = true;
  service().setGlobalSilent(true, LogSuccess(), LogError());
  service().setUserSearchPrivacyPolicy(1, LogSuccess(), LogError());
  EXPECT_EQ(Events(), (std::vector<std::string>{"error 6", "error 6"}));
}

// Every stored text other than "", "0" and "1" reads as 2, so -1 and 01 do too.
TEST_F(IMServiceSettingsTest, PrivacyPolicy) {
  struct Case {
    std::string stored;
    int64_t policy;
  };
  for (const Case& c :
       std::vector<Case>{{"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"5", 2}, {"-1", 2}, {"01", 2}}) {
    Store(27, "", c.stored);
    EXPECT_EQ(service().userSearchPrivacyPolicy(), c.policy) << c.stored;
  }

  // Outside 0..2 is refused at once, on the caller's thread, and not sent.
  for (int64_t bad : {int64_t(3), int64_t(-1), INT64_MIN, INT64_MAX}) {
    service().setUserSearchPrivacyPolicy(bad, LogSuccess(), LogError());
    // The queue is not run here, so the error must already have been written when the setter
    // returned.
    EXPECT_EQ(events_, (std::vector<std::string>{"error 251"})) << bad;
    events_.clear();
  }
  // A refusal without an error block must simply do nothing, and the count below confirms that
  // none of these calls reached the core.
  service().setUserSearchPrivacyPolicy(3, nullptr, nullptr);
  EXPECT_EQ(core_.count("ModifyUserSetting"), 0);

  service().setUserSearchPrivacyPolicy(2, LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"ModifyUserSetting 27  2"}));
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), (std::vector<std::string>{"success"}));
}

TEST_F(IMServiceSettingsTest, WebsiteAndThumbnailParameters) {
  EXPECT_EQ(service().website(), "");
  EXPECT_TRUE(service().saveWebsite("https://a.example/"));
  EXPECT_TRUE(service().saveWebsite("https://b.example/"));
  // There is one site per account, so the second save replaces the first.
  EXPECT_EQ(service().website(), "https://b.example/");

  // Before the core has a value the answer is nullopt, which differs from an empty string.
  EXPECT_EQ(service().imageThumbnailParameters(), std::nullopt);
  core_.setImageThumbPara("{\"w\":120}");
  EXPECT_EQ(service().imageThumbnailParameters(), "{\"w\":120}");

  // A write the store cannot make is a failure, and reads are empty.
  db()->closeDB();
  EXPECT_FALSE(service().saveWebsite("https://c.example/"));
  EXPECT_EQ(service().website(), "");
  EXPECT_FALSE(service().isGlobalSilent());
  EXPECT_TRUE(service().getUserSettings(2).empty());
}

}  // namespace
