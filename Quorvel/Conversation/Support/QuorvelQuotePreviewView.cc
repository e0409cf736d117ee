/*
 * Builds and fills the quote block and computes the width it asks for. make wires the subviews and
 * constraints once; configure may then run repeatedly, each time resetting colours, texts and
 * thumbnail before a new load can start. Whether a picture shows is kept in the thumbnail view's
 * hidden flag, which showThumbnail sets together with the constraint constants and preferredWidth
 * reads, so ask for a width after configure. A loaded picture comes back through thumbnailDidLoad,
 * which compares addresses before showing it.
 */
#include "Quorvel/Conversation/Support/QuorvelQuotePreviewView.h"

#include <algorithm>
#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace ui = platform::uikit;
using Case = QuorvelMessageContentKind::Case;

namespace {

// preferredWidth counts this within its 62: these 54 points and the gap of 8 before them. The two
// numbers must change together.
constexpr double kThumbnailWidth = 54;

// The label is an owned string because the fallback takes it from kind.title(); the symbols are
// string literals, so a bare pointer stays valid.
struct TypeRow {
  std::string label;
  const char* symbol;
};

// Text lands in the default branch too, but configure hides the row for it, so that label is not
// seen. A kind without a case of its own shows its title.
TypeRow TypeRowOf(const QuorvelMessageContentKind& kind) {
  switch (kind.kind()) {
    case Case::image:
    case Case::multiImage:
      return {"Photo", "camera.fill"};
    case Case::audio:
      return {"Audio", "waveform"};
    case Case::location:
      return {"Location", "mappin.and.ellipse"};
    case Case::file:
      return {"File", "doc.fill"};
    case Case::video:
      return {"Video", "video.fill"};
    case Case::contact:
      return {"Contact", "person.crop.square"};
    case Case::link:
      return {"Link", "link"};
    case Case::sticker:
      return {"Sticker", "paperclip"};
    default:
      return {kind.title(), "paperclip"};
  }
}

// One line of |text| in |font|, as wide as it draws, at most |room|.
double Measure(const std::string& text, const ui::UIFont& font, double room) {
  if (text.empty()) return 0;
  ui::UILabel scratch;
  scratch.setFont(font);
  scratch.setNumberOfLines(1);
  scratch.setText(text);
  // Rounded up so that a fractional width does not cut the end of the text: 40.2 asks for 41. The
  // cap comes last, so the result stays within the room even after rounding.
  return std::min(room, std::ceil(scratch.sizeThatFits({room, 1e6}).width));
}

}  // namespace

std::shared_ptr<QuorvelQuotePreviewView> QuorvelQuotePreviewView::make(
    bool showsDismissButton, std::shared_ptr<QuorvelRemoteImageLoader> loader) {
  auto view =
      std::make_shared<QuorvelQuotePreviewView>(Key(), showsDismissButton, std::move(loader));
  // build calls weak_from_this for the dismiss button, and that is empty until a shared_ptr owns
  // the view, so this step cannot move into the constructor.
  view->build();
  return view;
}

QuorvelQuotePreviewView::QuorvelQuotePreviewView(Key, bool showsDismissButton,
                                                 std::shared_ptr<QuorvelRemoteImageLoader> loader)
    : accentView(std::make_shared<ui::UIView>()),
      senderLabel(std::make_shared<ui::UILabel>()),
      typeStack(std::make_shared<ui::UIStackView>()),
      typeIconView(std::make_shared<ui::UIImageView>()),
      typeLabel(std::make_shared<ui::UILabel>()),
      digestLabel(std::make_shared<ui::UILabel>()),
      textStack(std::make_shared<ui::UIStackView>()),
      thumbnailImageView(std::make_shared<ui::UIImageView>()),
      dismissButton(ui::UIButton::make(ui::UIButtonType::system)),
      showsDismissButton(showsDismissButton),
      loader_(std::move(loader)) {}

