/*
 * Shows a website in a web view or, in its place, a card that leads to the app's own screens.
 * render() decides between them: from the config, the account and the resolved address it shows a
 * card, starts a load, or leaves a page already asked for to showPageState. The web view's
 * callbacks go through the main queue, record a drawn page or a failure and render again. Both
 * setup methods must have run before the first render, which uses the views they make.
 */
#include "Quorvel/Discovery/DiscoveryViewController.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/QuorvelDiscoveryAddressField.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/DiscoveryAppLog.h"
#include "Quorvel/Discovery/DiscoveryWebsiteAddress.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/whitespace.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
using platform::dispatch::Async;
using platform::dispatch::StartMainActorTask;
using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

using Screen = DiscoveryViewController;

constexpr char kTitle[] = "发现";

// The cast is unchecked and relies on the pointer coming from a Screen, as it does at the calls
// here. Null once the screen is gone.
std::shared_ptr<Screen> Lock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<Screen>(weak.lock());
}

// Template mode drops the image's own colours, so the icon takes the tint of the control it sits
// in.
std::shared_ptr<UIImage> Template(const std::string& asset) {
  return UIImage::imageNamed(asset)->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
}

std::shared_ptr<UIBarButtonItem> Item(std::shared_ptr<UIImage> image, const std::string& identifier,
                                      const std::string& label, std::function<void()> action) {
  auto item = UIBarButtonItem::withImage(std::move(image), std::move(action));
  item->setAccessibilityIdentifier(identifier);
  item->setAccessibilityLabel(label);
  return item;
}

// Zero gives |none| as it stands; three channels give the prefix, "3" and the unit.
std::string Summary(size_t count, const char* prefix, const char* unit, const char* none) {
  if (count == 0) return none;
  return std::string(prefix) + std::to_string(count) + unit;
}

}  // namespace

Screen::DiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store, AppSettings& settings,
                                DiscoveryNeighbours neighbours)
    : BaseViewController(std::move(store)),
      settings_(settings),
      neighbours_(std::move(neighbours)) {}

// The observations end before the members are destroyed, whatever the order in which those were
// declared.
Screen::~DiscoveryViewController() {
  progressObservation_.reset();
  navigationObservation_.reset();
}

void Screen::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle(kTitle);
  // The web view comes first, so that the card, added later, lies above it.
  setupWebView();
  setupEmptyCard();
  renderNavigationItems();
  render();
}

void Screen::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The task holds the store across the wait but the screen only weakly: a slow answer does not
  // keep a closed screen alive, which is why the screen is locked a second time after it.
  StartMainActorTask([weak]() -> Async<void> {
    std::shared_ptr<QuorvelSessionStore> store;
    if (auto self = Lock(weak)) store = self->store();
    if (!store) co_return;
    co_await store->refreshDiscoveryConfig(false);
    // Rendering without a change is cheap: with the same account and address the page is not
    // loaded again.
    if (auto self = Lock(weak)) self->render();
  });
}

void Screen::storeDidChange() {
  updateDestinationSummaries();
  // The store reports changes of many kinds. The summaries follow each of them, while a full
  // render waits for a config other than the one last drawn.
  if (lastRenderedDiscoveryConfig_ != store()->discoveryConfig.get()) render();
}

// Empty when nobody is signed in. The result selects the stored website address and is part of
// what render() compares before a load.
std::string Screen::currentAccountId() const {
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  return session ? TrimmingWhitespaceAndNewlines(session->userId) : std::string();
}

std::optional<std::string> Screen::resolvedWebsiteURL() const {
  return ResolveDiscoveryWebsite(store()->discoveryConfig.get(), settings_, currentAccountId());
}

bool Screen::canEditWebsite() const {
  return CanEditDiscoveryWebsite(store()->discoveryConfig.get());
}

