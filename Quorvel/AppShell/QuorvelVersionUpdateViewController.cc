/*
 * Shows what is known about an app update in one of two forms: a details page with scrolling
 * information, or a centred card over a dimmed background. The mode given at construction decides
 * in viewDidLoad which of the two is built. The root view made in loadView reports its layout
 * passes to viewDidLayoutSubviews, which sizes what depends on the measured content. Taps on the
 * shared update button go out through onUpdate_, and the closing of the details page through
 * onDismiss_.
 */
#include "Quorvel/AppShell/QuorvelVersionUpdateViewController.h"

#include <algorithm>
#include <cstdio>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

// The details page's colours.
const UIColor kDetailsBackground(0.04, 0.01, 0.13);
const UIColor kGradientStart(0.2, 0.01, 0.18);
const UIColor kSystemPink = UIColor::fromHex(0xFF2D55);

constexpr char kDefaultForceMessage[] =
    "当前已检测到新版本，请点击下方更新按钮，前往下载最新版本后再继续使用。";

// A line count of 0 lets the text wrap over as many lines as it needs, which the messages of
// unknown length use.
std::shared_ptr<UILabel> Label(const std::string& text, UIFont font, UIColor color,
                               NSTextAlignment alignment, int lines = 1) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(alignment);
  label->setNumberOfLines(lines);
  return label;
}

// Fill alignment stretches each child to the stack's width; a child that must keep its own width
// needs a wrapper, as the logo has.
std::shared_ptr<UIStackView> VerticalStack(double spacing) {
  auto stack = std::make_shared<UIStackView>();
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setSpacing(spacing);
  stack->setAlignment(UIStackViewAlignment::fill);
  return stack;
}

// A byte count as file sizes are written: decimal units.
std::string FileSizeText(int64_t bytes) {
  char text[64];
  // The unit changes at each power of 1000, with more decimals as it grows: 999 stays in bytes,
  // 1000 gives "1 KB", 12345678 gives "12.3 MB" and 2500000000 gives "2.50 GB".
  if (bytes < 1000) {
    std::snprintf(text, sizeof(text), "%lld 字节", static_cast<long long>(bytes));
  } else if (bytes < 1000 * 1000) {
    std::snprintf(text, sizeof(text), "%.0f KB", bytes / 1e3);
  } else if (bytes < 1000LL * 1000 * 1000) {
    std::snprintf(text, sizeof(text), "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof(text), "%.2f GB", bytes / 1e9);
  }
  return text;
}

// The details page's background: the gradient's corners drawn into a small
// bitmap that the view stretches over its whole area.
std::shared_ptr<UIImage> GradientImage(const UIColor& from, const UIColor& to) {
  constexpr int kSide = 64;
  auto bitmap = std::make_shared<CGImage>(kSide, kSide);
  const RGBA a = from.resolved();
  const RGBA b = to.resolved();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Runs from 0 at the top left to 1 at the bottom right, where x + y is 126. Pixels with the
      // same x + y share a colour, so the other two corners are both halfway at 63 / 126 = 0.5.
      const double t = (x + y) / double(2 * (kSide - 1));
      uint8_t* p = bitmap->pixel(x, y);
      p[0] = static_cast<uint8_t>(255 * (a.red + (b.red - a.red) * t));
      p[1] = static_cast<uint8_t>(255 * (a.green + (b.green - a.green) * t));
      p[2] = static_cast<uint8_t>(255 * (a.blue + (b.blue - a.blue) * t));
      p[3] = 255;
    }
  }
  return UIImage::imageWithCGImage(bitmap);
}

// The screen's root view: after the toolkit has laid it out, the screen
// places what constraints do not size (the gradient, the scrolling content,
// the card's height).
class LayoutReportingView : public UIView {
 public:
  std::function<void()> onLayout;
  // The base class lays out first, so the callback sees the subviews' new bounds.
  void layoutSubviews() override {
    UIView::layoutSubviews();
    if (onLayout) onLayout();
  }
};

}  // namespace

