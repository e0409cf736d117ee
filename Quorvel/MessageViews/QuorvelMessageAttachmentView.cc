/*
 * Shows a message's attachment as a card: a preview with title and subtitle, a link with its
 * address, or a contact with two buttons. The constructor builds one view tree for all of these,
 * and configure fits it to a message, dropping loads that belong to the message before. A tap goes
 * through handlePreviewTap, which hands something already at hand to a callback or starts a
 * download. The answer returns through a DownloadTicket to finishMediaLoad, which stores the file,
 * refreshes the icon and label and then reports. Loads may end after the card has moved on, so
 * each answer is compared with the configured fields before it is used.
 */
#include "Quorvel/MessageViews/QuorvelMessageAttachmentView.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardButtons.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardDownload.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardLink.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardTouch.h"
#include "Quorvel/MessageViews/QuorvelContentSizedView.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"
#include "platform/foundation/app_folders.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;
namespace fs = std::filesystem;
using Kind = QuorvelMessageContentKind::Case;

namespace {

constexpr double kContactCardWidth = 240;
// This height and the next are used twice, in the contact view's measured height and in its
// constraints, so the two uses have to stay in step.
constexpr double kContactHeaderHeight = 44;
constexpr double kContactButtonsHeight = 36;

// One device pixel in points, for example a third of a point at scale 3. The lower bound of 1
// keeps a scale of zero from dividing by zero.
double Hairline() { return 1.0 / std::max(1.0, ui::UIScreen::main().scale()); }

// A missing text stays missing, while one of blanks becomes an empty string. Callers therefore
// test the result with NonEmpty and not merely for presence.
std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QuorvelTrimmed(*text);
}

bool NonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

bool IsKind(const std::optional<QuorvelMessageContentKind>& kind, Kind which) {
  return kind && kind->kind() == which;
}

bool IsImageLike(Kind kind) {
  return kind == Kind::image || kind == Kind::multiImage || kind == Kind::sticker;
}
// Large kinds get a wide preview stacked with the text. The others get a 44-point square beside
// it.
bool IsLarge(Kind kind) {
  return IsImageLike(kind) || kind == Kind::location || kind == Kind::video || kind == Kind::link;
}
// Textual kinds carry no attachment identifier or status value, and are an accessibility element
// only when they have a remote address.
bool IsTextual(Kind kind) {
  switch (kind) {
    case Kind::text:
    case Kind::quote:
    case Kind::streamingTextGenerating:
    case Kind::streamingTextGenerated:
    case Kind::notDelivered:
    case Kind::system:
    case Kind::deleted:
    case Kind::recalled:
      return true;
    default:
      return false;
  }
}
// Flat kinds are drawn without the card's background and border. Video is large but not flat, so
// it keeps both.
bool IsFlat(Kind kind) {
  return IsImageLike(kind) || kind == Kind::file || kind == Kind::location || kind == Kind::link;
}

// Asked only for large kinds. Image, multiImage and video share the default size.
ui::CGSize LargePreviewSize(Kind kind) {
  switch (kind) {
    case Kind::sticker:
      return {140, 140};
    case Kind::location:
      return {221, 145};
    case Kind::link:
      return {212, 134};
    default:
      return {221, 135};
  }
}

// Every "https://", then every "http://", whatever their letter case: the
// link line shows host and path. The shared link helper matches the schemes
// in lower case only, so a link written "HTTPS://" reaches it without them.
std::string WithoutSchemes(std::string text) {
  for (const std::string scheme : {"https://", "http://"}) {
    // The search runs on a lower-case copy and the cut on the original, so the rest of the address
    // keeps its letter case. Lowering byte by byte keeps the length, so positions in one are valid
    // in the other.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string kept;
    size_t from = 0;
    for (size_t at = lower.find(scheme); at != std::string::npos; at = lower.find(scheme, from)) {
      kept.append(text, from, at - from);
      from = at + scheme.size();
    }
    // Adds what follows the last scheme, or the whole text when none was found.
    kept.append(text, from, std::string::npos);
    text = std::move(kept);
  }
  return text;
}