void Screen::setupWebView() {
  webView_ = platform::web::MakeWebView();
  std::shared_ptr<Screen> self = Lock(weak_from_this());
  // The aliasing constructor makes a delegate pointer that shares the screen's ownership count
  // instead of starting a second one.
  webView_->setNavigationDelegate(
      std::shared_ptr<platform::web::WebNavigationDelegate>(self, this));
  webView_->setAllowsBackForwardNavigationGestures(true);
  webView_->setAccessibilityIdentifier("discoveryWebView");
  progressView_ = std::make_shared<UIProgressView>();
  progressView_->setProgressTintColor(Theme::accent());
  progressView_->setAccessibilityIdentifier("discoveryProgressView");

  for (const std::shared_ptr<UIView>& v :
       {std::shared_ptr<UIView>(progressView_), std::shared_ptr<UIView>(webView_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(v);
  }
  UIView& safe = view()->safeAreaLayoutGuide();
  // The web view hangs below the progress bar and runs to the view's bottom edge, past the safe
  // area. Hiding the bar does not move the page, as its constraints still hold the 3 points.
  NSLayoutConstraint::activateConstraints({
      progressView_->topAnchor().constraintEqualToAnchor(safe.topAnchor()),
      progressView_->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor()),
      progressView_->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor()),
      progressView_->heightAnchor().constraintEqualToConstant(3),
      webView_->topAnchor().constraintEqualToAnchor(progressView_->bottomAnchor()),
      webView_->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor()),
      webView_->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor()),
      webView_->bottomAnchor().constraintEqualToAnchor(view()->bottomAnchor()),
  });

  std::weak_ptr<UIViewController> weak = self;
  progressObservation_ = webView_->observeEstimatedProgress([weak](double progress) {
    // The views are touched in a later turn of the main queue, not inside the web view's own call.
    // The screen may go away in between, so it is locked within the block.
    platform::dispatch::MainQueue().Async([weak, progress] {
      auto screen = Lock(weak);
      if (!screen) return;
      screen->progressView_->setProgress(progress);
      screen->progressView_->setHidden(progress >= 1);
    });
  });
  // The flag passed in is ignored; renderNavigationItems asks the web view again when the block
  // runs and so shows the latest state.
  navigationObservation_ = webView_->observeCanGoBack([weak](bool) {
    platform::dispatch::MainQueue().Async([weak] {
      if (auto screen = Lock(weak)) screen->renderNavigationItems();
    });
  });
}