// The scroll view, its stack and the button exist from construction in both modes. The gradient
// and the card's parts are made by the build methods and stay null in the mode that does not use
// them.
QuorvelVersionUpdateViewController::QuorvelVersionUpdateViewController(
    QuorvelVersionCheck update, std::string currentVersion, PresentationMode mode,
    std::function<void()> onUpdate, std::function<void()> onDismiss)
    : update_(std::move(update)),
      currentVersion_(std::move(currentVersion)),
      mode_(mode),
      onUpdate_(std::move(onUpdate)),
      onDismiss_(std::move(onDismiss)),
      contentScrollView_(std::make_shared<UIScrollView>()),
      contentStack_(VerticalStack(18)),
      updateButton_(UIButton::make(UIButtonType::system)) {}

void QuorvelVersionUpdateViewController::loadView() {
  auto root = std::make_shared<LayoutReportingView>();
  root->setFrame(platform::uikit::UIWindow::kDefaultFrame);
  // The controller owns the view and the view owns this callback, so a strong pointer here would
  // keep both alive for good.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  root->onLayout = [weak] {
    if (auto self = weak.lock()) self->viewDidLayoutSubviews();
  };
  setView(root);
}

void QuorvelVersionUpdateViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (mode_ == PresentationMode::details) {
    buildDetailsLayout();
  } else {
    buildForceLayout();
  }
}

void QuorvelVersionUpdateViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  // The gradient view has no constraints, so it has to be given the new bounds on each pass.
  if (gradientLayer_) gradientLayer_->setFrame(view()->bounds());
  if (forceCardHeight_) {
    // The width left for text inside the card, after the margins of 28 and the insets of 24 on
    // both sides that buildForceLayout sets: a view 390 wide leaves 390 - 56 - 48 = 286. The clamp
    // keeps a view without a size yet from giving a negative width. Change these numbers together
    // with the constraints.
    const double width = std::max(0.0, view()->bounds().width - 2 * 28 - 2 * 24);
    // Measured with practically unlimited height, then enlarged by the stack's insets of 30 above
    // and 28 below: content 300 high makes a card of 358. Testing forceCardHeight_ covers
    // forceStack_ too, as the stack is set first.
    const double height = forceStack_->sizeThatFits({width, 1e6}).height + 30 + 28;
    // Another pass is asked for only when the height changed. Asking each time would make every
    // layout cause the next one.
    if (forceCardHeight_->constant() != height) {
      forceCardHeight_->setConstant(height);
      view()->setNeedsLayout();
    }
  }
  if (mode_ == PresentationMode::details) {
    // The scroll view's width comes from constraints, so it is known only now. The stack takes
    // that width and its full measured height, and the content size equals it, which leaves
    // scrolling to the vertical direction.
    const double width = contentScrollView_->bounds().width;
    const double height = contentStack_->sizeThatFits({width, 1e6}).height;
    contentStack_->setFrame({0, 0, width, height});
    contentScrollView_->setContentSize({width, height});
  }
}

void QuorvelVersionUpdateViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  if (mode_ != PresentationMode::details) return;
  const UIViewController* navigation = navigationController();
  // Disappearing also happens when another screen covers this one, so the callback runs only for a
  // real dismissal, either of this controller or of the navigation controller that holds it.
  if (isBeingDismissed() || (navigation != nullptr && navigation->isBeingDismissed())) {
    if (onDismiss_) onDismiss_();
  }
}

void QuorvelVersionUpdateViewController::updateTapped() {
  if (onUpdate_) onUpdate_();
}

// Does not call onDismiss_ itself. viewDidDisappear reports the closing, so a dismissal begun
// elsewhere is reported the same way and this one is not reported twice.
void QuorvelVersionUpdateViewController::closeTapped() { dismiss(true, nullptr); }

void QuorvelVersionUpdateViewController::configureUpdateButton() {
  // Without a download address the button stays visible but is disabled, and its title says that
  // there is none.
  const bool hasAddress = update_.packageInfo && update_.packageInfo->downloadURL;
  updateButton_->setTitle(hasAddress ? "版本更新" : "暂无下载地址");
  updateButton_->setTitleColor(UIColor::white());
  updateButton_->setTitleColor(UIColor::white().withAlphaComponent(0.6), UIControlStateDisabled);
  updateButton_->setBackgroundColor(kSystemPink);
  // Half the height of 50 that both layouts give the button, which makes its ends round.
  updateButton_->setCornerRadius(25);
  updateButton_->setEnabled(hasAddress);
  // The controller owns the button and the button keeps this action, so the pointer is weak to
  // avoid a cycle. The cast down holds because the pointer was taken from this very object.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  updateButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelVersionUpdateViewController>(weak.lock())) {
      self->updateTapped();
    }
  });
}