// |path| lies inside |folder| once both are resolved (links, "..").
bool IsInside(const fs::path& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  fs::path root = fs::weakly_canonical(folder, error);
  if (error || root.empty()) return false;
  if (!root.has_filename()) root = root.parent_path();  // "media/" names "media"
  // Compares whole path components, not leading characters. For the root "/app/media",
  // "/app/media/a.jpg" gives "a.jpg" and is inside, while "/app/media2/a.jpg" gives
  // "../media2/a.jpg" and is not. The folder itself gives "." and is refused as well.
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Only collects the four constraints. They must not be activated before both views share an
// ancestor, so that is left to the caller.
void PinEdges(ui::UIView& view, ui::UIView& to, std::vector<ui::Constraint>& out) {
  out.push_back(view.leadingAnchor().constraintEqualToAnchor(to.leadingAnchor()));
  out.push_back(view.trailingAnchor().constraintEqualToAnchor(to.trailingAnchor()));
  out.push_back(view.topAnchor().constraintEqualToAnchor(to.topAnchor()));
  out.push_back(view.bottomAnchor().constraintEqualToAnchor(to.bottomAnchor()));
}

// Bytes that do not decode count as no thumbnail.
std::shared_ptr<ui::UIImage> DecodedThumbnail(const std::optional<std::string>& data) {
  if (!data || data->empty()) return nullptr;
  return ui::ImageForScreen(*data);
}

// Gives the spoken label a generic word for media when the card has no title.
std::string TitleOrMedia(const ui::UILabel& title) {
  return title.text().empty() ? std::string("媒体") : title.text();
}

// Turns off the constraints derived from the autoresizing mask, which would conflict with the
// explicit ones. It returns the view, so parts can be made within the constructor's initialiser
// list.
template <typename T>
std::shared_ptr<T> ConstrainedAttachmentPart(std::shared_ptr<T> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

std::shared_ptr<ui::UILabel> MakeLabel(const ui::UIFont& font, int lines) {
  auto label = ConstrainedAttachmentPart(std::make_shared<ui::UILabel>());
  label->setFont(font);
  label->setNumberOfLines(lines);
  return label;
}

}  // namespace

// The card's own tap recogniser asks the card which touches it may take.
class QuorvelMessageAttachmentView::TouchFilter : public ui::UIGestureRecognizerDelegate {
 public:
  explicit TouchFilter(QuorvelMessageAttachmentView* card) : card_(card) {}
  bool gestureRecognizerShouldReceiveTouch(ui::UIGestureRecognizer& recognizer,
                                           ui::UIView& touched) override {
    return card_->gestureRecognizerShouldReceiveTouch(recognizer, touched);
  }

 private:
  QuorvelMessageAttachmentView* card_;  // owns this filter
};

// One download as the shared download helper sees it: the card's parts,
// and the address and kind the download was started for. The card keeps the
// ticket while the download may still count; the helper holds it weakly.
class QuorvelMessageAttachmentView::DownloadTicket : public QuorvelMediaDownloadCard {
 public:
  // The card must already be owned by a shared_ptr, or the weak pointer made here is empty and the
  // answer is lost. beginDownload checks that before it makes a ticket.
  DownloadTicket(QuorvelMessageAttachmentView& card, std::string urlString,
                 QuorvelMessageContentKind kind)
      : card_(std::static_pointer_cast<QuorvelMessageAttachmentView>(card.weak_from_this().lock())),
        card_ref_(card),
        url_(std::move(urlString)),
        kind_(std::move(kind)) {}

  ui::UIView& cardView() override { return card_ref_; }
  ui::UIActivityIndicatorView& downloadIndicator() override {
    return *card_ref_.downloadIndicator_;
  }
  ui::UILabel& titleLabel() override { return *card_ref_.titleLabel_; }
  ui::UIImageView& iconImageView() override { return *card_ref_.iconImageView_; }
  // Returned by reference, so a task stored through the ticket lands in the card's own slot. That
  // slot is how the card knows a download is running, and how it cancels one.
  std::shared_ptr<platform::http::HttpTask>& remoteMediaTask() override {
    return card_ref_.remoteMediaTask_;
  }
  void finishImageLoad(std::optional<std::string> fileURL) override { finish(std::move(fileURL)); }
  // The kind passed in is ignored: the ticket answers with the kind it was started for.
  void finishMediaLoad(std::optional<std::string> fileURL,
                       const QuorvelMessageContentKind&) override {
    finish(std::move(fileURL));
  }

 private:
  // The locked pointer keeps the card alive until finishMediaLoad has returned, even if a handler
  // lets go of it. With the card gone, the answer is dropped.
  void finish(std::optional<std::string> fileURL) {
    if (auto card = card_.lock()) card->finishMediaLoad(std::move(fileURL), url_, kind_);
  }

  std::weak_ptr<QuorvelMessageAttachmentView> card_;
  // Used only while the card keeps this ticket, hence alive.
  QuorvelMessageAttachmentView& card_ref_;
  // Copies of what was asked for. The card may show another message by the time the answer comes,
  // and finishMediaLoad compares these with its current fields.
  const std::string url_;
  const QuorvelMessageContentKind kind_;
};

QuorvelAttachmentBadgeLabel::QuorvelAttachmentBadgeLabel() {
  setTextAlignment(ui::NSTextAlignment::center);
}

// Measures the text in the width left between the insets and then adds them back. The height never
// falls below 20: text 14 high with a vertical inset of 2 would make 18 and is raised to 20. A
// width smaller than the insets is measured as 0, not as a negative number.
ui::CGSize QuorvelAttachmentBadgeLabel::sizeThatFits(ui::CGSize size) const {
  const ui::CGSize text =
      UILabel::sizeThatFits({std::max(0.0, size.width - 2 * horizontalInset), size.height});
  return {text.width + 2 * horizontalInset, std::max(text.height + 2 * verticalInset, 20.0)};
}

// Builds the whole tree once, with parts for each kind of message. Later calls to configure change
// only contents, colours, visibility, order and constraints. A null loader is replaced by the
// shared one, so both loader members can be used without a check.
QuorvelMessageAttachmentView::QuorvelMessageAttachmentView(
    ui::CGRect frame, std::shared_ptr<QuorvelRemoteImageLoader> imageLoader,
    std::shared_ptr<QuorvelRemoteMediaLoader> mediaLoader)
    : cardView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      cardStack_(ConstrainedAttachmentPart(std::make_shared<ui::UIStackView>())),
      headerStack_(ConstrainedAttachmentPart(std::make_shared<ui::UIStackView>())),
      previewContainerView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      thumbnailImageView_(ConstrainedAttachmentPart(std::make_shared<ui::UIImageView>())),
      locationMarkerImageView_(ConstrainedAttachmentPart(std::make_shared<ui::UIImageView>())),
      locationMarkerDotView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      iconImageView_(ConstrainedAttachmentPart(std::make_shared<ui::UIImageView>())),
      downloadIndicator_(
          ConstrainedAttachmentPart(std::make_shared<ui::UIActivityIndicatorView>())),
      textStack_(ConstrainedAttachmentPart(std::make_shared<ui::UIStackView>())),
      linkIntroLabel_(MakeLabel(Theme::regular13(), 2)),
      linkURLLabel_(MakeLabel(Theme::regular13(), 2)),
      linkAccentView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      titleLabel_(MakeLabel(Theme::medium14(), 1)),
      subtitleLabel_(ConstrainedAttachmentPart(std::make_shared<QuorvelAttachmentBadgeLabel>())),
      badgeLabel_(MakeLabel(Theme::medium11(), 1)),
      contactView_(ConstrainedAttachmentPart(std::make_shared<QuorvelContentSizedView>())),
      contactHeaderView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      contactAvatarImageView_(ConstrainedAttachmentPart(std::make_shared<ui::UIImageView>())),
      contactNameLabel_(MakeLabel(Theme::medium14(), 1)),
      contactChevronImageView_(ConstrainedAttachmentPart(std::make_shared<ui::UIImageView>())),
      contactDividerView_(ConstrainedAttachmentPart(std::make_shared<ui::UIView>())),
      contactActionsStack_(ConstrainedAttachmentPart(std::make_shared<ui::UIStackView>())),
      contactMessageButton_(
          ConstrainedAttachmentPart(ui::UIButton::make(ui::UIButtonType::system))),
      contactSaveButton_(ConstrainedAttachmentPart(ui::UIButton::make(ui::UIButtonType::system))),
      previewTapRecognizer_(std::make_shared<ui::UITapGestureRecognizer>()),
      image_loader_(imageLoader ? std::move(imageLoader) : QuorvelRemoteImageLoader::shared()),
      media_loader_(mediaLoader ? std::move(mediaLoader) : QuorvelRemoteMediaLoader::shared()),
      touch_filter_(std::make_shared<TouchFilter>(this)) {
  setFrame(frame);
  setBackgroundColor(ui::UIColor::clear());
  setUserInteractionEnabled(true);
  // The handlers in this constructor hold a plain pointer to the card. A shared one would form a
  // cycle, as the card owns the recognisers and buttons that own the handlers.
  previewTapRecognizer_->addTarget([this](ui::UIGestureRecognizer&) { handlePreviewTap(); });
  // Without this a recognised tap would cancel the touch in the view below, and the contact
  // buttons could miss their touch-up.
  previewTapRecognizer_->setCancelsTouchesInView(false);
  // Recognisers in UIKit hold their delegate weakly, so the card keeps the filter in a member of
  // its own.
  previewTapRecognizer_->setDelegate(touch_filter_);
  addGestureRecognizer(previewTapRecognizer_);

  cardView_->setCornerRadius(14);
  cardView_->setBorderWidth(Hairline());
  cardView_->addSubview(cardStack_);

  cardStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  cardStack_->setAlignment(ui::UIStackViewAlignment::fill);
  cardStack_->setSpacing(8);
  // The four margins are kept as members because configure switches them between 12 and 0.
  // Trailing and bottom are negative, as they are measured back from the card's far edges, and
  // sizeThatFits relies on that sign.
  cardContentLeadingConstraint =
      cardStack_->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 12);
  cardContentTrailingConstraint =
      cardStack_->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -12);
  cardContentTopConstraint =
      cardStack_->topAnchor().constraintEqualToAnchor(cardView_->topAnchor(), 12);
  cardContentBottomConstraint =
      cardStack_->bottomAnchor().constraintEqualToAnchor(cardView_->bottomAnchor(), -12);
  ui::NSLayoutConstraint::activateConstraints(
      {cardContentLeadingConstraint, cardContentTrailingConstraint, cardContentTopConstraint,
       cardContentBottomConstraint});
  // The order from top to bottom. Cards show only some of these rows, and a stack gives hidden
  // ones no room.
  for (const auto& view : std::vector<std::shared_ptr<ui::UIView>>{linkIntroLabel_, linkURLLabel_,
                                                                   headerStack_, contactView_}) {
    cardStack_->addArrangedSubview(view);
  }

  headerStack_->setAxis(ui::UILayoutConstraintAxis::horizontal);
  headerStack_->setAlignment(ui::UIStackViewAlignment::center);
  headerStack_->setSpacing(10);
  headerStack_->addArrangedSubview(previewContainerView_);
  headerStack_->addArrangedSubview(textStack_);
  // Added as a plain subview, not an arranged one, so the stack does not give the bar a place of
  // its own. The 8-point margin that configure sets for links leaves room for its 2 points.
  headerStack_->addSubview(linkAccentView_);
  linkAccentView_->setCornerRadius(1);
  linkAccentView_->setBackgroundColor(Theme::success());
  linkAccentView_->setHidden(true);
  ui::NSLayoutConstraint::activateConstraints({
      linkAccentView_->leadingAnchor().constraintEqualToAnchor(headerStack_->leadingAnchor()),
      linkAccentView_->topAnchor().constraintEqualToAnchor(headerStack_->topAnchor()),
      linkAccentView_->bottomAnchor().constraintEqualToAnchor(headerStack_->bottomAnchor()),
      linkAccentView_->widthAnchor().constraintEqualToConstant(2),
  });

  previewContainerView_->setCornerRadius(8);
  previewContainerView_->setClipsToBounds(true);
  // Only starting values: configure writes the size for the message's kind into both constants.
  previewWidthConstraint = previewContainerView_->widthAnchor().constraintEqualToConstant(44);
  previewHeightConstraint = previewContainerView_->heightAnchor().constraintEqualToConstant(44);
  ui::NSLayoutConstraint::activateConstraints({previewWidthConstraint, previewHeightConstraint});
  // The order of adding is the drawing order: the thumbnail lies at the bottom, and the marker,
  // icon, spinner and badge appear above it.
  for (const auto& view : std::vector<std::shared_ptr<ui::UIView>>{
           thumbnailImageView_, locationMarkerImageView_, locationMarkerDotView_, iconImageView_,
           downloadIndicator_, badgeLabel_}) {
    previewContainerView_->addSubview(view);
  }
  ui::UIView& preview = *previewContainerView_;
  std::vector<ui::Constraint> previewLayout;
  thumbnailImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFill);
  thumbnailImageView_->setClipsToBounds(true);
  PinEdges(*thumbnailImageView_, preview, previewLayout);

  locationMarkerImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFill);
  // Half of the 28-point side, which makes the picture a circle. The dot below it does the same
  // with 5 of 10.
  locationMarkerImageView_->setCornerRadius(14);
  locationMarkerImageView_->setBorderWidth(2);
  locationMarkerImageView_->setBorderColor(ui::UIColor::white());
  locationMarkerImageView_->setClipsToBounds(true);
  locationMarkerImageView_->setHidden(true);
  locationMarkerDotView_->setBackgroundColor(Theme::accent());
  locationMarkerDotView_->setCornerRadius(5);
  locationMarkerDotView_->setBorderWidth(2);
  locationMarkerDotView_->setBorderColor(ui::UIColor::white());
  locationMarkerDotView_->setHidden(true);
  // Lays out a map pin around the centre of the preview. The picture's centre is 8 above it, so
  // the picture runs from 22 above to 6 below, and the dot follows from 7 to 17 below.
  previewLayout.insert(previewLayout.end(),
                       {
                           locationMarkerImageView_->centerXAnchor().constraintEqualToAnchor(
                               preview.centerXAnchor()),
                           locationMarkerImageView_->centerYAnchor().constraintEqualToAnchor(
                               preview.centerYAnchor(), -8),
                           locationMarkerImageView_->widthAnchor().constraintEqualToConstant(28),
                           locationMarkerImageView_->heightAnchor().constraintEqualToConstant(28),
                           locationMarkerDotView_->centerXAnchor().constraintEqualToAnchor(
                               locationMarkerImageView_->centerXAnchor()),
                           locationMarkerDotView_->topAnchor().constraintEqualToAnchor(
                               locationMarkerImageView_->bottomAnchor(), 1),
                           locationMarkerDotView_->widthAnchor().constraintEqualToConstant(10),
                           locationMarkerDotView_->heightAnchor().constraintEqualToConstant(10),
                       });

  iconImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  iconImageView_->setTintColor(ui::UIColor::white());
  downloadIndicator_->setStyle(ui::UIActivityIndicatorViewStyle::medium);
  // The spinner's visibility is also set by hand wherever it is started or stopped, so it starts
  // out hidden here.
  downloadIndicator_->setHidesWhenStopped(true);
  downloadIndicator_->setHidden(true);
  badgeLabel_->setTextAlignment(ui::NSTextAlignment::center);
  badgeLabel_->setTextColor(ui::UIColor::white());
  badgeLabel_->setBackgroundColor(ui::UIColor::black().withAlphaComponent(0.28));
  badgeLabel_->setCornerRadius(8);
  badgeLabel_->setClipsToBounds(true);
  // Created but left inactive, while its bottom counterpart joins the active list. The badge has a
  // fixed height of 16, so both edges at once could not be satisfied in a taller preview.
  // configure turns one on and the other off.
  badgeTopConstraint = badgeLabel_->topAnchor().constraintEqualToAnchor(preview.topAnchor(), 6);
  badgeBottomConstraint =
      badgeLabel_->bottomAnchor().constraintEqualToAnchor(preview.bottomAnchor(), -6);
  previewLayout.insert(
      previewLayout.end(),
      {
          iconImageView_->centerXAnchor().constraintEqualToAnchor(preview.centerXAnchor()),
          iconImageView_->centerYAnchor().constraintEqualToAnchor(preview.centerYAnchor()),
          iconImageView_->widthAnchor().constraintEqualToConstant(22),
          iconImageView_->heightAnchor().constraintEqualToConstant(22),
          downloadIndicator_->centerXAnchor().constraintEqualToAnchor(preview.centerXAnchor()),
          downloadIndicator_->centerYAnchor().constraintEqualToAnchor(preview.centerYAnchor()),
          badgeLabel_->trailingAnchor().constraintEqualToAnchor(preview.trailingAnchor(), -6),
          badgeLabel_->heightAnchor().constraintEqualToConstant(16),
          badgeLabel_->widthAnchor().constraintGreaterThanOrEqualToConstant(16),
          badgeBottomConstraint,
      });
  ui::NSLayoutConstraint::activateConstraints(previewLayout);

  textStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  textStack_->setAlignment(ui::UIStackViewAlignment::leading);
  textStack_->setSpacing(2);
  subtitleLabel_->setFont(Theme::regular12());
  subtitleLabel_->setNumberOfLines(1);
  subtitleLabel_->setCornerRadius(8);
  subtitleLabel_->setClipsToBounds(true);
  textStack_->addArrangedSubview(titleLabel_);
  textStack_->addArrangedSubview(subtitleLabel_);

  // The contact card: a header row (avatar, name, chevron), a hairline and
  // the two buttons, as tall as those need.
  contactView_->setHidden(true);
  // The sum mirrors the constraints below: 44 for the header, 4, the hairline, 12, 36 for the
  // buttons and 4, which makes 100 and a hairline. A change to one of those distances has to be
  // made here too.
  static_cast<QuorvelContentSizedView&>(*contactView_).setMeasure([](ui::CGSize size) {
    return ui::CGSize{size.width,
                      kContactHeaderHeight + 4 + Hairline() + 12 + kContactButtonsHeight + 4};
  });
  for (const auto& view : std::vector<std::shared_ptr<ui::UIView>>{
           contactHeaderView_, contactDividerView_, contactActionsStack_}) {
    contactView_->addSubview(view);
  }
  contactHeaderView_->setUserInteractionEnabled(true);
  // The header has a tap recogniser of its own, which leads to the same place as the message
  // button.
  auto headerTap = std::make_shared<ui::UITapGestureRecognizer>(
      [this](ui::UIGestureRecognizer&) { contactHeaderTapped(); });
  contactHeaderView_->addGestureRecognizer(headerTap);
  for (const auto& view : std::vector<std::shared_ptr<ui::UIView>>{
           contactAvatarImageView_, contactNameLabel_, contactChevronImageView_}) {
    contactHeaderView_->addSubview(view);
  }
  contactAvatarImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFill);
  contactAvatarImageView_->setCornerRadius(19);
  contactAvatarImageView_->setClipsToBounds(true);
  contactChevronImageView_->setImage(templateSymbol("chevron.right"));
  contactChevronImageView_->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  contactActionsStack_->setAxis(ui::UILayoutConstraintAxis::horizontal);
  contactActionsStack_->setAlignment(ui::UIStackViewAlignment::fill);
  // Equal widths, whatever the lengths of the two titles.
  contactActionsStack_->setDistribution(ui::UIStackViewDistribution::fillEqually);
  contactActionsStack_->setSpacing(8);
  makeActionButtonConfiguration(*contactMessageButton_, "发送消息");
  contactMessageButton_->setAccessibilityIdentifier("contactMessageButton");
  contactMessageButton_->addAction(ui::UIControlEventTouchUpInside,
                                   [this] { contactMessageTapped(); });
  makeActionButtonConfiguration(*contactSaveButton_, "保存联系人");
  contactSaveButton_->setAccessibilityIdentifier("contactSaveButton");
  contactSaveButton_->addAction(ui::UIControlEventTouchUpInside, [this] { contactSaveTapped(); });
  contactActionsStack_->addArrangedSubview(contactMessageButton_);
  contactActionsStack_->addArrangedSubview(contactSaveButton_);
  ui::UIView& contact = *contactView_;
  ui::UIView& header = *contactHeaderView_;
  // The name's trailing edge is only a limit, 8 before the chevron. A short name keeps its own
  // width, and a long one is cut off before it reaches the chevron.
  ui::NSLayoutConstraint::activateConstraints({
      header.leadingAnchor().constraintEqualToAnchor(contact.leadingAnchor(), 4),
      header.trailingAnchor().constraintEqualToAnchor(contact.trailingAnchor(), -4),
      header.topAnchor().constraintEqualToAnchor(contact.topAnchor()),
      header.heightAnchor().constraintEqualToConstant(kContactHeaderHeight),
      contactAvatarImageView_->leadingAnchor().constraintEqualToAnchor(header.leadingAnchor()),
      contactAvatarImageView_->centerYAnchor().constraintEqualToAnchor(header.centerYAnchor()),
      contactAvatarImageView_->widthAnchor().constraintEqualToConstant(38),
      contactAvatarImageView_->heightAnchor().constraintEqualToConstant(38),
      contactNameLabel_->leadingAnchor().constraintEqualToAnchor(
          contactAvatarImageView_->trailingAnchor(), 10),
      contactNameLabel_->centerYAnchor().constraintEqualToAnchor(header.centerYAnchor()),
      contactNameLabel_->trailingAnchor().constraintLessThanOrEqualToAnchor(
          contactChevronImageView_->leadingAnchor(), -8),
      contactChevronImageView_->trailingAnchor().constraintEqualToAnchor(header.trailingAnchor()),
      contactChevronImageView_->centerYAnchor().constraintEqualToAnchor(header.centerYAnchor()),
      contactChevronImageView_->widthAnchor().constraintEqualToConstant(20),
      contactChevronImageView_->heightAnchor().constraintEqualToConstant(20),
      contactDividerView_->leadingAnchor().constraintEqualToAnchor(contact.leadingAnchor(), 4),
      contactDividerView_->trailingAnchor().constraintEqualToAnchor(contact.trailingAnchor(), -4),
      contactDividerView_->topAnchor().constraintEqualToAnchor(header.bottomAnchor(), 4),
      contactDividerView_->heightAnchor().constraintEqualToConstant(Hairline()),
      contactActionsStack_->leadingAnchor().constraintEqualToAnchor(contact.leadingAnchor(), 4),
      contactActionsStack_->trailingAnchor().constraintEqualToAnchor(contact.trailingAnchor(), -4),
      contactActionsStack_->topAnchor().constraintEqualToAnchor(contactDividerView_->bottomAnchor(),
                                                                12),
      contactActionsStack_->heightAnchor().constraintEqualToConstant(kContactButtonsHeight),
  });
  // Gives way while the contact part is hidden, and so has no height.
  auto buttonsBottom =
      contactActionsStack_->bottomAnchor().constraintEqualToAnchor(contact.bottomAnchor(), -4);
  // Set before activation: UIKit does not let a required constraint become optional once it is
  // active.
  buttonsBottom->setPriority(ui::UILayoutPriorityDefaultHigh);
  buttonsBottom->setActive(true);

  std::vector<ui::Constraint> fill;
  PinEdges(*cardView_, *this, fill);
  // Hands the card over together with the constraints that pin it to this view's edges. configure
  // calls attachContent before it touches any part.
  setLateContent(cardView_, std::move(fill));
}

