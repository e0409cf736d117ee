// The card a message row shows in its bubble for every content the row does
// not draw as text or with a view of its own: images, stickers, videos,
// locations, links, files, contact cards and the generic kinds. configure
// recomputes everything the card shows from one display message; a card is
// reused as rows scroll, and the loads it starts recognise by the configured
// values whether the card still shows their message. The card presents
// nothing: a tap hands local files (absolute paths inside the app's media
// cache or Documents, never a path a message names elsewhere), image bytes,
// links and user ids to its handlers. Main thread only.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEATTACHMENTVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEATTACHMENTVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "platform/http/http_task.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/gesture_recognizer.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/tap_gesture_recognizer.h"

class QuorvelRemoteImageLoader;
class QuorvelRemoteMediaLoader;

// A label 6 points wider on either side and 2 higher above and below than
// its text, at least 20 high, its text centred in that: a subtitle shown as
// a tinted pill keeps its text off the pill's edge.
class QuorvelAttachmentBadgeLabel : public platform::uikit::UILabel {
 public:
  QuorvelAttachmentBadgeLabel();
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  double horizontalInset = 6;
  double verticalInset = 2;
};

class QuorvelMessageAttachmentView : public QuorvelLateContentView {
 public:
  // The toolkit keeps no accessibility traits; the card keeps its own.
  enum class AccessibilityTraits { none, button };

  // Without loaders, the process's shared ones.
  explicit QuorvelMessageAttachmentView(
      platform::uikit::CGRect frame = {},
      std::shared_ptr<QuorvelRemoteImageLoader> imageLoader = nullptr,
      std::shared_ptr<QuorvelRemoteMediaLoader> mediaLoader = nullptr);
  // Cancels every load still under way.
  ~QuorvelMessageAttachmentView() override;

  // Shows |message|; may be called any number of times, also with the same
  // message. A download under way survives only a configure with the same
  // remote address and kind.
  void configure(const QuorvelDisplayMessage& message);

  // The size the card needs within |size|.width: large previews their fixed
  // width plus the content inset, contact cards 240 points, small cards the
  // 44-point square and their text; never wider than offered.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void layoutSubviews() override;

  // The text column first (link cards) or the preview first.
  void arrangeHeaderStack(bool textFirst);
  // |path| trimmed, when it names a non-empty file inside the app's media
  // cache or Documents folder; none otherwise.
  std::optional<std::string> localMediaFileURL(const std::optional<std::string>& path) const;

  // The card's own tap and its filter: a touch on a control or anywhere in
  // the contact part never reaches handlePreviewTap.
  void handlePreviewTap();
  bool gestureRecognizerShouldReceiveTouch(platform::uikit::UIGestureRecognizer& recognizer,
                                           platform::uikit::UIView& touched);
  void contactHeaderTapped();
  void contactMessageTapped();
  void contactSaveTapped();

  // The end of a download started for |urlString| and |kind|: the cached
  // file, or none. Applied only while the card still shows that address and
  // kind.
  void finishMediaLoad(std::optional<std::string> fileURL, const std::string& urlString,
                       const QuorvelMessageContentKind& kind);
  // Icon and accessibility after a download of |kind| ended.
  void refreshMediaState(const QuorvelMessageContentKind& kind);

  AccessibilityTraits accessibilityTraits() const { return accessibility_traits_; }
  // The download under way, if any.
  const std::shared_ptr<platform::http::HttpTask>& remoteMediaTask() const {
    return remoteMediaTask_;
  }

  // Handlers, set by the message cell; unset ones are skipped.
  std::function<void(const std::string& imageData)> onPreview;
  std::function<void(const std::string& fileURL)> onImageFilePreview;
  std::function<void(const std::string& fileURL)> onVideoPreview;
  std::function<void(const std::string& fileURL)> onAudioPreview;
  std::function<void(const std::string& fileURL)> onFilePreview;
  std::function<void(const std::string& url)> onLinkOpen;
  std::function<void()> onRemoteMediaError;
  // The contact's user id, trimmed and never empty.
  std::function<void(const std::string& userId)> onContactMessage;
  std::function<void(const std::string& userId)> onContactSave;