void Screen::setupEmptyCard() {
  emptyCard_ = std::make_shared<UIView>();
  emptyCard_->setBackgroundColor(Theme::surface());
  emptyCard_->setCornerRadius(24);
  emptyCard_->setBorderWidth(1.0 / UIScreen::main().scale());
  emptyCard_->setBorderColor(Theme::separator());
  emptyCard_->setAccessibilityIdentifier("discoveryEmptyCard");

  emptyTitleLabel_ = std::make_shared<UILabel>();
  emptyTitleLabel_->setFont(Theme::semibold18());
  emptyTitleLabel_->setTextColor(Theme::textPrimary());
  emptyTitleLabel_->setTextAlignment(NSTextAlignment::center);
  emptyTitleLabel_->setNumberOfLines(1);
  emptyTitleLabel_->setAccessibilityIdentifier("discoveryEmptyTitle");
  emptySubtitleLabel_ = std::make_shared<UILabel>();
  emptySubtitleLabel_->setFont(Theme::regular13());
  emptySubtitleLabel_->setTextColor(Theme::textSecondary());
  emptySubtitleLabel_->setTextAlignment(NSTextAlignment::center);
  emptySubtitleLabel_->setNumberOfLines(2);
  emptySubtitleLabel_->setAccessibilityIdentifier("discoveryEmptySubtitle");

  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Turns a method of the screen into a button action. The screen owns the buttons and they store
  // the action, so it captures the screen weakly to avoid a cycle.
  auto action = [weak](void (Screen::*method)()) {
    return [weak, method] {
      if (auto self = Lock(weak)) (self.get()->*method)();
    };
  };
  channelButton_ = DiscoveryDestinationButton::make(
      "频道", "浏览公开频道和最新内容", UIImage::systemImageNamed("dot.radiowaves.left.and.right"),
      Theme::accent(), "discoveryChannelsButton");
  channelButton_->addAction(UIControlEventTouchUpInside, action(&Screen::openChannels));
  groupButton_ =
      DiscoveryDestinationButton::make("群聊", "进入已加入的群聊", Template("icon_group"),
                                       Theme::accentSecondary(), "discoveryGroupChatsButton");
  groupButton_->addAction(UIControlEventTouchUpInside, action(&Screen::openGroupChats));
  storiesButton_ = DiscoveryDestinationButton::make(
      "Stories", "分享 24 小时动态", UIImage::systemImageNamed("circle.dashed.inset.filled"),
      Theme::accent(), "discoveryStoriesButton");
  storiesButton_->addAction(UIControlEventTouchUpInside, action(&Screen::openStories));

  websiteButton_ = UIButton::make(UIButtonType::system);
  UIButtonConfiguration look = UIButtonConfiguration::plainButtonConfiguration();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.baseForegroundColor = Theme::textSecondary();
  look.imagePadding = 8;
  websiteButton_->setConfiguration(look);
  websiteButton_->setTitle("设置外部发现页");
  websiteButton_->setImage(Template("icon_browser"));
  websiteButton_->setTintColor(Theme::textSecondary());
  websiteButton_->setAccessibilityIdentifier("discoveryWebsiteButton");
  websiteButton_->addAction(UIControlEventTouchUpInside, action(&Screen::settingWebsite));

  retryButton_ = UIButton::make(UIButtonType::system);
  UIButtonConfiguration filled = UIButtonConfiguration::filledButtonConfiguration();
  filled.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  filled.baseBackgroundColor = Theme::accent();
  filled.baseForegroundColor = UIColor::white();
  retryButton_->setConfiguration(filled);
  retryButton_->setTitle("重新加载");
  retryButton_->setAccessibilityIdentifier("discoveryRetryButton");
  // Stays hidden until showPageState has a failure to show.
  retryButton_->setHidden(true);
  retryButton_->addAction(UIControlEventTouchUpInside, action(&Screen::retry));

  // The order here is the order on the card from top to bottom. A stack view gives hidden views no
  // room, so the card shrinks with the destinations switched off.
  emptyStack_ = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{
      emptyTitleLabel_, emptySubtitleLabel_, retryButton_, channelButton_, groupButton_,
      storiesButton_, websiteButton_});
  emptyStack_->setAxis(UILayoutConstraintAxis::vertical);
  emptyStack_->setSpacing(12);
  emptyStack_->setAlignment(UIStackViewAlignment::fill);

  view()->addSubview(emptyCard_);
  emptyCard_->addSubview(emptyStack_);
  // Needs all three destination buttons; it replaces the texts they were made with by the counts
  // the store already has.
  updateDestinationSummaries();
}

void Screen::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  if (!emptyStack_) return;  // still being built
  // The card is as tall as its content at the width it gets, centred.
  constexpr double kInset = 24;
  const CGRect bounds = view()->bounds();
  // A view 390 wide gives a card of 350 with 302 inside the insets; one 768 wide stops at 360 with
  // 312 inside. A view narrower than the margins gives zero, not a negative width.
  const double width = std::max(0.0, std::min(360.0, bounds.width - 40));
  const double inner = std::max(0.0, width - 2 * kInset);
  // The height offered, 10000, is merely more than the content needs, so the stack reports its
  // natural height at this width.
  const double height = emptyStack_->sizeThatFits({inner, 10000}).height + 2 * kInset;
  emptyCard_->setFrame(
      {(bounds.width - width) / 2, std::max(0.0, (bounds.height - height) / 2), width, height});
  emptyStack_->setFrame({kInset, kInset, inner, height - 2 * kInset});
}