// Stops the loads still running, since nobody is left to show them. The avatar and thumbnail
// callbacks hold the card weakly, so a late one finds nothing to change.
QuorvelMessageAttachmentView::~QuorvelMessageAttachmentView() {
  for (const auto& task :
       {remoteImageTask, remoteMediaTask_, contactAvatarTask, locationAvatarTask}) {
    if (task) task->Cancel();
  }
}

// Reports the size the content needs, never wider than the offer. It reads the constraint
// constants, the header's axis and preview_size_, so the answer is right only after configure has
// set them for the current message.
ui::CGSize QuorvelMessageAttachmentView::sizeThatFits(ui::CGSize size) const {
  // A width of zero or less means no limit.
  const double offered = size.width > 0 ? size.width : std::numeric_limits<double>::max();
  if (shows_contact_) {
    // The contact card has a fixed width of 240 and shrinks only when less is offered. Its margins
    // are zero, so nothing is added to its measured size.
    const ui::CGSize contact = contactView_->sizeThatFits({kContactCardWidth, size.height});
    return {std::min(offered, kContactCardWidth), contact.height};
  }
  // Subtracting the negative trailing constant adds the two margins: 12 - (-12) = 24.
  const double horizontal =
      cardContentLeadingConstraint->constant() - cardContentTrailingConstraint->constant();
  const double vertical =
      cardContentTopConstraint->constant() - cardContentBottomConstraint->constant();
  const ui::CGSize stack =
      cardStack_->sizeThatFits({std::max(0.0, offered - horizontal), size.height});
  double width = stack.width + horizontal;
  if (headerStack_->axis() == ui::UILayoutConstraintAxis::vertical) {
    // A stacked header is at least as wide as its preview, however short the title is. An image
    // card therefore needs 221 + 24 = 245, and a location card, which has no margins, 221.
    width = std::max(width, preview_size_.width + horizontal);
  }
  return {std::min(offered, width), stack.height + vertical};
}