// Dims the background and centres a card on it. The update button is the only control here: unlike
// the details page, this layout adds none that closes the screen.
void QuorvelVersionUpdateViewController::buildForceLayout() {
  view()->setBackgroundColor(UIColor::black().withAlphaComponent(0.58));
  auto card = std::make_shared<UIView>();
  card->setBackgroundColor(Theme::surface());
  card->setCornerRadius(24);
  card->setClipsToBounds(true);
  card->setAccessibilityIdentifier("versionUpdateForceCard");
  card->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto rocket = std::make_shared<UIImageView>(UIImage::systemImageNamed("rocket.fill"));
  rocket->setContentMode(UIViewContentMode::scaleAspectFit);
  rocket->setTintColor(Theme::accent());
  configureUpdateButton();
  auto stack = VerticalStack(16);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack->addArrangedSubview(rocket);
  stack->addArrangedSubview(Label("当前有最新版本", UIFont::boldSystemFont(23),
                                  Theme::textPrimary(), NSTextAlignment::center));
  stack->addArrangedSubview(Label("亲爱的用户您好：", UIFont::systemFont(16), Theme::textPrimary(),
                                  NSTextAlignment::natural));
  // Only a missing message falls back to the default text; one that is present but empty is shown
  // as it is.
  stack->addArrangedSubview(Label(update_.forceUpdateMessage.value_or(kDefaultForceMessage),
                                  UIFont::systemFont(15), Theme::textSecondary(),
                                  NSTextAlignment::natural, 0));
  auto version = Label("最新版本  " + update_.latestVersion.value_or(""),
                       UIFont::systemFont(14, UIFontWeight::semibold), Theme::accent(),
                       NSTextAlignment::natural);
  version->setAccessibilityIdentifier("versionUpdateLatestVersion");
  stack->addArrangedSubview(version);
  stack->addArrangedSubview(updateButton_);
  card->addSubview(stack);
  view()->addSubview(card);
  forceCard_ = card;
  forceStack_ = stack;
  // Starts at zero because the height depends on how the text wraps at the final width.
  // viewDidLayoutSubviews replaces the constant after the first pass.
  forceCardHeight_ = card->heightAnchor().constraintEqualToConstant(0);
  // Activated once the card and its stack are in the view tree, so the views that each constraint
  // joins share an ancestor.
  NSLayoutConstraint::activateConstraints({
      forceCardHeight_,
      rocket->heightAnchor().constraintEqualToConstant(74),
      updateButton_->heightAnchor().constraintEqualToConstant(50),
      card->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor(), 28),
      card->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor(), -28),
      card->centerYAnchor().constraintEqualToAnchor(view()->centerYAnchor()),
      stack->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), 24),
      stack->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -24),
      stack->topAnchor().constraintEqualToAnchor(card->topAnchor(), 30),
      stack->bottomAnchor().constraintEqualToAnchor(card->bottomAnchor(), -28),
  });
}

// Goes by the updateAvailable flag alone and compares no versions. With an update and
// latestVersion "2.1.0" the number stands right after the opening words; if it is missing or
// empty, the sentence simply goes without it.
std::string QuorvelVersionUpdateViewController::statusText(const QuorvelVersionCheck& update) {
  if (!update.updateAvailable) return "当前已经是最新版本";
  std::string text = "检测有最新版本";
  if (update.latestVersion && !update.latestVersion->empty()) text += *update.latestVersion;
  return text + "，点击下方按钮更新";
}

std::vector<std::pair<std::string, std::string>> QuorvelVersionUpdateViewController::infoRows(
    const QuorvelVersionCheck& update, const std::string& currentVersion) {
  std::string size = "未知";
  // A size that is missing, zero or negative counts as unknown and is not shown as a number.
  if (update.packageInfo && update.packageInfo->fileSize && *update.packageInfo->fileSize >= 1) {
    size = FileSizeText(*update.packageInfo->fileSize);
  }
  std::string date = "未知";
  // Keeps the first ten bytes, which is the date part of a text that starts YYYY-MM-DD. Shorter
  // text is kept whole.
  if (update.publishedAt && !update.publishedAt->empty()) date = update.publishedAt->substr(0, 10);
  // The order here is the order of the rows on the card. The first string of each pair also
  // becomes part of the row's accessibility identifier in makeInfoCard, so rewording a label
  // changes that identifier.
  return {{"当前版本", currentVersion},
          {"最低支持", update.minimumOsVersion.value_or("未限制")},
          {"包大小", size},
          {"更新日期", date}};
}

