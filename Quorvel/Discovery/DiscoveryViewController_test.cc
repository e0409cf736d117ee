#include "Quorvel/Discovery/DiscoveryViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Discovery/DiscoveryScreenTest.h"
#include "Quorvel/Discovery/DiscoveryWebsiteAddress.h"
#include "platform/uikit/alert_controller.h"
#include "platform/web/testing/fake_web_view.h"

namespace {

using namespace platform::uikit;
using platform::web::testing::FakeWebView;

// Fields other than these two keep their defaults, which the state table relies on for the
// channel, group chat and story flags.
QuorvelDiscoveryConfig Config(bool enabled, std::optional<std::string> website) {
  QuorvelDiscoveryConfig config;
  config.enabled = enabled;
  config.websiteURL = std::move(website);
  return config;
}

// Holds the settings, the screen and the two records that tests read back: the web views made and
// the destinations asked for.
class DiscoveryPageTest : public DiscoveryScreenTest {
 protected:
  DiscoveryPageTest() : settings_(deps_.userDefaults) {}

  // Builds a new screen from the settings and store as they stand, so a test sets up its account,
  // address and configuration first when the opening state matters.
  void open() {
    DiscoveryNeighbours neighbours;
    auto make = [this](const char* name) {
      // The inner function copies the name pointer, which is sound because the names are string
      // literals; it outlives this call inside the screen. The name is recorded when the screen
      // asks for the destination, not when that destination appears.
      return [this, name](std::shared_ptr<QuorvelSessionStore>) {
        pushed_.push_back(name);
        return std::make_shared<UIViewController>();
      };
    };
    neighbours.channelList = make("channels");
    neighbours.groupChats = make("groupChats");
    neighbours.stories = make("stories");
    screen_ = std::make_shared<DiscoveryViewController>(store_, settings_, neighbours);
    show(screen_);
  }
  // Refers to the first view recorded, and at() throws when there is none. A test that opens
  // several screens has to clear the list in between, or it would go on looking at the first
  // screen's view.
  FakeWebView& web() { return *webViews_.views.at(0); }
  void storeAddress(const std::string& account, const std::string& address) {
    // The setter takes the address first and the account second, the reverse of this helper; both
    // are strings, so a swap would still compile.
    settings_.setDiscoveryURL(address, account);
  }
  // Sets the value and then announces the change, for a screen that is already open.
  void setConfig(std::optional<QuorvelDiscoveryConfig> config) {
    store_->discoveryConfig.set(std::move(config));
    storeChanged();
  }
  // Through the address dialog, as a person types it.
  void saveAddress(const std::string& typed) {
    // A failed ASSERT here leaves this helper only; the calling test carries on, so its later
    // expectations can fail as a consequence.
    ASSERT_TRUE(driver_.tap("discoverySettingsButton"));
    driver_.finishAnimations();
    // The cast gives null when something other than an alert is presented, and the next line stops
    // before it is used.
    auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    alert->textFields()[0]->setText(typed);
    ASSERT_TRUE(driver_.fireAlertAction("保存"));
    driver_.finishAnimations();
  }
  bool cardShown() const { return driver_.exists("discoveryEmptyCard"); }