// Chooses the preview's corners from the current arrangement: 14 when stacked, 12 beside the text
// and 8 for a file. This replaces the radius that configure sets.
void QuorvelMessageAttachmentView::layoutSubviews() {
  QuorvelLateContentView::layoutSubviews();
  double radius = headerStack_->axis() == ui::UILayoutConstraintAxis::vertical ? 14 : 12;
  if (IsKind(configuredRemoteMediaKind, Kind::file)) radius = 8;
  previewContainerView_->setCornerRadius(radius);
  // The toolkit clips a view's own drawing to its corners, not its
  // subviews': the thumbnail takes the preview's corners itself.
  thumbnailImageView_->setCornerRadius(radius);
}

// Takes both parts out before putting them back, because arranged views are shown in the order
// they were added. Links put the text first, the other kinds the preview.
void QuorvelMessageAttachmentView::arrangeHeaderStack(bool textFirst) {
  headerStack_->removeArrangedSubview(previewContainerView_);
  headerStack_->removeArrangedSubview(textStack_);
  headerStack_->addArrangedSubview(textFirst ? textStack_ : previewContainerView_);
  headerStack_->addArrangedSubview(textFirst ? previewContainerView_ : textStack_);
}

// Returns the resolved path of a file that can be opened, or nothing. A blank path, one that does
// not resolve to an absolute path, one outside the two folders, a directory and an empty file all
// give nothing, and configure then treats the message as having no local file.
std::optional<std::string> QuorvelMessageAttachmentView::localMediaFileURL(
    const std::optional<std::string>& path) const {
  const std::optional<std::string> trimmed = Trimmed(path);
  if (!NonEmpty(trimmed)) return std::nullopt;
  std::error_code error;
  // Links and ".." are resolved before the folder check, so that check sees where the path really
  // leads. The resolved path is also the one returned, so the callbacks get what was checked.
  const fs::path resolved = fs::weakly_canonical(fs::path(*trimmed), error);
  if (error || !resolved.is_absolute()) return std::nullopt;
  // A message names its path itself; only the app's own folders are opened
  // or shared from.
  if (!IsInside(resolved, media_loader_->cacheDirectory()) &&
      !IsInside(resolved, platform::foundation::DocumentsDirectory())) {
    return std::nullopt;
  }
  if (!fs::is_regular_file(resolved, error) || error) return std::nullopt;
  // An empty file counts as absent, so a card with a remote address offers the download instead of
  // opening nothing.
  const auto size = fs::file_size(resolved, error);
  if (error || size == 0) return std::nullopt;
  return resolved.string();
}

