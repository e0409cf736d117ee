/*
 * Exercises how the bridge turns user and group ids into the names and avatar URLs it shows, with
 * a fake directory as the source of profiles, aliases and groups. The static name rules are tested
 * on their own; the other tests go through a bridge whose fixture signs in "me" before the
 * directory is set. A lookup falls back to the id, or to no URL, when the directory has nothing
 * usable. Group names and avatars that were found stay in caches on the bridge, so the tests check
 * the fake's record of reads as well as the answers.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_bridge_directory.h"
#include "tests/support/fake_failure_capture.h"

namespace {

namespace dispatch = platform::dispatch;
namespace foundation = platform::foundation;
using Directory = QuorvelNativeIMBridge::Directory;

// "e" with a combining acute accent, and the precomposed "é".
const std::string kDecomposed = "caf\x65\xcc\x81";
// The two spellings differ in bytes, six against five, so a plain string comparison would take
// them for different names.
const std::string kComposed = "caf\xc3\xa9";

// A bridge without services whose session user is "me", reading the fake
// directory; the main queue runs on a virtual clock.
class NativeIMBridgeNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QuorvelNativeIMBridge::Services s;
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    bridge_ = QuorvelNativeIMBridge::create(std::move(s));
    // Without a network service the start fails, but the session's user is
    // taken all the same.
    QuorvelLoginSession session;
    session.userId = "me";
    session.imRouteHost = "im.example.test";
    session.imRoutePort = 1883;
    bridge_->connect(session);
    ASSERT_EQ(bridge_->currentUserId(), "me");
    bridge_->setDirectory(dir_.directory());
  }

  // Order matters here: the loop takes the clock and the scope takes the loop. The bridge is
  // declared last and so released first, while the notification center whose address it was given
  // still exists.
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_{clock_};
  dispatch::ScopedMainQueue main_scope_{main_};
  foundation::NotificationCenter center_;
  FakeBridgeDirectory dir_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

TEST(NativeIMBridgeNameRules, MeaningfulNames) {
  struct Case {
    std::optional<std::string> name;
    std::string id;
    std::optional<std::string> meaningful;
  };
  // A name counts if something is left after trimming and that is not the id: "  Bob\n" gives
  // "Bob", while " u1 " trims to the id "u1" and gives nothing.
  const std::vector<Case> cases = {
      {std::nullopt, "u1", std::nullopt},
      {" \n ", "u1", std::nullopt},
      {"  Bob\n", "u1", "Bob"},
      {" u1 ", "u1", std::nullopt},
      {kDecomposed, kComposed, std::nullopt},  // canonically the id itself
      {"你", "u1", "你"},                      // only the list rule refuses the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(none)") + " / " + c.id);
    EXPECT_EQ(QuorvelNativeIMBridge::meaningfulName(c.name, c.id), c.meaningful);
  }

  // Candidates are taken in list order. The missing one, the blank one, the padded id and both
  // spellings of the marker are passed over, so "Carol" wins, trimmed, ahead of "Dan".
  EXPECT_EQ(QuorvelNativeIMBridge::firstMeaningfulName(
                "u1", {std::nullopt, " ", " u1", "你", " 你 ", "  Carol ", "Dan"}),
            "Carol");
  // Nothing qualifies: the id exactly as given.
  EXPECT_EQ(QuorvelNativeIMBridge::firstMeaningfulName(" u1 ", {"  ", std::nullopt}), " u1 ");
  // An empty id with no candidates is a valid call and gives the empty string.
  EXPECT_EQ(QuorvelNativeIMBridge::firstMeaningfulName("", {}), "");
}

TEST_F(NativeIMBridgeNamesTest, UserDisplayNamePrefersTheProfileToTheAlias) {
  // Bob's first name is the marker, which the list rule refuses, so his second name is the one
  // shown.
  dir_.users["bob"] = FakeBridgeDirectory::User("你", "bobby");
  dir_.users["carl"] = FakeBridgeDirectory::User("carl");
  dir_.users["dora"] = FakeBridgeDirectory::User("Dora", "dora1");
  dir_.aliases[{"dora", ""}] = "Friend Dora";
  // Eve has an alias but no profile, which makes the alias her only source of a name.
  dir_.aliases[{"eve", ""}] = "Evie";
  dir_.users[kComposed] = FakeBridgeDirectory::User(kDecomposed);
  struct Case {
    std::string id;
    std::string shown;
  };
  // The session's own user is shown as the marker even when the id is padded, and a blank id gives
  // an empty name. "zed" has neither profile nor alias and stays an id. The last user's profile
  // name is the id in its other spelling, so the id comes back as it was given.
  const std::vector<Case> cases = {
      {" me\n", "你"},    {"  ", ""},      {"bob", "bobby"}, {"carl", "carl"},
      {" dora ", "Dora"}, {"eve", "Evie"}, {"zed", "zed"},   {kComposed, kComposed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(bridge_->userDisplayName(c.id), c.shown);
  }
  // The profile is read with the trimmed id, never refreshed.
  EXPECT_EQ(dir_.userReads[0], std::make_pair(std::string("bob"), false));
  for (const auto& [id, refresh] : dir_.userReads) EXPECT_NE(id, " dora ");
}

TEST_F(NativeIMBridgeNamesTest, GroupMemberDisplayNamePrefersTheGroupAliasThenTheFriendAlias) {
  dir_.users["dora"] = FakeBridgeDirectory::User("Dora", "dora1", "Friend Dora");
  dir_.aliases[{"dora", "g1"}] = "Dora in g1";
  // An alias under an empty group id is the friend alias, valid outside any one group.
  dir_.aliases[{"dora", ""}] = "Friend Dora";
  dir_.users["fay"] = FakeBridgeDirectory::User("Fay");
  dir_.aliases[{"gus", ""}] = "Gussie";
  dir_.hiddenGroups = {"secret"};
  struct Case {
    std::string id;
    std::optional<std::string> group;
    std::string shown;
  };
  // Dora walks down the order: her alias in "g1", then the friend alias where the group has none,
  // ahead of her profile name "Dora". In the hidden group neither alias nor profile shows, yet the
  // session's user is still the marker.
  const std::vector<Case> cases = {
      {"dora", "g1", "Dora in g1"},
      {"dora", "g2", "Friend Dora"},
      {"dora", std::nullopt, "Friend Dora"},
      {"fay", "g1", "Fay"},
      {"gus", std::nullopt, "Gussie"},
      {"dora", "secret", "dora"},  // the group shows ids
      {"me", "secret", "你"},
      {"me", std::nullopt, "你"},
      {"", "g1", ""},
      {"nobody", "g1", "nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " in " + c.group.value_or("(none)"));
    EXPECT_EQ(bridge_->groupMemberDisplayName(c.id, c.group), c.shown);
  }
  // The one place the two rules differ.
  EXPECT_EQ(bridge_->userDisplayName("dora"), "Dora");
  // Quotes name their senders by the same rule.
  EXPECT_EQ(bridge_->quotedSenderName("dora", "Old name", "g1"), "Dora in g1");
}

TEST_F(NativeIMBridgeNamesTest, GroupDisplayNameLearnsMeaningfulNamesOnly) {
  dir_.GroupNamed("g1", " Hikers \n");
  dir_.GroupNamed("blank", "   ");
  // After trimming this name equals the group's id, so it tells nothing new and is not learned.
  dir_.GroupNamed("self", " self ");
  EXPECT_EQ(bridge_->groupDisplayName("g1"), "Hikers");
  EXPECT_EQ(bridge_->groupDisplayName("blank"), "blank");
  EXPECT_EQ(bridge_->groupDisplayName("self"), "self");
  EXPECT_EQ(bridge_->groupDisplayName("unknown"), "unknown");
  // Fallbacks to the id are not stored: of four lookups, only the one with a real name left an
  // entry.
  EXPECT_EQ(bridge_->groupNamesById(), (std::map<std::string, std::string>{{"g1", "Hikers"}}));

  // A hit costs no read; a name that turns blank stays until disconnect.
  const int reads = dir_.groupReads;
  dir_.GroupNamed("g1", " ");
  EXPECT_EQ(bridge_->groupDisplayName("g1"), "Hikers");
  EXPECT_EQ(dir_.groupReads, reads);

  // The info's own id keys the cache.
  QuorvelGroupInfo other;
  other.groupId = "g9";
  other.name = "Nine";
  dir_.groups["alias-of-g9"] = other;
  EXPECT_EQ(bridge_->groupDisplayName("alias-of-g9"), "Nine");
  EXPECT_EQ(bridge_->groupNamesById().at("g9"), "Nine");
  EXPECT_EQ(bridge_->groupNamesById().count("alias-of-g9"), 0u);
}

TEST_F(NativeIMBridgeNamesTest, AvatarsAreCachedOnlyOnceFound) {
  dir_.users["bob"] =
      FakeBridgeDirectory::User("Bob", {}, {}, "  https://cdn.example.test/bob.png \n");
  dir_.users["ann"] = FakeBridgeDirectory::User("Ann", {}, {}, "  ");
  EXPECT_EQ(bridge_->userAvatarURL("bob"), "https://cdn.example.test/bob.png");
  EXPECT_EQ(bridge_->userAvatarURL("bob"), "https://cdn.example.test/bob.png");
  // The second call was answered from the cache, which holds the URL already trimmed.
  EXPECT_EQ(dir_.userReads.size(), 1u);

  // No negative caching: an avatar set later shows at the next call.
  EXPECT_EQ(bridge_->userAvatarURL("ann"), std::nullopt);
  EXPECT_EQ(bridge_->userAvatarURL("ann"), std::nullopt);
  // One read for Bob and one for each of Ann's two calls, as a blank avatar leaves nothing in the
  // cache.
  EXPECT_EQ(dir_.userReads.size(), 3u);
  dir_.users["ann"].avatar = "https://cdn.example.test/ann.png";
  EXPECT_EQ(bridge_->userAvatarURL("ann"), "https://cdn.example.test/ann.png");
  EXPECT_EQ(bridge_->userAvatarURL(""), std::nullopt);

  // A user-info change empties the cache: the next call reads again.
  dir_.users["bob"].avatar = "https://cdn.example.test/bob2.png";
  center_.Post(kUserInfoUpdated);
  // Lets work that the notification may have put on the main queue finish before the cache is
  // checked.
  main_.RunUntilIdle();
  EXPECT_TRUE(bridge_->userAvatarsById().empty());
  EXPECT_EQ(bridge_->userAvatarURL("bob"), "https://cdn.example.test/bob2.png");

  // Disconnect empties both caches.
  dir_.GroupNamed("g1", "Hikers");
  bridge_->groupDisplayName("g1");
  bridge_->disconnect(true);
  EXPECT_TRUE(bridge_->userAvatarsById().empty());
  EXPECT_TRUE(bridge_->groupNamesById().empty());
}

TEST_F(NativeIMBridgeNamesTest, UserInfoReadsWithTheTrimmedId) {
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob");
  ASSERT_NE(bridge_->userInfo(" bob\n", false), nullptr);
  EXPECT_EQ(bridge_->userInfo("nobody", true), nullptr);
  bridge_->refreshUserInfo("  bob ");
  bridge_->refreshUserInfo(" \n");
  bridge_->userInfo("", false);
  // Five calls leave three reads: the two with a blank id never reach the directory. The flag is
  // true for the explicit refresh and for the call that asked for one.
  EXPECT_EQ(dir_.userReads, (std::vector<std::pair<std::string, bool>>{
                                {"bob", false}, {"nobody", true}, {"bob", true}}));
}

TEST_F(NativeIMBridgeNamesTest, WithoutAnIMServiceNamesFallBackToTheIds) {
  // Takes the place of the fake directory. The fake is filled all the same, so that an answer
  // taken from it would show.
  bridge_->setDirectory(Directory::of(nullptr));
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", {}, {}, "https://cdn.example.test/bob.png");
  dir_.GroupNamed("g1", "Hikers");
  EXPECT_EQ(bridge_->userDisplayName("bob"), "bob");
  EXPECT_EQ(bridge_->userDisplayName("me"), "你");
  EXPECT_EQ(bridge_->groupMemberDisplayName("bob", "g1"), "bob");
  EXPECT_EQ(bridge_->groupDisplayName("g1"), "g1");
  EXPECT_EQ(bridge_->userAvatarURL("bob"), std::nullopt);
  EXPECT_EQ(bridge_->userInfo("bob", false), nullptr);
  EXPECT_TRUE(dir_.userReads.empty());
}

}  // namespace
