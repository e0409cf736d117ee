// The third tab: the discovery web page chosen by the server's discovery
// configuration or by the user for the account, or, when there is none, a
// card with the channels, group chats and stories destinations and the
// button that sets the address. The page keeps nothing on disk. Until the
// page's first load has drawn it, and after a load that never reached the
// server, the card stands in for it with the screen's own texts (and a retry).
#ifndef QUORVEL_DISCOVERY_DISCOVERYVIEWCONTROLLER_H_
#define QUORVEL_DISCOVERY_DISCOVERYVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Discovery/DiscoveryDestinationButton.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/web/web_view.h"

// The screens the page pushes, each made with the store.
struct DiscoveryNeighbours {
  using Make = std::function<std::shared_ptr<platform::uikit::UIViewController>(
      std::shared_ptr<QuorvelSessionStore>)>;
  Make channelList;
  Make groupChats;
  Make stories;
};

class DiscoveryViewController : public BaseViewController,
                                public platform::web::WebNavigationDelegate {
 public:
  static constexpr double kLoadTimeout = 60;

  DiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store, AppSettings& settings,
                          DiscoveryNeighbours neighbours);
  ~DiscoveryViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void storeDidChange() override;

  // Actions.
  void goBack();
  void refresh();
  void goHome();
  void openChannels();
  void openGroupChats();
  void openStories();
  void settingWebsite();

  // Web view navigation.
  void didFinishNavigation(platform::web::WebView& view) override;
  void didFailNavigation(platform::web::WebView& view,
                         const platform::web::WebError& error) override;
  void didFailProvisionalNavigation(platform::web::WebView& view,
                                    const platform::web::WebError& error) override;
  // Loads the address that failed again.
  void retry();

  std::optional<std::string> resolvedWebsiteURL() const;
  bool canEditWebsite() const;
  void render();

  const std::shared_ptr<platform::web::WebView>& webView() const { return webView_; }
  AppSettings& settings() const { return settings_; }

 private:
  void setupWebView();
  void setupEmptyCard();
  void updateDestinationSummaries();
  void renderNavigationItems();
  void presentWebsiteDialog();
  void push(std::shared_ptr<platform::uikit::UIViewController> screen);
  void loadAddress(const std::string& address);
  std::string currentAccountId() const;
  void showCard(const std::string& title, const std::string& subtitle);
  // The page, or the card in its place while it loads or after it failed.
  void showPageState();

  AppSettings& settings_;
  DiscoveryNeighbours neighbours_;
  std::shared_ptr<platform::web::WebView> webView_;
  std::shared_ptr<platform::uikit::UIProgressView> progressView_;
  std::shared_ptr<platform::uikit::UIView> emptyCard_;
  std::shared_ptr<platform::uikit::UIStackView> emptyStack_;
  std::shared_ptr<platform::uikit::UILabel> emptyTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> emptySubtitleLabel_;
  std::shared_ptr<platform::uikit::UIButton> websiteButton_;
  std::shared_ptr<DiscoveryDestinationButton> channelButton_;
  std::shared_ptr<DiscoveryDestinationButton> groupButton_;
  std::shared_ptr<DiscoveryDestinationButton> storiesButton_;
  platform::web::WebObservation progressObservation_;
  platform::web::WebObservation navigationObservation_;
  std::optional<QuorvelDiscoveryConfig> lastRenderedDiscoveryConfig_;
  std::optional<std::string> loadedWebsiteAccountId_;
  std::optional<std::string> loadedWebsiteURL_;
  std::shared_ptr<platform::uikit::UIButton> retryButton_;
  // Whether the page has drawn since the view was made; a failed load and
  // the address it was for.
  bool pageDrawn_ = false;
  std::optional<std::string> failureText_;
  std::string requestedAddress_;
};

#endif  // QUORVEL_DISCOVERY_DISCOVERYVIEWCONTROLLER_H_