// Fits the card to a message and may be called again at any time. It first drops what belonged to
// the previous message, then stores the new addresses, and only then sets up the views and starts
// loads. The load callbacks compare themselves with those stored fields, so storing has to come
// before loading.
void QuorvelMessageAttachmentView::configure(const QuorvelDisplayMessage& message) {
  attachContent();
  const QuorvelMessageContentKind& kind = message.contentKind;
  const Kind which = kind.kind();
  const bool outgoing = message.isOutgoing;
  const bool imageLike = IsImageLike(which);
  const bool large = IsLarge(which);
  const bool textual = IsTextual(which);
  const bool isLink = which == Kind::link;
  const bool isLocation = which == Kind::location;
  const ui::UIColor white = ui::UIColor::white();
  const ui::UIColor ink = outgoing ? white : Theme::accent();

  // Avatar loads are never carried over: the branches below start them again when the new message
  // needs one.
  for (auto* task : {&contactAvatarTask, &locationAvatarTask}) {
    if (*task) (*task)->Cancel();
    task->reset();
  }
  configuredContactUserId = message.contactUserId;

  const std::optional<std::string> remoteURL = Trimmed(message.remoteMediaURL);
  // Decided before the configured fields are overwritten further down, as it compares them with
  // the new message. Showing the same media again, for instance after a status change, then leaves
  // its download running.
  const bool keepsDownload = remoteMediaTask_ && configuredRemoteMediaURL == remoteURL &&
                             configuredRemoteMediaKind && *configuredRemoteMediaKind == kind;
  if (remoteImageTask) remoteImageTask->Cancel();
  remoteImageTask.reset();
  if (!keepsDownload) {
    if (remoteMediaTask_) remoteMediaTask_->Cancel();
    remoteMediaTask_.reset();
    // The download helper holds the ticket weakly, so letting go of it here cuts off an answer
    // that is still on its way.
    download_ticket_.reset();
    downloadIndicator_->stopAnimating();
    downloadIndicator_->setHidden(true);
  }

  configuredRemoteMediaURL = remoteURL;
  configuredRemotePreviewURL = Trimmed(message.previewThumbnailURL);
  configuredLinkURL = Trimmed(message.linkURL);
  configuredRemoteMediaKind = kind;
  configuredLocationAvatarURL = Trimmed(message.avatarURL);

  if (textual) {
    setAccessibilityIdentifier("");
    setAccessibilityValue("");
  } else {
    setAccessibilityIdentifier(isLocation ? "locationMessage"
                               : isLink   ? "linkMessage"
                                          : "messageAttachment");
    // 0 is still being sent and 2 has failed. Any other status reads as sent.
    setAccessibilityValue(message.status == 0   ? "发送中"
                          : message.status == 2 ? "发送失败"
                                                : "已发送");
  }

  if (IsFlat(which)) {
    cardView_->setBackgroundColor(ui::UIColor::clear());
    cardView_->setBorderWidth(0);
  } else {
    // Incoming cards are the card colour at 92 %: white in the light
    // appearance, and dark in the dark one, where the title is light.
    cardView_->setBackgroundColor(outgoing ? white.withAlphaComponent(0.16)
                                           : Theme::surface().withAlphaComponent(0.92));
    cardView_->setBorderWidth(Hairline());
    cardView_->setBorderColor(outgoing ? white.withAlphaComponent(0.18) : Theme::separator());
  }

  // Leaves early: the steps below set up the header and preview, which a contact card hides.
  if (which == Kind::contact) {
    configureContactCard(message, outgoing);
    return;
  }
  // Undoes what a contact card shown earlier has changed, so the header returns and sizeThatFits
  // measures the stack again.
  shows_contact_ = false;
  headerStack_->setHidden(false);
  contactView_->setHidden(true);

  // These kinds reach the card's edges. Images and stickers are flat too but keep the 12-point
  // margins.
  if (which == Kind::file || isLocation || isLink) {
    for (const auto& c : {cardContentLeadingConstraint, cardContentTrailingConstraint,
                          cardContentTopConstraint, cardContentBottomConstraint}) {
      c->setConstant(0);
    }
    cardStack_->setSpacing(isLocation ? 0 : 4);
    cardStack_->setCustomSpacing(4, *linkURLLabel_);
  } else {
    cardContentLeadingConstraint->setConstant(12);
    cardContentTrailingConstraint->setConstant(-12);
    cardContentTopConstraint->setConstant(12);
    cardContentBottomConstraint->setConstant(-12);
    cardStack_->setSpacing(8);
  }
  previewContainerView_->setCornerRadius(8);

  titleLabel_->setText(message.contentTitle);
  subtitleLabel_->setText(message.contentSubtitle);
  titleLabel_->setTextColor(outgoing ? white : Theme::textPrimary());
  // A file's subtitle is drawn as a small tinted badge. The other kinds reset the background to
  // clear, or the tint would remain from a file shown before.
  if (which == Kind::file) {
    subtitleLabel_->setTextColor(outgoing ? white : Theme::accent());
    subtitleLabel_->setBackgroundColor(outgoing ? ui::UIColor::black().withAlphaComponent(0.24)
                                                : Theme::accent().withAlphaComponent(0.12));
  } else {
    subtitleLabel_->setTextColor(outgoing ? white.withAlphaComponent(0.82)
                                          : Theme::textSecondary());
    subtitleLabel_->setBackgroundColor(ui::UIColor::clear());
  }

  if (isLink) {
    std::optional<std::string> shown;
    // Only the line on show loses its scheme. configuredLinkURL keeps it, since handlePreviewTap
    // reads the scheme to decide whether the link can be opened.
    if (configuredLinkURL) shown = WithoutSchemes(*configuredLinkURL);
    if (auto text = linkAttributedText(shown, outgoing ? white : Theme::accent())) {
      linkURLLabel_->setAttributedText(std::move(text));
    } else {
      linkURLLabel_->setText("");
    }
    linkURLLabel_->setHidden(false);
    const std::string intro = QuorvelTrimmed(message.text);
    linkIntroLabel_->setText(intro);
    linkIntroLabel_->setTextColor(outgoing ? white : Theme::textPrimary());
    linkIntroLabel_->setHidden(intro.empty());
  } else {
    linkURLLabel_->setText("");
    linkURLLabel_->setHidden(true);
    linkIntroLabel_->setText("");
    linkIntroLabel_->setHidden(true);
  }

  linkAccentView_->setHidden(!isLink);
  linkAccentView_->setBackgroundColor(outgoing ? Theme::success() : Theme::accent());
  // The left margin of 8 keeps the link's text and picture clear of the accent bar. Other kinds go
  // back to none.
  headerStack_->setLayoutMargins(isLink ? ui::UIEdgeInsets{0, 8, 0, 0} : ui::UIEdgeInsets{});

  // Locations carry the badge at the top of the preview, the other kinds at the bottom.
  badgeTopConstraint->setActive(isLocation);
  badgeBottomConstraint->setActive(!isLocation);

  downloadIndicator_->setColor(ink);
  if (keepsDownload) {
    downloadIndicator_->startAnimating();
    downloadIndicator_->setHidden(false);
  }

  arrangeHeaderStack(isLink);

  if (large) {
    headerStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
    headerStack_->setAlignment(ui::UIStackViewAlignment::fill);
    headerStack_->setSpacing(8);
    // Kept in a member as well as in the constraints, because sizeThatFits needs the preview's
    // width.
    preview_size_ = LargePreviewSize(which);
    badgeLabel_->setText(message.previewBadgeText.value_or(""));
    badgeLabel_->setHidden(!message.previewBadgeText);
  } else {
    headerStack_->setAxis(ui::UILayoutConstraintAxis::horizontal);
    headerStack_->setAlignment(ui::UIStackViewAlignment::center);
    headerStack_->setSpacing(10);
    preview_size_ = {44, 44};
    badgeLabel_->setText("");
    badgeLabel_->setHidden(true);
  }
  previewWidthConstraint->setConstant(preview_size_.width);
  previewHeightConstraint->setConstant(preview_size_.height);

  // Null both for missing bytes and for bytes that do not decode, so the choices below need only
  // the one flag.
  const std::shared_ptr<ui::UIImage> thumbnail = DecodedThumbnail(message.previewThumbnailData);
  const bool hasThumbnail = thumbnail != nullptr;
  if (isLocation && hasThumbnail) badgeLabel_->setHidden(true);

  // These bytes are what a tap can open when there is no file. A video keeps them only if the
  // message names no path, and the remaining kinds keep none.
  if (imageLike || (which == Kind::video && !message.mediaFilePath)) {
    previewData = message.previewThumbnailData;
  } else {
    previewData.reset();
  }

  // Resolved once and given to the one member that fits the kind, so at most one of the four is
  // set. The others are cleared, which also removes the file of the message before.
  const std::optional<std::string> local = localMediaFileURL(message.mediaFilePath);
  previewImageURL = imageLike ? local : std::nullopt;
  previewVideoURL = which == Kind::video ? local : std::nullopt;
  previewAudioURL = which == Kind::audio ? local : std::nullopt;
  previewFileURL = which == Kind::file ? local : std::nullopt;

  thumbnailImageView_->setImage(thumbnail);
  thumbnailImageView_->setHidden(!(large && hasThumbnail));

  const bool noLocalFile =
      !previewImageURL && !previewVideoURL && !previewAudioURL && !previewFileURL;
  // Chooses only the label and the icon; handlePreviewTap makes its own decision. An image with a
  // thumbnail is therefore announced as a preview, although a tap may still fetch the full
  // picture.
  const bool needsDownload =
      noLocalFile && NonEmpty(remoteURL) && !isLink && (!imageLike || !hasThumbnail);

  // Small kinds other than file show no icon. Without a thumbnail the icon fills the gap, unless
  // the spinner is there. Over a thumbnail only a video has one, its play sign, and that gives way
  // to the spinner too.
  bool iconHidden;
  if (!large && which != Kind::file) {
    iconHidden = true;
  } else if (!hasThumbnail) {
    iconHidden = keepsDownload;
  } else {
    iconHidden = !(which == Kind::video && !keepsDownload);
  }
  iconImageView_->setHidden(iconHidden);

  // A location needs no caption, and a picture already on show speaks for itself.
  textStack_->setHidden(isLocation || (imageLike && hasThumbnail));

  // The avatar pin stands in for a map picture, so a decoded thumbnail replaces it.
  const bool showsMarker = isLocation && !hasThumbnail;
  locationMarkerImageView_->setHidden(!showsMarker);
  locationMarkerDotView_->setHidden(!showsMarker);
  if (isLocation) {
    // The default avatar goes in first, so the pin is never empty while the real one loads or when
    // it fails.
    locationMarkerImageView_->setImage(Theme::defaultAvatarImage(message.senderUserId));
    if (NonEmpty(configuredLocationAvatarURL)) {
      if (locationAvatarTask) locationAvatarTask->Cancel();
      std::weak_ptr<ui::UIView> weak = weak_from_this();
      const std::string url = *configuredLocationAvatarURL;
      locationAvatarTask = image_loader_->loadImage(url, [weak, url](auto image) {
        auto self = std::static_pointer_cast<QuorvelMessageAttachmentView>(weak.lock());
        // The card may be gone, or show another message, by the time the picture arrives.
        // Comparing addresses keeps a late avatar off the wrong pin, and a failed load leaves the
        // default in place.
        if (!self || self->configuredLocationAvatarURL != url || !image) return;
        self->locationMarkerImageView_->setImage(std::move(image));
        self->locationAvatarTask.reset();
      });
    }
  } else {
    locationMarkerImageView_->setImage(nullptr);
  }

  const std::string& title = message.contentTitle;
  if (keepsDownload) {
    setIsAccessibilityElement(true);
    setAccessibilityLabel("正在下载" + TitleOrMedia(*titleLabel_));
    accessibility_traits_ = AccessibilityTraits::none;
  } else {
    // Plain text is left to other elements unless it carries media. Attachments can always be
    // reached.
    const bool element = !textual || NonEmpty(remoteURL);
    std::string label;
    // The order matters: a message still being sent is announced as such even if it would also
    // need a download.
    if (isLink && NonEmpty(configuredLinkURL)) {
      label = "打开链接" + title;
    } else if (message.status == 0 && !textual) {
      label = "发送中" + title;
    } else if (needsDownload) {
      label = "下载并预览" + title;
    } else if (element) {
      label = "预览" + title;
    }
    setIsAccessibilityElement(element);
    setAccessibilityLabel(label);
    accessibility_traits_ = element ? AccessibilityTraits::button : AccessibilityTraits::none;
  }
  // Comes after the choices above, so locations and links have their fixed label even while
  // sending or downloading.
  if (isLocation) setAccessibilityLabel("位置地图");
  if (isLink) setAccessibilityLabel("打开链接" + title);

  if (iconHidden || keepsDownload) {
    // The picture is removed along with the icon, so none from an earlier message can show up
    // again later. For a video with a thumbnail the play sign is chosen before the download sign.
    iconImageView_->setImage(nullptr);
  } else if (which == Kind::video && hasThumbnail) {
    iconImageView_->setImage(templateSymbol("play.fill"));
  } else if (needsDownload) {
    iconImageView_->setImage(templateSymbol("arrow.down.circle"));
  } else if (which == Kind::file) {
    iconImageView_->setImage(templateSymbol("doc"));
  } else {
    iconImageView_->setImage(templateSymbol(kind.symbolName()));
  }
  iconImageView_->setTintColor(ink);

  if (large) {
    previewContainerView_->setBackgroundColor(
        hasThumbnail ? ui::UIColor::clear()
        : outgoing   ? white.withAlphaComponent(0.14)
                     : ui::UIColor::systemBlue().withAlphaComponent(0.10));
  } else if (which == Kind::file) {
    previewContainerView_->setBackgroundColor(outgoing ? white.withAlphaComponent(0.20)
                                                       : Theme::accent().withAlphaComponent(0.10));
  } else {
    previewContainerView_->setBackgroundColor(
        outgoing ? white.withAlphaComponent(0.14)
                 : ui::UIColor::systemBlue().withAlphaComponent(0.08));
  }

  // Fetches a small picture only where none came with the message, and only for images, stickers
  // and links. A running download is left to finish first.
  if ((imageLike || isLink) && !keepsDownload && !hasThumbnail &&
      NonEmpty(configuredRemotePreviewURL)) {
    std::weak_ptr<ui::UIView> weak = weak_from_this();
    const std::string url = *configuredRemotePreviewURL;
    // The callback takes copies of address and title, since the message is only a reference for
    // the length of this call.
    auto task = image_loader_->loadImage(url, [weak, url, imageLike, isLink, title](auto image) {
      auto self = std::static_pointer_cast<QuorvelMessageAttachmentView>(weak.lock());
      if (self) self->finishThumbnailLoad(std::move(image), url, imageLike, isLink, title);
    });
    // A cached picture has been applied by now and comes without a task.
    if (task) remoteImageTask = std::move(task);
  }

  setNeedsLayout();
  layoutIfNeeded();
}

