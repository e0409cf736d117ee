/*
 * Builds the about page as one vertical stack of cards, captions and texts. viewDidLoad sets the
 * titles and the back button, creates the stack and then has buildContent fill it; blocks appear
 * in the order they are added. Two local views, the logo tile and the agreement button, place
 * their parts by hand, while the other blocks come from ProfileInfoBlocks. A tap on the agreement
 * button returns to the page through a weak reference and pushes the agreement with the same
 * store.
 */
#include "Quorvel/Profile/QuorvelProductInfoViewController.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileInfoBlocks.h"
#include "Quorvel/Profile/QuorvelUserAgreementViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using Blocks = ProfileInfoBlocks;

namespace {

// Side of the square tile in points. The logo's size and the view's height follow from it, so
// changing it here resizes all three together.
constexpr double kLogoTile = 96;

// The desktop's icon catalog lacks some of the symbols the permission rows
// name; those rows show the nearest symbol it has rather than a blank box.
std::shared_ptr<UIImage> PermissionSymbol(const std::string& name, const std::string& fallback) {
  // A name the catalog lacks comes back as a placeholder image, not as null, hence the question to
  // the image itself. The fallback is not tested again, so pass a name that the catalog has.
  std::shared_ptr<UIImage> image = UIImage::systemImageNamed(name);
  return image->isPlaceholder() ? UIImage::systemImageNamed(fallback) : image;
}

// The logo tile, centred, with the logo 8 points inside it.
class LogoTile : public UIView {
 public:
  LogoTile() : tile_(std::make_shared<UIView>()) {
    tile_->setBackgroundColor(Theme::background());
    tile_->setCornerRadius(28);
    auto logo = std::make_shared<UIImageView>(UIImage::imageNamed("QuorvelLogo"));
    logo->setContentMode(UIViewContentMode::scaleAspectFit);
    // 96 - 16 leaves a logo of 80 by 80, so 8 + 80 + 8 fills the tile. The frame is relative to
    // the tile and never changes; layout only has to move the tile.
    logo->setFrame({8, 8, kLogoTile - 16, kLogoTile - 16});
    tile_->addSubview(logo);
    addSubview(tile_);
  }
  // Takes the whole width offered and a fixed height, which leaves the centring to layoutSubviews.
  CGSize sizeThatFits(CGSize size) const override { return {size.width, kLogoTile}; }
  void layoutSubviews() override {
    // At a width of 300 the tile starts at x = (300 - 96) / 2 = 102. Below 96 x turns negative and
    // the tile sticks out equally on both sides.
    tile_->setFrame({(bounds().width - kLogoTile) / 2, 0, kLogoTile, kLogoTile});
  }