// A count of zero brings back the invitation the button was made with. The counts are the sizes of
// the store's lists.
void Screen::updateDestinationSummaries() {
  channelButton_->setSummary(Summary(store()->channels.get().size(), "已加入和关注的频道 · 共 ",
                                     " 个", "浏览公开频道和最新内容"));
  groupButton_->setSummary(
      Summary(store()->groupChats.get().size(), "继续参与讨论 · 共 ", " 个", "进入已加入的群聊"));
  storiesButton_->setSummary(
      Summary(store()->stories.get().size(), "好友动态 · 共 ", " 条", "分享 24 小时动态"));
}

// Builds both sides anew at each call, so an item disappears as soon as its condition no longer
// holds. It runs from render(), when the web view's history changes and when a page has finished.
void Screen::renderNavigationItems() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto action = [weak](void (Screen::*method)()) {
    return [weak, method] {
      if (auto self = Lock(weak)) (self.get()->*method)();
    };
  };
  const std::optional<QuorvelDiscoveryConfig>& config = store()->discoveryConfig.get();
  std::vector<std::shared_ptr<UIBarButtonItem>> left;
  if (webView_ && webView_->canGoBack()) {
    left.push_back(
        Item(Template("icon_back"), "discoveryGoBackButton", "返回", action(&Screen::goBack)));
  }
  left.push_back(
      Item(Template("icon_refresh"), "discoveryRefreshButton", "刷新", action(&Screen::refresh)));
  std::vector<std::shared_ptr<UIBarButtonItem>> right;
  // Until a config has arrived the shortcut is shown; only a config that switches channels off
  // removes it. Stories below follow the same rule.
  if (!config || config->channelsEnabled) {
    right.push_back(Item(UIImage::systemImageNamed("dot.radiowaves.left.and.right"),
                         "openChannelsButton", "频道", action(&Screen::openChannels)));
  }
  if (!config || config->storiesEnabled) {
    right.push_back(Item(UIImage::systemImageNamed("circle.dashed.inset.filled"),
                         "openStoriesButton", "Stories", action(&Screen::openStories)));
  }
  if (canEditWebsite()) {
    right.push_back(Item(Template("icon_settings"), "discoverySettingsButton", "设置发现页",
                         action(&Screen::settingWebsite)));
  }
  // Without an address there would be nothing for goHome to load.
  if (resolvedWebsiteURL()) {
    right.push_back(
        Item(Template("icon_home"), "discoveryHomeButton", "主页", action(&Screen::goHome)));
  }
  navigationItem().setLeftBarButtonItems(std::move(left));
  // As in UIKit, the first of the right items sits outermost, so channels, when shown, is at the
  // edge.
  navigationItem().setRightBarButtonItems(std::move(right));
}

// Puts the card in place of the page and resets everything that varies between cards. A caller
// that wants the retry button or the progress bar must turn it on afterwards.
void Screen::showCard(const std::string& title, const std::string& subtitle) {
  navigationItem().setTitle(kTitle);
  emptyTitleLabel_->setText(title);
  emptySubtitleLabel_->setText(subtitle);
  retryButton_->setHidden(true);
  webView_->setHidden(true);
  progressView_->setHidden(true);
  emptyCard_->setHidden(false);
  // The card's frame is worked out in viewDidLayoutSubviews, so a new text or a hidden button
  // needs another layout to change its height.
  view()->setNeedsLayout();
}

// Chooses what stands for a requested page: a failure comes first, then the waiting card until a
// first page is drawn, then the page itself.
void Screen::showPageState() {
  if (failureText_) {
    showCard("发现页加载失败", *failureText_);
    retryButton_->setHidden(false);
    return;
  }
  if (!pageDrawn_) {
    // The engine starts and draws off screen; the window keeps showing this
    // screen meanwhile instead of a blank page.
    showCard("正在打开发现页", "稍候片刻，也可以先去频道、群聊和 Stories 看看");
    progressView_->setHidden(webView_->estimatedProgress() >= 1);
    return;
  }
  // Once a page has been drawn, later loads keep the web view in sight while they run, with the
  // progress bar above it.
  emptyCard_->setHidden(true);
  webView_->setHidden(false);
  progressView_->setHidden(webView_->estimatedProgress() >= 1);
}