void QuorvelVersionUpdateViewController::buildDetailsLayout() {
  view()->setBackgroundColor(kDetailsBackground);
  gradientLayer_ = std::make_shared<UIImageView>(GradientImage(kGradientStart, kDetailsBackground));
  gradientLayer_->setContentMode(UIViewContentMode::scaleToFill);
  gradientLayer_->setFrame(view()->bounds());
  // Inserted at the bottom of the subviews so that everything added later is drawn over it.
  view()->insertSubview(gradientLayer_, 0);

  auto back = UIButton::make(UIButtonType::system);
  back->setImage(UIImage::systemImageNamed("chevron.left"));
  back->setTintColor(UIColor::white());
  back->setAccessibilityIdentifier(kBackButtonIdentifier);
  back->setTranslatesAutoresizingMaskIntoConstraints(false);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  back->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelVersionUpdateViewController>(weak.lock())) {
      self->closeTapped();
    }
  });
  auto title =
      Label("版本号", UIFont::boldSystemFont(17), UIColor::white(), NSTextAlignment::center);
  title->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto header = VerticalStack(8);
  // The logo sits in its own centring stack because the header stretches its children to full
  // width, which would conflict with the logo's fixed 84 points.
  auto logoRow =
      std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{makeLogoView()});
  logoRow->setAlignment(UIStackViewAlignment::center);
  logoRow->setAxis(UILayoutConstraintAxis::vertical);
  header->addArrangedSubview(logoRow);
  header->addArrangedSubview(Label("当前版本", UIFont::systemFont(15),
                                   UIColor::white().withAlphaComponent(0.78),
                                   NSTextAlignment::center));
  auto installed =
      Label(currentVersion_, UIFont::boldSystemFont(32), kSystemPink, NSTextAlignment::center);
  installed->setAccessibilityIdentifier("versionUpdateCurrentVersion");
  header->addArrangedSubview(installed);
  auto status = Label(statusText(update_), UIFont::systemFont(14),
                      UIColor::white().withAlphaComponent(0.68), NSTextAlignment::center, 0);
  status->setAccessibilityIdentifier("versionUpdateStatus");
  header->addArrangedSubview(status);
  contentStack_->addArrangedSubview(header);
  contentStack_->addArrangedSubview(makeInfoCard());
  // makeDescriptionCard reads the description without checking it, so this test has to come before
  // the call.
  if (update_.description && !update_.description->empty()) {
    contentStack_->addArrangedSubview(makeDescriptionCard());
  }

  configureUpdateButton();
  updateButton_->setAccessibilityIdentifier(kUpdateButtonIdentifier);
  updateButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The stack keeps its frame-based placement, unlike the views around it, because
  // viewDidLayoutSubviews sets its frame by hand.
  contentScrollView_->addSubview(contentStack_);
  view()->addSubview(back);
  view()->addSubview(title);
  view()->addSubview(contentScrollView_);
  view()->addSubview(updateButton_);
  UIView& safe = view()->safeAreaLayoutGuide();
  // The back button hangs from the top of the safe area and the update button stands on its
  // bottom; the scroll view takes what remains. Above it go 12 + 32 + 24 = 68 points and below it
  // 20 + 50 + 18 = 88, so a safe area 700 high leaves it 544.
  NSLayoutConstraint::activateConstraints({
      back->widthAnchor().constraintEqualToConstant(32),
      back->heightAnchor().constraintEqualToConstant(32),
      back->leadingAnchor().constraintEqualToAnchor(safe.leadingAnchor(), 20),
      back->topAnchor().constraintEqualToAnchor(safe.topAnchor(), 12),
      title->centerXAnchor().constraintEqualToAnchor(view()->centerXAnchor()),
      title->centerYAnchor().constraintEqualToAnchor(back->centerYAnchor()),
      contentScrollView_->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor(), 22),
      contentScrollView_->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor(), -22),
      contentScrollView_->topAnchor().constraintEqualToAnchor(back->bottomAnchor(), 24),
      contentScrollView_->bottomAnchor().constraintEqualToAnchor(updateButton_->topAnchor(), -20),
      updateButton_->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor(), 22),
      updateButton_->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor(), -22),
      updateButton_->bottomAnchor().constraintEqualToAnchor(safe.bottomAnchor(), -18),
      updateButton_->heightAnchor().constraintEqualToConstant(50),
  });
}