// The contact half of configure, which has by then cancelled the avatar loads and stored the
// contact's id. It clears the openable media, swaps the header for the contact view and fills that
// in.
void QuorvelMessageAttachmentView::configureContactCard(const QuorvelDisplayMessage& message,
                                                        bool isOutgoing) {
  const ui::UIColor white = ui::UIColor::white();
  shows_contact_ = true;
  // Nothing of the message shown before stays openable from this card.
  previewData.reset();
  previewImageURL.reset();
  previewVideoURL.reset();
  previewAudioURL.reset();
  previewFileURL.reset();

  cardView_->setBackgroundColor(ui::UIColor::clear());
  cardView_->setBorderWidth(0);
  // The contact view brings its own 4-point insets, so the card adds none.
  for (const auto& c : {cardContentLeadingConstraint, cardContentTrailingConstraint,
                        cardContentTopConstraint, cardContentBottomConstraint}) {
    c->setConstant(0);
  }
  cardStack_->setSpacing(0);
  linkURLLabel_->setHidden(true);
  linkIntroLabel_->setHidden(true);
  headerStack_->setHidden(true);
  contactView_->setHidden(false);

  setIsAccessibilityElement(false);
  setAccessibilityLabel("");
  accessibility_traits_ = AccessibilityTraits::none;

  contactNameLabel_->setText(message.contentTitle);
  const ui::UIColor ink = isOutgoing ? white : Theme::textPrimary();
  contactNameLabel_->setTextColor(ink);
  contactChevronImageView_->setTintColor(ink);
  contactDividerView_->setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.28)
                                                     : Theme::separator());
  for (const auto& button : {contactMessageButton_, contactSaveButton_}) {
    if (isOutgoing) {
      applyActionButtonColors(*button, white.withAlphaComponent(0.88),
                              white.withAlphaComponent(0.20));
    } else {
      applyActionButtonColors(*button, Theme::accent(), Theme::accent().withAlphaComponent(0.10));
    }
  }
  const std::string userId = QuorvelTrimmed(message.contactUserId.value_or(""));
  // An id that is empty or made of blanks names nobody, so both buttons are disabled.
  contactMessageButton_->setEnabled(!userId.empty());
  contactSaveButton_->setEnabled(!userId.empty());
  contactAvatarImageView_->setImage(Theme::defaultAvatarImage(userId));
  contactAvatarImageView_->setAccessibilityLabel("联系人头像");

  const std::optional<std::string> avatarURL = Trimmed(message.contactAvatarURL);
  if (NonEmpty(avatarURL)) {
    std::weak_ptr<ui::UIView> weak = weak_from_this();
    // The id is kept as it came, untrimmed, because it is compared with configuredContactUserId,
    // which is stored the same way.
    const std::optional<std::string> forUser = message.contactUserId;
    contactAvatarTask = image_loader_->loadImage(*avatarURL, [weak, forUser](auto image) {
      auto self = std::static_pointer_cast<QuorvelMessageAttachmentView>(weak.lock());
      // Drops the avatar of a contact this card no longer shows. The load's task slot is left
      // alone then, as it may already hold the next one.
      if (!self || self->configuredContactUserId != forUser) return;
      if (image) self->contactAvatarImageView_->setImage(std::move(image));
      self->contactAvatarTask.reset();
    });
  }

  setAccessibilityIdentifier("messageAttachment");
  setAccessibilityLabel("联系人名片，" + message.contentTitle);
  accessibility_traits_ = AccessibilityTraits::none;
  setNeedsLayout();
  layoutIfNeeded();
}