void Screen::render() {
  const std::optional<QuorvelDiscoveryConfig> config = store()->discoveryConfig.get();
  // Recorded before anything is drawn, so that storeDidChange can tell whether the store's config
  // has moved on since.
  lastRenderedDiscoveryConfig_ = config;
  // Hidden only when a config says so; without one all three destinations are shown.
  channelButton_->setHidden(config && !config->channelsEnabled);
  groupButton_->setHidden(config && !config->groupChatsEnabled);
  storiesButton_->setHidden(config && !config->storiesEnabled);
  websiteButton_->setHidden(!canEditWebsite());
  renderNavigationItems();

  if (config && !config->enabled) {
    // A load cut off here reports itself as cancelled, which didFailProvisionalNavigation ignores,
    // so no failure replaces this card.
    webView_->stopLoading();
    showCard("外部发现页已关闭", "你仍可以使用频道、群聊和 Stories");
    return;
  }
  const std::optional<std::string> address = resolvedWebsiteURL();
  if (!address) {
    // With a config, the missing address is put down to the administrator; before one has arrived,
    // the text stays general.
    showCard("发现新内容", config ? "管理员未设置默认地址，你可以在客户端自行设置"
                                  : "频道、群聊和外部内容都在这里");
    return;
  }
  const std::string account = currentAccountId();
  // The same account and address as at the last load: only the state is drawn. This is what lets
  // render() run often without starting the page over or leaving a page reached through links.
  if (loadedWebsiteAccountId_ == account && loadedWebsiteURL_ == address) {
    showPageState();
    return;
  }
  // Noted before the load starts, so a render that comes while it runs finds it under way and does
  // not start another.
  loadedWebsiteAccountId_ = account;
  loadedWebsiteURL_ = address;
  progressView_->setProgress(0);
  loadAddress(*address);
}

void Screen::loadAddress(const std::string& address) {
  requestedAddress_ = address;
  // The old failure has to go before showPageState, which would otherwise show its card again
  // during the new attempt.
  failureText_.reset();
  webView_->load(platform::web::WebRequest{address, kLoadTimeout});
  showPageState();
}

// Repeats the address last asked for, without resolving it anew. If none was asked for yet,
// render() decides what to show.
void Screen::retry() {
  if (requestedAddress_.empty()) return render();
  progressView_->setProgress(0);
  loadAddress(requestedAddress_);
}

void Screen::goBack() { webView_->goBack(); }

void Screen::refresh() {
  // After a failure the web view may not hold the page that was asked for, so a reload would not
  // bring it; the request is made again instead.
  if (failureText_) return retry();
  if (webView_->url().empty()) {
    render();
    return;
  }
  // Reloads the page now shown, which can be one reached through links and not the home address.
  webView_->reload();
}

void Screen::goHome() {
  // Loads without the comparison render() makes, so it also leads back to the home address from
  // another page of the same site.
  if (std::optional<std::string> address = resolvedWebsiteURL()) loadAddress(*address);
}

void Screen::push(std::shared_ptr<UIViewController> screen) {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !screen) return;
  navigation->pushViewController(std::move(screen), true);
}

void Screen::openChannels() {
  // The checks come before the factory is called, so no screen is built that could not be pushed.
  // The next two methods do the same.
  if (navigationController() && neighbours_.channelList) push(neighbours_.channelList(store()));
}

void Screen::openGroupChats() {
  if (navigationController() && neighbours_.groupChats) push(neighbours_.groupChats(store()));
}

void Screen::openStories() {
  if (navigationController() && neighbours_.stories) push(neighbours_.stories(store()));
}