  platform::web::testing::FakeWebViews webViews_;
  // The screen keeps a reference to these settings, so they are declared before screen_ and
  // destroyed after that pointer is released.
  AppSettings settings_;
  std::shared_ptr<DiscoveryViewController> screen_;
  std::vector<std::string> pushed_;
};

// One row of the state table: the inputs, then what must be seen. The card texts may be null only
// in rows with a page to load, because they are read only when there is none. The flags are filled
// by position, so their order matters.
struct StateCase {
  const char* name;
  std::optional<QuorvelDiscoveryConfig> config;
  std::string storedAddress;
  std::optional<std::string> loads;  // the page loaded; none: the card
  const char* cardTitle;
  const char* cardSubtitle;
  bool channels, groupChats, stories, websiteButton;
  bool channelsItem, storiesItem, settingsItem, homeItem;
};

// Starts from an enabled configuration without an address and clears the one flag the member
// pointer names, so a row differs from the plain enabled case in that flag alone.
QuorvelDiscoveryConfig Without(bool QuorvelDiscoveryConfig::*flag) {
  QuorvelDiscoveryConfig config = Config(true, std::nullopt);
  config.*flag = false;
  return config;
}

// Fixes which address wins. An administrator's address beats the user's and takes away the means
// to edit it; this holds even for a javascript: address, where the card shows and the user's valid
// address is not used instead. A disabled configuration loads nothing though both addresses are
// set. Flags for channels and stories also govern their navigation items.
TEST_F(DiscoveryPageTest, StateTable) {
  const std::string mine = "https://mine.example.test/home";
  const std::string admin = "https://admin.example.test/";
  const std::vector<StateCase> cases = {
      {"no configuration, no address", std::nullopt, "", std::nullopt, "发现新内容",
       "频道、群聊和外部内容都在这里", true, true, true, true, true, true, true, false},
      {"no configuration, stored address", std::nullopt, mine, mine, nullptr, nullptr, false, false,
       false, false, true, true, true, true},
      {"enabled with an administrator address", Config(true, admin), mine, admin, nullptr, nullptr,
       false, false, false, false, true, true, false, true},
      {"enabled without an administrator address", Config(true, std::nullopt), "", std::nullopt,
       "发现新内容", "管理员未设置默认地址，你可以在客户端自行设置", true, true, true, true, true,
       true, true, false},
      {"enabled, the user's address", Config(true, std::nullopt), mine, mine, nullptr, nullptr,
       false, false, false, false, true, true, true, true},
      {"disabled", Config(false, admin), mine, std::nullopt, "外部发现页已关闭",
       "你仍可以使用频道、群聊和 Stories", true, true, true, false, true, true, false, false},
      {"stories off", Without(&QuorvelDiscoveryConfig::storiesEnabled), "", std::nullopt,
       "发现新内容", "管理员未设置默认地址，你可以在客户端自行设置", true, true, false, true, true,
       false, true, false},
      {"group chats off", Without(&QuorvelDiscoveryConfig::groupChatsEnabled), "", std::nullopt,
       "发现新内容", "管理员未设置默认地址，你可以在客户端自行设置", true, false, true, true, true,
       true, true, false},
      {"channels off", Without(&QuorvelDiscoveryConfig::channelsEnabled), "", std::nullopt,
       "发现新内容", "管理员未设置默认地址，你可以在客户端自行设置", false, true, true, true, false,
       true, true, false},
      // Only web addresses are pages: anything else is no address.
      {"administrator address not a web one", Config(true, "javascript:alert(1)"), mine,
       std::nullopt, "发现新内容", "管理员未设置默认地址，你可以在客户端自行设置", true, true, true,
       false, true, true, false, false},
      {"stored file address", std::nullopt, "file:///etc/passwd", std::nullopt, "发现新内容",
       "频道、群聊和外部内容都在这里", true, true, true, true, true, true, true, false},
      {"stored text without scheme", std::nullopt, "mine.example.test", std::nullopt, "发现新内容",
       "频道、群聊和外部内容都在这里", true, true, true, true, true, true, true, false},
  };
  signIn("u1");
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row makes its own view, and web() reads the first in the list, so the views of earlier
    // rows must go.
    webViews_.views.clear();
    // Written in each row, even when empty, because the account stays the same and would otherwise
    // keep the previous row's address.
    storeAddress("u1", c.storedAddress);
    store_->discoveryConfig.set(c.config);
    open();
    ASSERT_EQ(webViews_.views.size(), 1u);
    if (c.loads) {
      // Comparing the whole list also proves that opening the screen loads once, not twice.
      EXPECT_EQ(web().loads, std::vector<std::string>{*c.loads});
      // The screen's own card until the page has drawn.
      EXPECT_EQ(driver_.text("discoveryEmptyTitle"), "正在打开发现页");
      EXPECT_FALSE(driver_.exists("discoveryWebView"));
      web().finishLoad("页面");
      driver_.pump();
      EXPECT_FALSE(cardShown());
      EXPECT_TRUE(driver_.exists("discoveryWebView"));
    } else {
      EXPECT_TRUE(web().loads.empty());
      EXPECT_TRUE(cardShown());
      EXPECT_FALSE(driver_.exists("discoveryWebView"));
      EXPECT_EQ(driver_.text("discoveryEmptyTitle"), c.cardTitle);
      EXPECT_EQ(driver_.text("discoveryEmptySubtitle"), c.cardSubtitle);
      EXPECT_EQ(navigationTitle(), "发现");
    }
    // The first four are buttons on the card, so they are absent once a page has drawn; the
    // following four are navigation items, which stay available beside a page.
    EXPECT_EQ(driver_.exists("discoveryChannelsButton"), c.channels);
    EXPECT_EQ(driver_.exists("discoveryGroupChatsButton"), c.groupChats);
    EXPECT_EQ(driver_.exists("discoveryStoriesButton"), c.stories);
    EXPECT_EQ(driver_.exists("discoveryWebsiteButton"), c.websiteButton);
    EXPECT_EQ(driver_.exists("openChannelsButton"), c.channelsItem);
    EXPECT_EQ(driver_.exists("openStoriesButton"), c.storiesItem);
    EXPECT_EQ(driver_.exists("discoverySettingsButton"), c.settingsItem);
    EXPECT_EQ(driver_.exists("discoveryHomeButton"), c.homeItem);
    EXPECT_TRUE(driver_.exists("discoveryRefreshButton"));
    // Nothing has been followed from the first page yet, so there is nowhere to go back to.
    EXPECT_FALSE(driver_.exists("discoveryGoBackButton"));
  }
}