 private:
  std::shared_ptr<UIView> tile_;
};

// The agreement entry: one button, its badge, texts and chevron laid out
// inside it and taking no touches of their own.
class AgreementEntry : public UIButton {
 public:
  AgreementEntry() : UIButton(UIButtonType::system) {
    setBackgroundColor(Theme::surface());
    setCornerRadius(14);
    badge_ = Blocks::iconBadge(UIImage::imageNamed("icon_shield"));
    texts_ = std::make_shared<UIStackView>();
    texts_->setAxis(UILayoutConstraintAxis::vertical);
    texts_->setSpacing(2);
    texts_->addArrangedSubview(Blocks::label("用户协议", Theme::medium13(), Theme::textPrimary()));
    texts_->addArrangedSubview(Blocks::label("了解服务范围、账号责任、内容规范和权限使用",
                                             Theme::regular11(), Theme::textSecondary()));
    chevron_ = std::make_shared<UIImageView>(
        UIImage::imageNamed("icon_right")->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
    chevron_->setTintColor(Theme::textTertiary());
    chevron_->setContentMode(UIViewContentMode::scaleAspectFit);
    // The braces need one common element type, so the stack and the image view are converted to
    // UIView pointers here; badge_ already is one.
    for (const auto& view :
         {badge_, std::shared_ptr<UIView>(texts_), std::shared_ptr<UIView>(chevron_)}) {
      view->setUserInteractionEnabled(false);
      addSubview(view);
    }
    // Assistive technology meets a single element named by this label instead of a badge, two
    // texts and a chevron.
    setIsAccessibilityElement(true);
    setAccessibilityLabel("用户协议");
    setAccessibilityIdentifier("userAgreementButton");
  }
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 64}; }
  void layoutSubviews() override {
    // The base class lays out its own parts first, so the frames below have the last word.
    UIButton::layoutSubviews();
    const CGRect b = bounds();
    // With the height of 64 from sizeThatFits, the 32-point badge starts at y = 16.
    badge_->setFrame({14, (b.height - 32) / 2, 32, 32});
    chevron_->setFrame({b.width - 14 - 9, (b.height - 14) / 2, 9, 14});
    // The texts start after the 14-point inset, the badge and a gap of 10, at x = 56. On the right
    // the inset, the 9-point chevron and a gap of 10 take 33. At a width of 343 that leaves 343 -
    // 33 - 56 = 254; the max keeps a very narrow button from giving a negative width.
    const double x = 14 + 32 + 10;
    const double w = std::max(0.0, b.width - 14 - 9 - 10 - x);
    // The height is measured at the width just computed, because wrapping depends on it, and the
    // block is then centred vertically.
    const double h = texts_->sizeThatFits({w, b.height}).height;
    texts_->setFrame({x, (b.height - h) / 2, w, h});
  }
  // The wording sits in subviews, not in a title of the button, so the button reports its heading
  // itself.
  std::string displayedText() const override { return "用户协议"; }

 private:
  std::shared_ptr<UIView> badge_;
  std::shared_ptr<UIStackView> texts_;
  std::shared_ptr<UIImageView> chevron_;
};

}  // namespace

// bundle is kept as a reference, not copied. It must stay alive at least until viewDidLoad has
// run, because buildContent reads the version from it.
QuorvelProductInfoViewController::QuorvelProductInfoViewController(
    std::shared_ptr<QuorvelSessionStore> store, const platform::foundation::Bundle& bundle)
    : BaseViewController(std::move(store)), bundle_(bundle) {}

std::string QuorvelProductInfoViewController::versionLine(
    const platform::foundation::Bundle& bundle) {
  return "版本 " + bundle.shortVersionString().value_or("1.0.0");
}

void QuorvelProductInfoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("关于 Quorvel");
  navigationItem().setTitle("关于 Quorvel");
  installBackButton("productInfoBackButton");
  // Must come before buildContent, which adds to this stack without checking it.
  contentStack_ = Blocks::installPage(*view(), 16);
  buildContent();
}