void QuorvelQuotePreviewView::build() {
  setCornerRadius(6);
  setClipsToBounds(true);
  setTranslatesAutoresizingMaskIntoConstraints(false);

  senderLabel->setFont(Theme::medium11());
  senderLabel->setNumberOfLines(1);
  typeStack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  typeStack->setAlignment(ui::UIStackViewAlignment::center);
  typeStack->setSpacing(4);
  typeStack->setHidden(true);
  typeIconView->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  typeLabel->setFont(Theme::regular11());
  typeLabel->setNumberOfLines(1);
  typeStack->addArrangedSubview(typeIconView);
  typeStack->addArrangedSubview(typeLabel);
  digestLabel->setFont(Theme::regular11());
  digestLabel->setNumberOfLines(2);
  textStack->setAxis(ui::UILayoutConstraintAxis::vertical);
  textStack->setAlignment(ui::UIStackViewAlignment::fill);
  textStack->setSpacing(2);
  textStack->addArrangedSubview(senderLabel);
  textStack->addArrangedSubview(typeStack);
  textStack->addArrangedSubview(digestLabel);
  thumbnailImageView->setContentMode(ui::UIViewContentMode::scaleAspectFill);
  thumbnailImageView->setClipsToBounds(true);
  thumbnailImageView->setCornerRadius(3);
  thumbnailImageView->setHidden(true);

  // Subviews join the hierarchy before their constraints are activated, since Auto Layout needs a
  // common ancestor. The constraints generated from autoresizing masks are turned off because they
  // would clash with the ones below.
  for (const auto& view : {accentView, std::shared_ptr<ui::UIView>(textStack),
                           std::shared_ptr<ui::UIView>(thumbnailImageView)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view);
  }
  thumbnailWidthConstraint = thumbnailImageView->widthAnchor().constraintEqualToConstant(0);
  // Across the block, the bar takes 3 points, the gap to the text 8 and the trailing margin 8:
  // together the 19 in preferredWidth. A change here has to be made there as well.
  std::vector<ui::Constraint> constraints = {
      accentView->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
      accentView->topAnchor().constraintEqualToAnchor(topAnchor()),
      accentView->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
      accentView->widthAnchor().constraintEqualToConstant(3),
      textStack->leadingAnchor().constraintEqualToAnchor(accentView->trailingAnchor(), 8),
      textStack->topAnchor().constraintEqualToAnchor(topAnchor(), 6),
      textStack->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -6),
      typeIconView->widthAnchor().constraintEqualToConstant(13),
      typeIconView->heightAnchor().constraintEqualToConstant(13),
      thumbnailImageView->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -8),
      thumbnailImageView->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      thumbnailImageView->heightAnchor().constraintEqualToConstant(36),
      thumbnailWidthConstraint,
  };
  if (showsDismissButton) {
    setIsAccessibilityElement(true);
    setAccessibilityIdentifier("quoteDraftView");
    dismissButton->setImage(ui::UIImage::systemImageNamed("xmark"));
    dismissButton->setTintColor(Theme::textSecondary());
    dismissButton->setAccessibilityLabel("取消引用");
    // The view owns the button and the button keeps this action, so a strong capture would form a
    // cycle and neither would be freed.
    std::weak_ptr<UIView> weak = weak_from_this();
    dismissButton->addAction(ui::UIControlEventTouchUpInside, [weak] {
      if (auto view = std::static_pointer_cast<QuorvelQuotePreviewView>(weak.lock())) {
        view->handleDismiss();
      }
    });
    dismissButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(dismissButton);
    // The gap of 8 before the button, its 24 and the 8 after it make the 40 that preferredWidth
    // adds for this variant.
    constraints.insert(
        constraints.end(),
        {
            dismissButton->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -8),
            dismissButton->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
            dismissButton->widthAnchor().constraintEqualToConstant(24),
            dismissButton->heightAnchor().constraintEqualToConstant(24),
            textStack->trailingAnchor().constraintLessThanOrEqualToAnchor(
                dismissButton->leadingAnchor(), -8),
        });
  } else {
    // Created for the bubble variant only; showThumbnail tests it for null. With gap and thumbnail
    // width at 0 the text ends 8 points from the edge; with a picture it ends 8 + 54 + 8 = 70
    // points from it.
    thumbnailGapConstraint_ =
        thumbnailImageView->leadingAnchor().constraintEqualToAnchor(textStack->trailingAnchor(), 0);
    constraints.insert(constraints.end(),
                       {
                           thumbnailGapConstraint_,
                           textStack->trailingAnchor().constraintLessThanOrEqualToAnchor(
                               thumbnailImageView->leadingAnchor()),
                       });
  }
  ui::NSLayoutConstraint::activateConstraints(constraints);
}

