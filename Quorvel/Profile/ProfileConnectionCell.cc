/*
 * Shows the connection state and the current node on two lines and, where a retry is offered,
 * turns the state text into a button. configure() sorts the state text into one of three kinds;
 * the kind sets the colour, whether the button works and whether its icon turns. Two labels carry
 * the same state text and exactly one is visible, depending on whether a retry is available.
 * Widths follow the texts, so configure() asks for a new layout, and layoutSubviews() places both
 * variants whichever is hidden.
 */
#include "Quorvel/Profile/ProfileConnectionCell.h"

#include <algorithm>
#include <array>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/AppShell/ThemeIcon.h"

using namespace platform::uikit;

namespace {

constexpr double kInset = 16;
constexpr double kDot = 7;
constexpr double kRetryHeight = 24;
constexpr double kRetryIcon = 14;
constexpr double kRetryGap = 4;

}  // namespace

ProfileConnectionCell::ProfileConnectionCell()
    : ProfileCardCell(kHeight),
      statusDotView_(std::make_shared<UIView>()),
      statusTitleLabel_(makeLabel("", Theme::medium12(), Theme::textSecondary())),
      statusValueLabel_(makeLabel("", Theme::medium12(), Theme::danger(), NSTextAlignment::right)),
      retryControl_(UIButton::make(UIButtonType::custom)),
      retryIconImageView_(std::make_shared<UIImageView>()),
      retryTitleLabel_(makeLabel("", Theme::medium12(), Theme::danger(), NSTextAlignment::right)),
      nodeTitleLabel_(makeLabel("", Theme::regular11(), Theme::textSecondary())),
      nodeValueLabel_(
          makeLabel("", Theme::regular11(), Theme::textTertiary(), NSTextAlignment::right)) {
  setSelectionStyle(UITableViewCellSelectionStyle::none);
  // Half the side length as radius makes the square view a circle.
  statusDotView_->setCornerRadius(kDot / 2);
  statusTitleLabel_->setText("当前状态");
  nodeTitleLabel_->setText("当前节点");
  // A long node text loses its middle, so that its beginning and end stay readable.
  nodeValueLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  // The control lies over its icon and title rather than holding them: the
  // toolkit's buttons draw their children's text in the button's own colour.
  for (const auto& view : std::array<std::shared_ptr<UIView>, 8>{
           statusDotView_, statusTitleLabel_, statusValueLabel_, retryIconImageView_,
           retryTitleLabel_, retryControl_, nodeTitleLabel_, nodeValueLabel_}) {
    // Later views lie above earlier ones, so the control has to follow its icon and title in the
    // list to be on top of them.
    cardView()->addSubview(view);
  }
  retryIconImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  retryIconImageView_->setUserInteractionEnabled(false);
  retryTitleLabel_->setUserInteractionEnabled(false);
  retryControl_->setAccessibilityIdentifier("retryConnectionButton");
  retryControl_->setIsAccessibilityElement(true);
  // The cell lives as long as its control: a plain pointer does not outlive it.
  retryControl_->addAction(UIControlEventTouchUpInside, [this] { retryControlTapped(); });
}

// Compares whole texts. A state that is not listed, the empty one included, counts as a problem,
// so a new connecting text has to be added here or it shows in the danger colour.
ProfileConnectionCell::Kind ProfileConnectionCell::kindOf(const std::string& state) {
  if (state == "正常连接") return Kind::connected;
  for (const char* setUp : {"尝试连接", "正在登录", "正在连接", "正在重连"}) {
    if (state == setUp) return Kind::connecting;
  }
  return Kind::problem;
}

UIColor ProfileConnectionCell::colorOf(Kind kind) {
  switch (kind) {
    case Kind::connected:
      return Theme::success();
    case Kind::connecting:
      return Theme::warning();
    case Kind::problem:
      break;
  }
  return Theme::danger();
}

// The connecting kind is asked first and covers its four texts with one icon. "断线" gets link2,
// while the connected state and unlisted texts fall through to link.
std::string ProfileConnectionCell::retryIconName(const std::string& state) {
  if (kindOf(state) == Kind::connecting) return themeIconName(ThemeIcon::loading);
  if (state == "连接失败" || state == "连接状态异常") return themeIconName(ThemeIcon::danger);
  if (state == "断线") return themeIconName(ThemeIcon::link2);
  return themeIconName(ThemeIcon::link);
}