// Only appends and clears nothing, so it is meant to run once per page; a second call would show
// every block twice.
void QuorvelProductInfoViewController::buildContent() {
  auto hero = Blocks::card({18, 18, 18, 18}, 14);
  hero->addArrangedSubview(std::make_shared<LogoTile>());
  auto texts = std::make_shared<UIStackView>();
  texts->setAxis(UILayoutConstraintAxis::vertical);
  texts->setSpacing(6);
  texts->setAlignment(UIStackViewAlignment::center);
  texts->addArrangedSubview(
      Blocks::label("Quorvel", Theme::bold24(), Theme::textPrimary(), 1, NSTextAlignment::center));
  texts->addArrangedSubview(Blocks::label("让沟通回到清晰、可靠和有温度", Theme::medium15(),
                                          Theme::textSecondary(), 1, NSTextAlignment::center));
  auto version = Blocks::label(versionLine(bundle_), Theme::medium11(), Theme::accent(), 1,
                               NSTextAlignment::center);
  version->setAccessibilityIdentifier("productVersion");
  texts->addArrangedSubview(version);
  auto summary = Blocks::label(
      "Quorvel 提供一对一沟通、群组协作、频道与聊天室等即时通讯能力，并支持文本、图片、视频、文件、"
      "位置、联系人、语音和贴纸消息。",
      Theme::regular13(), Theme::textSecondary(), 0, NSTextAlignment::center);
  texts->addArrangedSubview(summary);
  hero->addArrangedSubview(texts);
  contentStack_->addArrangedSubview(hero);

  contentStack_->addArrangedSubview(Blocks::caption("核心能力"));
  auto capabilities = Blocks::listCard({
      {UIImage::imageNamed("icon_users"), "私聊、群聊与联系人",
       "管理好友、群组成员、群资料、黑名单和搜索隐私。"},
      {UIImage::imageNamed("icon_browser"), "频道、聊天室与发现",
       "浏览发现页，搜索公开频道，加入聊天室并接收频道消息。"},
      {UIImage::imageNamed("icon_message_circle"), "丰富的消息表达",
       "支持引用、@提及、消息搜索、转发、投票、日程、卡片和动态贴纸。"},
      {UIImage::imageNamed("icon_settings"), "连接、通知与诊断",
       "自动维持 IM 连接，管理通知内容，并可主动选择加密 Qlog 协助排查问题。"},
  });
  capabilities->setAccessibilityIdentifier("productCapabilities");
  contentStack_->addArrangedSubview(capabilities);

  contentStack_->addArrangedSubview(Blocks::caption("系统权限"));
  // Each symbol has its preferred name first and the substitute second. The bell names the same
  // symbol twice, so its substitute changes nothing.
  auto permissions = Blocks::listCard({
      {PermissionSymbol("bell.badge", "bell.badge"), "通知权限",
       "用于接收新消息、好友申请和系统提醒；关闭后不影响基本收发消息。"},
      {PermissionSymbol("photo.on.rectangle", "photo"), "照片与视频权限",
       "仅在选择照片或视频发送到聊天时使用。"},
      {PermissionSymbol("camera", "photo"), "相机权限", "仅在使用相机拍摄照片并发送时使用。"},
      {PermissionSymbol("mic", "waveform.and.mic"), "麦克风权限",
       "仅在录制语音消息时使用；不录音时不会持续采集。"},
      {PermissionSymbol("location", "mappin.and.ellipse"), "位置权限",
       "仅在选择并发送位置消息时使用，使用时申请“使用期间”权限。"},
  });
  permissions->setAccessibilityIdentifier("productPermissions");
  contentStack_->addArrangedSubview(permissions);

  contentStack_->addArrangedSubview(Blocks::caption("服务文件"));
  auto entry = std::make_shared<AgreementEntry>();
  // The page owns the stack, the stack the button and the button this action. A strong reference
  // here would close that circle and the page would never be freed.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  entry->addAction(UIControlEventTouchUpInside, [weak] {
    // weak_from_this yields the base type. The static cast back is sound because the pointer was
    // taken from this very class a few lines up.
    if (auto self = std::static_pointer_cast<QuorvelProductInfoViewController>(weak.lock())) {
      self->openUserAgreement();
    }
  });
  contentStack_->addArrangedSubview(entry);

  contentStack_->addArrangedSubview(Blocks::label(
      "Quorvel "
      "是独立设计与维护的即时通讯产品。功能和权限会随版本演进，具体以当前客户端实际展示为准。",
      Theme::regular11(), Theme::textTertiary(), 0, NSTextAlignment::center));
}

void QuorvelProductInfoViewController::openUserAgreement() {
  UINavigationController* navigation = navigationController();
  // A page that is not in a navigation controller has nowhere to push to, so the call does
  // nothing.
  if (navigation == nullptr) return;
  navigation->pushViewController(std::make_shared<QuorvelUserAgreementViewController>(store()),
                                 true);
}