void QuorvelQuotePreviewView::configure(const QuorvelQuotePreview& preview, bool isOutgoing) {
  // The old load is cancelled and the address replaced first, so an answer still on its way no
  // longer matches in thumbnailDidLoad, unless the new preview has the same address.
  if (thumbnailTask) thumbnailTask->Cancel();
  thumbnailTask.reset();
  configuredThumbnailURL = preview.thumbnailURL;

  const ui::UIColor white = ui::UIColor::white();
  const ui::UIColor digest = isOutgoing ? white.withAlphaComponent(0.76) : Theme::textSecondary();
  accentView->setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.72) : Theme::accent());
  setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.1)
                                : Theme::accent().withAlphaComponent(0.08));
  senderLabel->setTextColor(isOutgoing ? white.withAlphaComponent(0.92) : Theme::textPrimary());
  digestLabel->setTextColor(digest);
  typeLabel->setTextColor(digest);
  typeIconView->setTintColor(digest);

  senderLabel->setText(preview.senderDisplayName);
  const bool isText = preview.messageKind.kind() == Case::text;
  const TypeRow row = TypeRowOf(preview.messageKind);
  typeLabel->setText(row.label);
  auto symbol = ui::UIImage::systemImageNamed(row.symbol);
  // Template rendering makes the symbol take the tint set above. A symbol that is not found leaves
  // the view without an image.
  typeIconView->setImage(
      symbol ? symbol->withRenderingMode(ui::UIImageRenderingMode::alwaysTemplate) : nullptr);
  typeStack->setHidden(isText);
  digestLabel->setText(isText ? preview.messageDigest : "");
  digestLabel->setHidden(!isText);

  // Drops the picture of the previous configuration. The check after loadImage also relies on the
  // thumbnail being hidden at this point.
  showThumbnail(nullptr);
  if (!showsDismissButton) {
    // Bytes that come with the preview win over the address. Absent or undecodable bytes give
    // null, and then the address is tried.
    auto image = preview.thumbnailData ? ui::ImageForScreen(*preview.thumbnailData) : nullptr;
    if (image) {
      showThumbnail(image);
    } else if (preview.thumbnailURL && !preview.thumbnailURL->empty()) {
      // The answer may come after the view is gone, so the callback holds it weakly and carries
      // its own copy of the address for the comparison.
      std::weak_ptr<UIView> weak = weak_from_this();
      const std::string url = *preview.thumbnailURL;
      auto task = loader_->loadImage(url, [weak, url](QuorvelRemoteImageLoader::Image image) {
        if (auto view = std::static_pointer_cast<QuorvelQuotePreviewView>(weak.lock())) {
          view->thumbnailDidLoad(url, std::move(image));
        }
      });
      // A cached image answers before loadImage returns: that load is over.
      if (configuredThumbnailURL == url && thumbnailImageView->isHidden()) {
        // Kept so that the next configure can cancel it. Once the picture is visible,
        // thumbnailDidLoad has already cleared this field, and storing the task would bring back a
        // finished one.
        thumbnailTask = std::move(task);
      }
    }
    setIsAccessibilityElement(true);
    setAccessibilityIdentifier("replyPreview");
  }
  setAccessibilityLabel("引用：" + preview.senderDisplayName + "，" +
                        (isText ? preview.messageDigest : row.label));
  setNeedsLayout();
}

void QuorvelQuotePreviewView::showThumbnail(std::shared_ptr<ui::UIImage> image) {
  // Must be read before the move below, which leaves image null.
  const bool shown = image != nullptr;
  thumbnailImageView->setImage(std::move(image));
  thumbnailImageView->setHidden(!shown);
  thumbnailWidthConstraint->setConstant(shown ? kThumbnailWidth : 0);
  // The preferred width keeps 8 points after the text and 62 for a
  // thumbnail: the gap before the thumbnail exists only with the thumbnail,
  // or a bubble without one would cut its text 8 points short.
  if (thumbnailGapConstraint_) thumbnailGapConstraint_->setConstant(shown ? 8 : 0);
}

void QuorvelQuotePreviewView::thumbnailDidLoad(const std::string& url,
                                               std::shared_ptr<ui::UIImage> image) {
  // With A configured and then B, an answer for A stops here. A null image for B stops here too
  // and leaves the thumbnail hidden.
  if (!configuredThumbnailURL || *configuredThumbnailURL != url || !image) return;
  showThumbnail(std::move(image));
  thumbnailTask.reset();
  layoutIfNeeded();
}

// Works from the texts and hidden flags that the last configure left. With maxWidth 300 and a
// thumbnail, the text may use 300 - 19 - 62 = 219 points; content 80 wide then gives 19 + 80 + 62
// = 161.
double QuorvelQuotePreviewView::preferredWidth(double maxWidth) const {
  if (maxWidth <= 0) return 0;
  const double thumbnailRoom = thumbnailImageView->isHidden() ? 0 : 62;
  // A narrow limit would make the room zero or negative, so it is held at 1 or more; the final min
  // still keeps the result within maxWidth.
  const double textRoom = std::max(1.0, maxWidth - 19 - thumbnailRoom);
  const double sender = Measure(senderLabel->text(), senderLabel->font(), textRoom);
  // The 18 covers the symbol's 13 and the spacing of 4, with one point over. The digest is
  // measured as a single line although its label allows two, so the block asks for its full length
  // and the text wraps when the width is limited.
  const double content = !typeStack->isHidden()
                             ? 18 + Measure(typeLabel->text(), typeLabel->font(), textRoom)
                             : Measure(digestLabel->text(), digestLabel->font(), textRoom);
  const double width =
      19 + std::max(sender, content) + thumbnailRoom + (showsDismissButton ? 40 : 0);
  return std::min(width, maxWidth);
}

ui::CGSize QuorvelQuotePreviewView::sizeThatFits(ui::CGSize size) const { return {size.width, 48}; }

void QuorvelQuotePreviewView::handleDismiss() {
  // Calling an empty std::function throws, so a view without a listener has to stop here.
  if (onDismiss) onDismiss();
}