  // The view tree, built once. cardView is the rounded card inside the view
  // that holds everything.
  const std::shared_ptr<platform::uikit::UIView>& cardView() const { return cardView_; }
  const std::shared_ptr<platform::uikit::UIStackView>& cardStack() const { return cardStack_; }
  const std::shared_ptr<platform::uikit::UIStackView>& headerStack() const { return headerStack_; }
  const std::shared_ptr<platform::uikit::UIView>& previewContainerView() const {
    return previewContainerView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& thumbnailImageView() const {
    return thumbnailImageView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& locationMarkerImageView() const {
    return locationMarkerImageView_;
  }
  const std::shared_ptr<platform::uikit::UIView>& locationMarkerDotView() const {
    return locationMarkerDotView_;
  }
  const std::shared_ptr<platform::uikit::UIActivityIndicatorView>& downloadIndicator() const {
    return downloadIndicator_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& iconImageView() const {
    return iconImageView_;
  }
  const std::shared_ptr<platform::uikit::UIStackView>& textStack() const { return textStack_; }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& linkIntroLabel() const {
    return linkIntroLabel_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& linkURLLabel() const { return linkURLLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& linkAccentView() const { return linkAccentView_; }
  const std::shared_ptr<QuorvelAttachmentBadgeLabel>& subtitleLabel() const {
    return subtitleLabel_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& badgeLabel() const { return badgeLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& contactView() const { return contactView_; }
  const std::shared_ptr<platform::uikit::UIView>& contactHeaderView() const {
    return contactHeaderView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& contactAvatarImageView() const {
    return contactAvatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& contactNameLabel() const {
    return contactNameLabel_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& contactChevronImageView() const {
    return contactChevronImageView_;
  }
  const std::shared_ptr<platform::uikit::UIView>& contactDividerView() const {
    return contactDividerView_;
  }
  const std::shared_ptr<platform::uikit::UIStackView>& contactActionsStack() const {
    return contactActionsStack_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& contactMessageButton() const {
    return contactMessageButton_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& contactSaveButton() const {
    return contactSaveButton_;
  }
  const std::shared_ptr<platform::uikit::UITapGestureRecognizer>& previewTapRecognizer() const {
    return previewTapRecognizer_;
  }

  platform::uikit::Constraint cardContentLeadingConstraint;
  platform::uikit::Constraint cardContentTrailingConstraint;
  platform::uikit::Constraint cardContentTopConstraint;
  platform::uikit::Constraint cardContentBottomConstraint;
  platform::uikit::Constraint previewWidthConstraint;
  platform::uikit::Constraint previewHeightConstraint;
  platform::uikit::Constraint badgeTopConstraint;
  platform::uikit::Constraint badgeBottomConstraint;

  // What a tap opens, and what the completions compare against.
  std::optional<std::string> previewData;
  std::optional<std::string> previewImageURL;
  std::optional<std::string> previewVideoURL;
  std::optional<std::string> previewAudioURL;
  std::optional<std::string> previewFileURL;
  std::shared_ptr<platform::http::HttpTask> remoteImageTask;
  std::optional<std::string> configuredRemoteMediaURL;
  std::optional<std::string> configuredRemotePreviewURL;
  std::optional<std::string> configuredLinkURL;
  std::optional<QuorvelMessageContentKind> configuredRemoteMediaKind;
  std::optional<std::string> configuredContactUserId;
  std::shared_ptr<platform::http::HttpTask> contactAvatarTask;
  std::shared_ptr<platform::http::HttpTask> locationAvatarTask;
  std::optional<std::string> configuredLocationAvatarURL;

 private:
  class TouchFilter;
  class DownloadTicket;

  const std::shared_ptr<platform::uikit::UIView> cardView_;
  const std::shared_ptr<platform::uikit::UIStackView> cardStack_;
  const std::shared_ptr<platform::uikit::UIStackView> headerStack_;
  const std::shared_ptr<platform::uikit::UIView> previewContainerView_;
  const std::shared_ptr<platform::uikit::UIImageView> thumbnailImageView_;
  const std::shared_ptr<platform::uikit::UIImageView> locationMarkerImageView_;
  const std::shared_ptr<platform::uikit::UIView> locationMarkerDotView_;
  const std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  const std::shared_ptr<platform::uikit::UIActivityIndicatorView> downloadIndicator_;
  const std::shared_ptr<platform::uikit::UIStackView> textStack_;
  const std::shared_ptr<platform::uikit::UILabel> linkIntroLabel_;
  const std::shared_ptr<platform::uikit::UILabel> linkURLLabel_;
  const std::shared_ptr<platform::uikit::UIView> linkAccentView_;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  const std::shared_ptr<QuorvelAttachmentBadgeLabel> subtitleLabel_;
  const std::shared_ptr<platform::uikit::UILabel> badgeLabel_;
  const std::shared_ptr<platform::uikit::UIView> contactView_;
  const std::shared_ptr<platform::uikit::UIView> contactHeaderView_;
  const std::shared_ptr<platform::uikit::UIImageView> contactAvatarImageView_;
  const std::shared_ptr<platform::uikit::UILabel> contactNameLabel_;
  const std::shared_ptr<platform::uikit::UIImageView> contactChevronImageView_;
  const std::shared_ptr<platform::uikit::UIView> contactDividerView_;
  const std::shared_ptr<platform::uikit::UIStackView> contactActionsStack_;
  const std::shared_ptr<platform::uikit::UIButton> contactMessageButton_;
  const std::shared_ptr<platform::uikit::UIButton> contactSaveButton_;
  const std::shared_ptr<platform::uikit::UITapGestureRecognizer> previewTapRecognizer_;
  std::shared_ptr<platform::http::HttpTask> remoteMediaTask_;

  void configureContactCard(const QuorvelDisplayMessage& message, bool isOutgoing);
  // Starts the download of the configured address, as an image or as media.
  void beginDownload(bool asImage);
  void finishThumbnailLoad(std::shared_ptr<platform::uikit::UIImage> image,
                           const std::string& urlString, bool isImageLike, bool isLink,
                           const std::string& contentTitle);

  std::shared_ptr<QuorvelRemoteImageLoader> image_loader_;
  std::shared_ptr<QuorvelRemoteMediaLoader> media_loader_;
  std::shared_ptr<TouchFilter> touch_filter_;
  // The running download's link back to the card: dropped when the card
  // turns to another address or kind, so a late answer finds nobody.
  std::shared_ptr<DownloadTicket> download_ticket_;
  AccessibilityTraits accessibility_traits_ = AccessibilityTraits::none;
  // The preview size of the configured kind, and whether the configured card
  // is a contact card: what sizeThatFits needs.
  platform::uikit::CGSize preview_size_{44, 44};
  bool shows_contact_ = false;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEATTACHMENTVIEW_H_