void ProfileConnectionCell::configure(const std::string& state, const std::string& node,
                                      bool retryAvailable, std::function<void()> retryAction) {
  const Kind kind = kindOf(state);
  const UIColor color = colorOf(kind);
  statusDotView_->setBackgroundColor(color);
  statusValueLabel_->setTextColor(color);
  retryTitleLabel_->setTextColor(color);
  statusValueLabel_->setText(state);
  retryTitleLabel_->setText(state);
  nodeValueLabel_->setText(node);

  retryControl_->setHidden(!retryAvailable);
  retryIconImageView_->setHidden(!retryAvailable);
  retryTitleLabel_->setHidden(!retryAvailable);
  statusValueLabel_->setHidden(retryAvailable);
  // A retry may be offered while a connection is being set up: "正在重连" with retryAvailable shows
  // the button with its turning icon but does not let it be tapped.
  const bool enabled = retryAvailable && kind != Kind::connecting;
  retryControl_->setEnabled(enabled);
  retryControl_->setAccessibilityLabel("连接状态：" + state);
  retryHint_ = enabled ? "点击重新连接" : "正在尝试连接";

  const std::string icon = retryIconName(state);
  // Going from "正在连接" to "正在重连" keeps the same icon name, so the image stays and the turn is not
  // taken off in between.
  if (icon != iconName_) {
    // A new icon takes the turn's place; it starts again below if wanted.
    rotation_.remove();
    iconName_ = icon;
    // As a template the image is drawn in the tint colour, which lets one icon follow the colour
    // of the state.
    retryIconImageView_->setImage(
        UIImage::imageNamed(icon)->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
  }
  retryIconImageView_->setTintColor(color);
  if (retryAvailable && kind == Kind::connecting) {
    rotation_.add(retryIconImageView_);
  } else {
    rotation_.remove();
  }
  // Replaced on every call, so a tap runs the action of the latest state; an empty function makes
  // the tap do nothing.
  retryAction_ = std::move(retryAction);
  setNeedsLayout();
}

void ProfileConnectionCell::retryControlTapped() {
  if (retryAction_) retryAction_();
}

void ProfileConnectionCell::layoutSubviews() {
  ProfileCardCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  const double width = bounds.width;
  const double firstLine = 14;
  const double lineHeight = kRetryHeight;
  // The centre of the first line is 14 + 24 / 2 = 26, which puts the top of the dot at 26 - 3.5 =
  // 22.5.
  const double middle = firstLine + lineHeight / 2;
  statusDotView_->setFrame({kInset, middle - kDot / 2, kDot, kDot});
  const double titleX = kInset + kDot + 8;
  const double titleWidth = statusTitleLabel_->sizeThatFits({width, lineHeight}).width;
  statusTitleLabel_->setFrame({titleX, firstLine, titleWidth, lineHeight});
  const double trailing = width - kInset;
  const double valueX = titleX + titleWidth + 12;
  // The clamp keeps the width from turning negative when the cell is too narrow for the title.
  statusValueLabel_->setFrame({valueX, firstLine, std::max(0.0, trailing - valueX), lineHeight});

  // The title takes its natural width up to what the icon and gap leave. In a cell 320 wide with a
  // status title of 48, valueX is 91 and the limit is 304 - 91 - 14 - 4 = 195.
  const double retryTitleWidth =
      std::min(retryTitleLabel_->sizeThatFits({width, kRetryHeight}).width,
               std::max(0.0, trailing - valueX - kRetryIcon - kRetryGap));
  const double retryWidth = kRetryIcon + kRetryGap + retryTitleWidth;
  // Counted back from the right edge, so the block ends flush with the node text below: a title of
  // 48 gives a width of 66 and a start at 304 - 66 = 238.
  const double retryX = trailing - retryWidth;
  retryControl_->setFrame({retryX, firstLine, retryWidth, kRetryHeight});
  retryIconImageView_->setFrame(
      {retryX, firstLine + (kRetryHeight - kRetryIcon) / 2, kRetryIcon, kRetryIcon});
  retryTitleLabel_->setFrame(
      {retryX + kRetryIcon + kRetryGap, firstLine, retryTitleWidth, kRetryHeight});

  // 14 + 24 + 6 puts the second line at 44; with its height of 18 it ends at 62.
  const double secondLine = firstLine + lineHeight + 6;
  const double nodeTitleWidth = nodeTitleLabel_->sizeThatFits({width, 18}).width;
  nodeTitleLabel_->setFrame({kInset, secondLine, nodeTitleWidth, 18});
  const double nodeX = kInset + nodeTitleWidth + 12;
  nodeValueLabel_->setFrame({nodeX, secondLine, std::max(0.0, trailing - nodeX), 18});
}