std::shared_ptr<UIView> QuorvelVersionUpdateViewController::makeLogoView() {
  auto logo = std::make_shared<UIImageView>(UIImage::imageNamed("QuorvelLogo"));
  logo->setContentMode(UIViewContentMode::scaleAspectFit);
  logo->setCornerRadius(16);
  logo->setClipsToBounds(true);
  NSLayoutConstraint::activateConstraints({
      logo->widthAnchor().constraintEqualToConstant(84),
      logo->heightAnchor().constraintEqualToConstant(84),
  });
  return logo;
}

// Spacing is zero so that the information rows and their dividers touch; the description card sets
// its own spacing afterwards.
std::shared_ptr<UIStackView> QuorvelVersionUpdateViewController::makeCardView() {
  auto card = VerticalStack(0);
  card->setBackgroundColor(UIColor::white().withAlphaComponent(0.12));
  card->setCornerRadius(12);
  card->setClipsToBounds(true);
  return card;
}

std::shared_ptr<UIView> QuorvelVersionUpdateViewController::makeInfoCard() {
  auto card = makeCardView();
  card->setAccessibilityIdentifier("versionUpdateInfoCard");
  card->setLayoutMargins({4, 18, 4, 18});
  bool first = true;
  for (const auto& [key, value] : infoRows(update_, currentVersion_)) {
    // Dividers go between rows only, so the four rows get three.
    if (!first) {
      auto divider = std::make_shared<UIView>();
      divider->setBackgroundColor(UIColor::white().withAlphaComponent(0.1));
      // A stack gives a plain view the height of its frame.
      divider->setFrame({0, 0, 1, 1.0 / UIScreen::main().scale()});
      NSLayoutConstraint::activateConstraints(
          {divider->heightAnchor().constraintEqualToConstant(1.0 / UIScreen::main().scale())});
      card->addArrangedSubview(divider);
    }
    first = false;
    auto row = std::make_shared<UIStackView>();
    row->setAxis(UILayoutConstraintAxis::horizontal);
    row->setAlignment(UIStackViewAlignment::center);
    row->setDistribution(UIStackViewDistribution::fill);
    row->addArrangedSubview(Label(key, UIFont::systemFont(14),
                                  UIColor::white().withAlphaComponent(0.58),
                                  NSTextAlignment::natural));
    auto valueLabel = Label(value, UIFont::systemFont(14, UIFontWeight::medium), UIColor::white(),
                            NSTextAlignment::right);
    valueLabel->setAccessibilityIdentifier("versionUpdateInfo." + key);
    row->addArrangedSubview(valueLabel);
    auto holder = std::make_shared<UIView>();
    // The height of 54 is the row's real height, while the width of 1 is only a start that the
    // card's fill alignment stretches.
    holder->setFrame({0, 0, 1, 54});
    // The row must match the holder's bounds before the mask takes effect, since autoresizing
    // keeps the margins it starts with, here none.
    row->setFrame(holder->bounds());
    row->setAutoresizingMask(UIViewAutoresizingFill);
    holder->addSubview(row);
    card->addArrangedSubview(holder);
  }
  return card;
}

// Needs update_.description to hold a value.
std::shared_ptr<UIView> QuorvelVersionUpdateViewController::makeDescriptionCard() {
  auto stack = makeCardView();
  stack->setSpacing(10);
  stack->setLayoutMargins({16, 18, 16, 18});
  stack->setAccessibilityIdentifier("versionUpdateDescriptionCard");
  stack->addArrangedSubview(Label("更新说明", UIFont::systemFont(14, UIFontWeight::semibold),
                                  UIColor::white(), NSTextAlignment::natural));
  stack->addArrangedSubview(Label(*update_.description, UIFont::systemFont(14),
                                  UIColor::white().withAlphaComponent(0.72),
                                  NSTextAlignment::natural, 0));
  return stack;
}