TEST_F(DiscoveryPageTest, TheCardLooksRight) {
  signIn("u1");
  // Three default items are enough, since the summary depends on their number.
  store_->channels.set(std::vector<QuorvelChannelItem>(3));
  open();
  EXPECT_EQ(driver_.text("discoveryChannelsButton"), "频道\n已加入和关注的频道 · 共 3 个");
  CGRect card = driver_.find("discoveryEmptyCard")->frame();
  EXPECT_EQ(card.width, 350);
  // The card stacks three destination buttons, so a height above four of them leaves room for the
  // texts and the address button.
  EXPECT_GT(card.height, 4 * DiscoveryDestinationButton::kHeight);
  // Checks that a screenshot came back, not what it looks like.
  EXPECT_FALSE(driver_.keepScreenshot("discovery_card").empty());
}

TEST_F(DiscoveryPageTest, AStoreChangeUpdatesOnlyTheSummaries) {
  signIn("u1");
  open();
  store_->channels.set(std::vector<QuorvelChannelItem>(3));
  store_->groupChats.set(std::vector<QuorvelConversationItem>(2));
  QuorvelStory story;
  story.storyId = "s1";
  store_->stories.set({story});
  storeChanged();
  EXPECT_EQ(driver_.text("discoveryChannelsButton"), "频道\n已加入和关注的频道 · 共 3 个");
  EXPECT_EQ(driver_.text("discoveryGroupChatsButton"), "群聊\n继续参与讨论 · 共 2 个");
  EXPECT_EQ(driver_.text("discoveryStoriesButton"), "Stories\n好友动态 · 共 1 条");
  // The visible text joins title and summary with a line break, while accessibility gets them
  // apart: the title as label, the changing summary as value.
  EXPECT_EQ(driver_.find("discoveryStoriesButton")->accessibilityValue(), "好友动态 · 共 1 条");
  EXPECT_EQ(driver_.find("discoveryStoriesButton")->accessibilityLabel(), "Stories");
  // An empty list brings back the inviting text without a count, rather than a total of 0.
  store_->channels.set({});
  storeChanged();
  EXPECT_EQ(driver_.text("discoveryChannelsButton"), "频道\n浏览公开频道和最新内容");

  // With a page shown, a change that leaves the configuration alone does
  // not touch it.
  storeAddress("u1", "https://mine.example.test");
  // The address lives in the settings, not in the store, so the test calls render() itself to have
  // it read.
  screen_->render();
  ASSERT_EQ(web().loads.size(), 1u);
  store_->channels.set(std::vector<QuorvelChannelItem>(1));
  storeChanged();
  EXPECT_EQ(web().loads.size(), 1u);
  EXPECT_EQ(web().reloads, 0);
}