// Puts a fetched preview picture into the card, and does by hand what configure does for a
// thumbnail that came with the message: it hides the icon, clears the background and sets the
// label.
void QuorvelMessageAttachmentView::finishThumbnailLoad(std::shared_ptr<ui::UIImage> image,
                                                       const std::string& urlString,
                                                       bool isImageLike, bool isLink,
                                                       const std::string& contentTitle) {
  // An answer for an earlier message, or one without a picture, leaves the card as it is.
  if (configuredRemotePreviewURL != urlString || !image) return;
  // previewData holds encoded bytes, which onPreview receives on a tap. They are made while image
  // is still valid, before it is moved into the view. If encoding fails, the card stays unchanged.
  std::optional<std::string> jpeg = ui::UIImageJPEGRepresentation(*image, 0.82);
  if (!jpeg) return;
  previewData = std::move(jpeg);
  thumbnailImageView_->setImage(std::move(image));
  thumbnailImageView_->setHidden(false);
  iconImageView_->setImage(nullptr);
  iconImageView_->setHidden(true);
  // An image speaks for itself, while a link keeps its text beside the picture.
  if (isImageLike) textStack_->setHidden(true);
  previewContainerView_->setBackgroundColor(ui::UIColor::clear());
  setIsAccessibilityElement(true);
  setAccessibilityLabel((isLink ? "打开链接" : "预览") + contentTitle);
  remoteImageTask.reset();
  setNeedsLayout();
  layoutIfNeeded();
}