void Screen::settingWebsite() { presentWebsiteDialog(); }

void Screen::presentWebsiteDialog() {
  // Asked again here, so the dialog stays closed if the config has forbidden editing since the
  // buttons were drawn.
  if (!canEditWebsite()) return;
  // Taken as the dialog opens and used again on saving: the address is stored for the account
  // whose address was shown, even if another has signed in meanwhile.
  const std::string account = currentAccountId();
  const std::string stored = settings_.discoveryURL(account);
  auto alert = UIAlertController::make("发现页", std::nullopt, UIAlertControllerStyle::alert);
  alert->addTextField(
      [stored](UITextField& field) { ConfigureDiscoveryAddressField(field, stored); });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The alert owns its actions, so a strong pointer to the alert inside one would keep it alive in
  // a cycle.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(UIAlertAction::make(
      "保存", UIAlertActionStyle::defaultStyle, [weak, weakAlert, account](auto&) {
        auto self = Lock(weak);
        if (!self) return;
        std::string typed;
        if (auto shown = weakAlert.lock(); shown && !shown->textFields().empty()) {
          typed = shown->textFields().front()->text();
        }
        self->settings_.setDiscoveryURL(typed, account);
        // Resolves the address with the new setting; if it comes out as before, the page stays and
        // is not loaded again.
        self->render();
      }));
  present(alert, true);
}

void Screen::didFinishNavigation(platform::web::WebView& view) {
  // Read now, because the block runs later and must not depend on the reference passed in.
  const std::string title = view.title();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak, title] {
    auto self = Lock(weak);
    if (!self) return;
    // Worked out before the two flags change: it tells whether a card stood in for the page. Only
    // then is a render needed to bring the page into view.
    const bool stoodIn = !self->pageDrawn_ || self->failureText_;
    self->pageDrawn_ = true;
    self->failureText_.reset();
    if (stoodIn) self->render();
    // Follows the render, since the cards set the default title. A page without a title gets the
    // default one too.
    self->navigationItem().setTitle(title.empty() ? kTitle : title);
    self->renderNavigationItems();
  });
}

// The load failed before the page began to arrive, so there is nothing new to show. The error
// becomes a text for the card, and codes without a case of their own get the general one.
void Screen::didFailProvisionalNavigation(platform::web::WebView&,
                                          const platform::web::WebError& error) {
  using platform::web::WebErrorCode;
  // A load replaced by another one, or stopped, is no failure to tell.
  if (error.code == WebErrorCode::cancelled) return;
  std::string text;
  switch (error.code) {
    case WebErrorCode::cannotConnect:
      text = "无法连接到发现页的服务器，请检查网络后重试";
      break;
    case WebErrorCode::timedOut:
      text = "发现页长时间没有响应，请稍后重试";
      break;
    case WebErrorCode::secureConnection:
      text = "发现页的安全证书无效，无法安全打开";
      break;
    default:
      text = "发现页暂时无法打开，请稍后重试";
      break;
  }
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak, text] {
    auto self = Lock(weak);
    if (!self) return;
    // With account and address unchanged, the render below takes them as already loaded and goes
    // to showPageState, which puts this text on the card together with the retry button. The text
    // lasts until the next load or finished page.
    self->failureText_ = text;
    self->navigationItem().setTitle(kTitle);
    // Where the page would show; a page switched off meanwhile keeps its card.
    self->render();
  });
}

// The load broke off after the page had begun to arrive. What is drawn stays in view: no failure
// text is set, so no card covers it; the title goes back to the default and the error goes to the
// log.
void Screen::didFailNavigation(platform::web::WebView&, const platform::web::WebError& error) {
  const std::string description = error.localizedDescription;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak, description] {
    auto self = Lock(weak);
    if (!self) return;
    self->navigationItem().setTitle(kTitle);
    WriteDiscoveryLog(*self->store(), "Discovery load failed: " + description);
  });
}