// A load is tied to the account as well as the address, so neither one alone decides whether the
// page in the view can be reused.
TEST_F(DiscoveryPageTest, TheSameAddressLoadsOnceAndAnotherAccountLoadsAgain) {
  signIn("u1");
  open();
  ASSERT_TRUE(cardShown());
  // The spaces around the typed address are trimmed before it is stored, as the next two checks
  // show.
  saveAddress("  https://mine.example.test/  ");
  EXPECT_EQ(deps_.userDefaults.string("Quorvel.DiscoveryURL.dTE="), "https://mine.example.test/");
  EXPECT_EQ(web().loads, std::vector<std::string>{"https://mine.example.test/"});
  // The first load has not finished yet, so this shows that a load still under way is not started
  // over either.
  saveAddress("https://mine.example.test/");
  EXPECT_EQ(web().loads.size(), 1u);
  // The card gives way only after a page has drawn; without this the later check that the card is
  // gone would fail.
  web().finishLoad("");
  driver_.pump();

  // Saving an empty address brings the card back; the same address again
  // shows the page kept in the hidden view, without a load.
  saveAddress("");
  EXPECT_TRUE(cardShown());
  EXPECT_EQ(driver_.text("discoveryEmptySubtitle"), "频道、群聊和外部内容都在这里");
  saveAddress("https://mine.example.test/");
  EXPECT_FALSE(cardShown());
  EXPECT_EQ(web().loads.size(), 1u);

  // Another account with the same address loads it for itself.
  store_->logout();
  signIn("u2");
  storeAddress("u2", "https://mine.example.test/");
  storeChanged();
  screen_->render();
  // One load for u1 and one for u2, though the address is the same text.
  EXPECT_EQ(web().loads.size(), 2u);
}

TEST_F(DiscoveryPageTest, WithoutASessionNothingIsStored) {
  open();
  saveAddress("https://mine.example.test/");
  EXPECT_TRUE(cardShown());
  EXPECT_TRUE(web().loads.empty());
  // The key without an account part must stay unwritten too, or addresses saved while signed out
  // would gather there.
  EXPECT_FALSE(deps_.userDefaults.string("Quorvel.DiscoveryURL.").has_value());
}

TEST_F(DiscoveryPageTest, TheDialogShowsTheStoredAddressAndCancelKeepsIt) {
  signIn("u1");
  // Kept as written elsewhere; the page trims it when it reads it.
  deps_.userDefaults.set("Quorvel.DiscoveryURL.dTE=", std::string(" https://mine.example.test "));
  open();
  // The page gets the trimmed address, while the dialog below shows the stored text with its
  // spaces.
  EXPECT_EQ(web().loads, std::vector<std::string>{"https://mine.example.test"});
  // An enabled configuration without an address leaves editing open, so the settings button is
  // still there to tap.
  setConfig(Config(true, std::nullopt));
  ASSERT_TRUE(driver_.tap("discoverySettingsButton"));
  driver_.finishAnimations();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "发现页");
  EXPECT_EQ(alert->message(), std::nullopt);
  EXPECT_EQ(alert->textFields()[0]->text(), " https://mine.example.test ");
  EXPECT_EQ(alert->textFields()[0]->keyboardType(), UIKeyboardType::URL);
  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  driver_.finishAnimations();
  // The spaces are still there, so neither loading the page nor cancelling the dialog writes a
  // trimmed copy back.
  EXPECT_EQ(deps_.userDefaults.string("Quorvel.DiscoveryURL.dTE="), " https://mine.example.test ");
}

TEST_F(DiscoveryPageTest, PageTitleBackRefreshHomeAndFailures) {
  signIn("u1");
  storeAddress("u1", "https://mine.example.test/");
  open();
  web().finishLoad("发现首页");
  driver_.pump();
  EXPECT_EQ(navigationTitle(), "发现首页");
  EXPECT_FALSE(driver_.exists("discoveryProgressView"));
  EXPECT_FALSE(driver_.exists("discoveryGoBackButton"));

  // Following a link gives the view a history, which is what brings the back button.
  web().followLink("https://mine.example.test/article");
  driver_.pump();
  EXPECT_TRUE(driver_.exists("discoveryProgressView"));
  // A page with an empty title falls back to the screen's own name instead of leaving the bar
  // blank.
  web().finishLoad("");
  driver_.pump();
  EXPECT_EQ(navigationTitle(), "发现");
  ASSERT_TRUE(driver_.exists("discoveryGoBackButton"));

  // Refresh reloads the page the person is on; home goes to the address.
  ASSERT_TRUE(driver_.tap("discoveryRefreshButton"));
  EXPECT_EQ(web().reloads, 1);
  EXPECT_EQ(web().url(), "https://mine.example.test/article");
  ASSERT_TRUE(driver_.tap("discoveryHomeButton"));
  EXPECT_EQ(web().loads.back(), "https://mine.example.test/");
  ASSERT_TRUE(driver_.tap("discoveryGoBackButton"));
  EXPECT_EQ(web().backs, 1);

  // A failed page is logged; one that never started is not.
  web().failLoad({platform::web::WebErrorCode::cannotConnect, "无法连接服务器"}, false);
  driver_.pump();
  EXPECT_FALSE(logged("Discovery load failed"));
  web().followLink("https://mine.example.test/broken");
  web().failLoad({platform::web::WebErrorCode::httpError, "服务器出错"}, true);
  driver_.pump();
  EXPECT_TRUE(logged("DiscoveryViewController.cc:"));
  EXPECT_TRUE(logged("Discovery load failed: 服务器出错"));
  EXPECT_EQ(navigationTitle(), "发现");
}