// Tries the possible targets in a fixed order and stops at the first that fits: the link, a local
// picture, the full picture from its address, local audio, video or file, the bytes at hand, and
// last a download. A missing callback still ends the tap and does not pass it on to the next
// target.
void QuorvelMessageAttachmentView::handlePreviewTap() {
  const std::optional<QuorvelMessageContentKind>& kind = configuredRemoteMediaKind;
  const bool remote = NonEmpty(configuredRemoteMediaURL);
  if (IsKind(kind, Kind::link) && configuredLinkURL) {
    const auto parts = QuorvelURLSplit(*configuredLinkURL);
    // A link with another scheme is not opened. It falls through and can still show its preview
    // picture, if one was fetched.
    if (parts && (parts->scheme == "http" || parts->scheme == "https")) {
      if (onLinkOpen) onLinkOpen(*configuredLinkURL);
      return;
    }
  }
  if (previewImageURL) {
    if (onImageFilePreview) onImageFilePreview(*previewImageURL);
    return;
  }
  // Comes before previewData, so a tap fetches the full picture instead of showing the small one.
  // While that download runs, a further tap falls through to the bytes at hand.
  if ((IsKind(kind, Kind::image) || IsKind(kind, Kind::multiImage)) && remote &&
      !remoteMediaTask_) {
    beginDownload(true);
    return;
  }
  if (previewAudioURL) {
    if (onAudioPreview) onAudioPreview(*previewAudioURL);
    return;
  }
  if (previewVideoURL) {
    if (onVideoPreview) onVideoPreview(*previewVideoURL);
    return;
  }
  if (previewFileURL) {
    if (onFilePreview) onFilePreview(*previewFileURL);
    return;
  }
  if (previewData) {
    if (onPreview) onPreview(*previewData);
    return;
  }
  // What is left can be fetched in general: a video, audio, a file or a sticker, say. Image kinds
  // were dealt with above, links have no media to fetch, and a running download is not started
  // twice.
  if (!remote || !kind || IsKind(kind, Kind::image) || IsKind(kind, Kind::multiImage) ||
      IsKind(kind, Kind::link) || remoteMediaTask_) {
    return;
  }
  beginDownload(false);
}

// Expects the configured address and kind to be set, which both callers have checked. The answer
// arrives in finishMediaLoad, possibly before this call returns.
void QuorvelMessageAttachmentView::beginDownload(bool asImage) {
  // Copies: a file already cached answers within the call, and that answer
  // drops the card's ticket and may reconfigure the card.
  // Only a shared card can be held weakly by its download.
  if (weak_from_this().expired()) return;
  const std::string url = *configuredRemoteMediaURL;
  const QuorvelMessageContentKind kind = *configuredRemoteMediaKind;
  auto ticket = std::make_shared<DownloadTicket>(*this, url, kind);
  // Stored before the start, since the helper does not keep the ticket alive and the answer may
  // come at once.
  download_ticket_ = ticket;
  // While the download runs the card is no button. refreshMediaState makes it one again, whether
  // the download worked or not.
  accessibility_traits_ = AccessibilityTraits::none;
  if (asImage) {
    startImageDownload(url, kind, ticket, media_loader_.get());
  } else {
    startMediaDownload(url, kind, ticket, media_loader_.get());
  }
}

// Takes in the end of a download. No address means it failed. Otherwise the file goes into the
// member for its kind, so that the next tap opens it straight away, and the matching callback is
// prepared.
void QuorvelMessageAttachmentView::finishMediaLoad(std::optional<std::string> fileURL,
                                                   const std::string& urlString,
                                                   const QuorvelMessageContentKind& kind) {
  // The card has moved on to another message: neither its state nor its callbacks may be touched
  // by this answer.
  if (configuredRemoteMediaURL != urlString || configuredRemoteMediaKind != kind) return;
  const Kind which = kind.kind();
  // Handlers run last: one may reconfigure the card for another message.
  std::function<void()> report;
  if (!fileURL) {
    report = onRemoteMediaError;
  } else {
    const std::string file = *fileURL;
    switch (which) {
      case Kind::image:
      case Kind::multiImage:
      case Kind::sticker:
        previewImageURL = file;
        // The callback is copied along with the path, so the call still works if the handler
        // replaces the card's callbacks.
        if (onImageFilePreview) report = [f = onImageFilePreview, file] { f(file); };
        break;
      case Kind::audio:
        previewAudioURL = file;
        if (onAudioPreview) report = [f = onAudioPreview, file] { f(file); };
        break;
      case Kind::video:
        previewVideoURL = file;
        if (onVideoPreview) report = [f = onVideoPreview, file] { f(file); };
        break;
      default:
        // Every other kind's media is a file to keep and open as one, so
        // that the next tap opens it rather than fetching it again.
        previewFileURL = file;
        if (onFilePreview) report = [f = onFilePreview, file] { f(file); };
        break;
    }
  }
  // The finished task is cleared before the report, so a handler that taps or configures the card
  // again does not find a download that seems to be running.
  remoteMediaTask_.reset();
  download_ticket_.reset();
  downloadIndicator_->stopAnimating();
  downloadIndicator_->setHidden(true);
  // Needs the media members written above, since it derives the icon and label from them.
  refreshMediaState(kind);
  if (report) report();
}

// Brings the icon, label and traits up to date after a download without a full configure. It reads
// only the configured fields and the preview members, and leaves text and layout alone.
void QuorvelMessageAttachmentView::refreshMediaState(const QuorvelMessageContentKind& kind) {
  const Kind which = kind.kind();
  // After a failure no file is set and the address is still there, so the card offers the download
  // once more.
  const bool stillNeeds = !previewImageURL && !previewVideoURL && !previewAudioURL &&
                          !previewFileURL && NonEmpty(configuredRemoteMediaURL);
  // Images need the icon only while there is neither a file nor bytes to show. Stickers are not
  // counted among them here, and like the other kinds they keep an icon.
  const bool shown =
      (which == Kind::image || which == Kind::multiImage) ? (!previewData && stillNeeds) : true;
  iconImageView_->setHidden(!shown);
  if (shown) {
    if (stillNeeds) {
      iconImageView_->setImage(templateSymbol("arrow.down.circle"));
    } else if (which == Kind::video && previewData) {
      iconImageView_->setImage(templateSymbol("play.fill"));
    } else {
      iconImageView_->setImage(templateSymbol(kind.symbolName()));
    }
    iconImageView_->setTintColor(titleLabel_->textColor());
  } else {
    iconImageView_->setImage(nullptr);
  }
  setIsAccessibilityElement(true);
  setAccessibilityLabel((stillNeeds ? "下载并预览" : "预览") + TitleOrMedia(*titleLabel_));
  accessibility_traits_ = AccessibilityTraits::button;
}

// Called through the card's TouchFilter for each touch its recogniser is offered. The contact view
// is passed along, as it has a tap and buttons of its own.
bool QuorvelMessageAttachmentView::gestureRecognizerShouldReceiveTouch(ui::UIGestureRecognizer&,
                                                                       ui::UIView& touched) {
  return cardTapAcceptsTouch(&touched, contactView_.get());
}

void QuorvelMessageAttachmentView::contactHeaderTapped() { contactMessageTapped(); }

void QuorvelMessageAttachmentView::contactMessageTapped() {
  // The id is trimmed before it names a conversation: one made of blanks
  // names nobody.
  const std::string userId = QuorvelTrimmed(configuredContactUserId.value_or(""));
  // Does nothing for a blank id, even when the tap comes from the header, which is not disabled as
  // the buttons are.
  if (!userId.empty() && onContactMessage) onContactMessage(userId);
}

void QuorvelMessageAttachmentView::contactSaveTapped() {
  // Trimmed in the same way as for a message, so both callbacks name the same contact.
  const std::string userId = QuorvelTrimmed(configuredContactUserId.value_or(""));
  if (!userId.empty() && onContactSave) onContactSave(userId);
}