// Switching off stops the view once, even though its page has finished, but does not forget which
// address it holds.
TEST_F(DiscoveryPageTest, SwitchingThePageOffStopsTheLoad) {
  signIn("u1");
  storeAddress("u1", "https://mine.example.test/");
  open();
  web().finishLoad("");
  driver_.pump();
  setConfig(Config(false, std::nullopt));
  EXPECT_EQ(web().stops, 1);
  EXPECT_TRUE(cardShown());
  // Switched on again, the page kept in the view shows without a load.
  setConfig(std::nullopt);
  EXPECT_FALSE(cardShown());
  EXPECT_EQ(web().loads.size(), 1u);
}

// The words shown are chosen by the error code, and codes without words of their own share a
// general text. The engine's message must not reach the card.
TEST_F(DiscoveryPageTest, ALoadThatNeverReachedItsServerIsToldInTheScreensWordsWithARetry) {
  using platform::web::WebErrorCode;
  signIn("u1");
  storeAddress("u1", "https://mine.example.test/");
  open();
  struct Case {
    WebErrorCode code;
    const char* subtitle;
  } cases[] = {
      {WebErrorCode::cannotConnect, "无法连接到发现页的服务器，请检查网络后重试"},
      {WebErrorCode::timedOut, "发现页长时间没有响应，请稍后重试"},
      {WebErrorCode::secureConnection, "发现页的安全证书无效，无法安全打开"},
      {WebErrorCode::other, "发现页暂时无法打开，请稍后重试"},
  };
  // Starts at 1 from opening the screen; each of the four rows retries once, so the count ends at
  // 5.
  size_t loads = web().loads.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle);
    web().failLoad({c.code, "engine words"}, false);
    driver_.pump();
    EXPECT_EQ(driver_.text("discoveryEmptyTitle"), "发现页加载失败");
    EXPECT_EQ(driver_.text("discoveryEmptySubtitle"), c.subtitle);
    EXPECT_FALSE(driver_.exists("discoveryWebView"));
    EXPECT_EQ(navigationTitle(), "发现");
    ASSERT_TRUE(driver_.tap("discoveryRetryButton"));
    // The expected count is raised in the check itself, so removing this line would put the
    // following rows out of step.
    EXPECT_EQ(web().loads.size(), ++loads);
    EXPECT_EQ(web().loads.back(), "https://mine.example.test/");
    EXPECT_EQ(driver_.text("discoveryEmptyTitle"), "正在打开发现页");
  }
  // A stopped or replaced load is no failure; the retried one draws.
  web().failLoad({WebErrorCode::cancelled, "stopped"}, false);
  driver_.pump();
  EXPECT_EQ(driver_.text("discoveryEmptyTitle"), "正在打开发现页");
  web().finishLoad("发现首页");
  driver_.pump();
  EXPECT_FALSE(cardShown());
  EXPECT_FALSE(driver_.exists("discoveryRetryButton"));
  EXPECT_TRUE(driver_.exists("discoveryWebView"));
  EXPECT_EQ(navigationTitle(), "发现首页");
}

// Runs without signing in, so the destinations are reachable with no session.
TEST_F(DiscoveryPageTest, DestinationsPushTheirScreens) {
  open();
  ASSERT_TRUE(driver_.tap("discoveryChannelsButton"));
  driver_.finishAnimations();
  // The next button is on the root screen, so the pushed screen has to go first.
  navigation_->popToRootViewControllerAnimated(false);
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.tap("discoveryGroupChatsButton"));
  driver_.finishAnimations();
  navigation_->popToRootViewControllerAnimated(false);
  driver_.finishAnimations();
  // Uses the navigation item rather than the card's button, so both kinds of entry are covered.
  ASSERT_TRUE(driver_.tap("openStoriesButton"));
  driver_.finishAnimations();
  EXPECT_EQ(pushed_, (std::vector<std::string>{"channels", "groupChats", "stories"}));
  // The root and the stories screen; the first two were popped.
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

}  // namespace
