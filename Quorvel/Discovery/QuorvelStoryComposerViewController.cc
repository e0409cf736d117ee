/*
 * Runs the screen on which a story is written or picked, given an audience and published. User
 * actions and finished picks change a few fields, and render derives the visible state from them
 * before laying the views out again. Picked media is loaded through callbacks and handed to the
 * main queue, where applyPickedImage or applyPickedVideo stores it. publish checks the input and
 * raises isPublishing_, then performPublish uploads the media, uploads a video's thumbnail and
 * sends the request, in that order. Success dismisses the screen, while failure goes through
 * finishPublishWithError, which keeps the input for another try.
 */
#include "Quorvel/Discovery/QuorvelStoryComposerViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/QuorvelStoryPhotoType.h"
#include "Quorvel/Discovery/QuorvelStoryVideoThumbnail.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/uuid.h"
#include "platform/foundation/whitespace.h"
#include "platform/graphics/image_codec.h"
#include "platform/pickers/pickers.h"
#include "platform/uikit/alert_controller.h"

using namespace platform::uikit;
using platform::dispatch::Async;
using platform::dispatch::StartMainActorTask;
using platform::pickers::PickedItem;
using platform::pickers::PickerError;
using platform::pickers::PickerErrorCode;

namespace {

using Composer = QuorvelStoryComposerViewController;

// render picks one of these three hints. Each contains one line break, which is why helperLabel_
// is allowed two lines.
constexpr char kHelperText[] = "文字最多 2,000 字\n动态将在 24 小时后自动过期";
constexpr char kHelperMediaReady[] = "可以重新选择媒体\n动态将在 24 小时后自动过期";
constexpr char kHelperPickMedia[] = "选择一张照片或一段视频\n动态将在 24 小时后自动过期";

// Returns null once the screen is gone. The cast is unchecked, so pass only weak pointers taken
// from a Composer.
std::shared_ptr<Composer> StoryComposerLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<Composer>(weak.lock());
}

std::string AudienceTitle(QuorvelStoryVisibility visibility) {
  return visibility == QuorvelStoryVisibility::private_ ? "仅自己可见 · 24 小时"
                                                        : "好友可见 · 24 小时";
}

// The bridge's error has no text of its own: the standard description of
// an error that only carries a code.
std::string UploadErrorText(const QuorvelIMResult<std::string>& result) {
  // A failed result without an error object is reported as code -1.
  const int64_t code = result.error ? result.error->code : -1;
  return "未能完成操作（错误 " + std::to_string(code) + "）";
}

// What the person is told about a pick that could not be read: the
// picker's own reason for a file over its limit, else |fallback|.
std::string PickFailure(const std::optional<PickerError>& error, const char* fallback) {
  // A size error with an empty message also gets the fallback, so the alert is not left without a
  // reason.
  if (error && error->code == PickerErrorCode::tooLarge && !error->message.empty()) {
    return error->message;
  }
  return fallback;
}

std::shared_ptr<UIButton> CapsuleButton(UIColor background, const std::string& symbol,
                                        const std::string& identifier) {
  auto button = UIButton::make(UIButtonType::system);
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::capsule;
  look.baseBackgroundColor = background;
  look.baseForegroundColor = UIColor::white();
  look.imagePadding = 7;
  button->setConfiguration(look);
  // Template rendering makes the symbol follow the white tint set next instead of its own colours.
  button->setImage(
      UIImage::systemImageNamed(symbol)->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
  button->setTintColor(UIColor::white());
  button->setFont(UIFont::systemFont(15, UIFontWeight::semibold));
  button->setAccessibilityIdentifier(identifier);
  return button;
}

}  // namespace

// The two input errors have fixed texts; a failed error leaves the switch and returns the message
// it carries.
std::string ComposerError::description() const {
  switch (kind) {
    case Kind::missingText:
      return "请输入 Stories 内容";
    case Kind::missingMedia:
      return "请选择照片或视频";
    case Kind::failed:
      break;
  }
  return message;
}

// Only creates the pieces. Actions are wired in viewDidLoad, because weak_from_this yields nothing
// during construction. publishItem_ and previewActionRow_ also stay null until then, which render
// and viewDidLayoutSubviews check for.
Composer::QuorvelStoryComposerViewController(std::shared_ptr<QuorvelSessionStore> store)
    : store_(std::move(store)),
      previewCard_(std::make_shared<UIView>()),
      previewGradient_(std::make_shared<CAGradientLayer>()),
      textView_(std::make_shared<UITextView>()),
      textPlaceholder_(std::make_shared<UILabel>()),
      mediaImageView_(std::make_shared<UIImageView>()),
      videoBadge_(std::make_shared<UIImageView>(UIImage::systemImageNamed("play.circle.fill"))),
      contentTypeControl_(
          std::make_shared<UISegmentedControl>(std::vector<std::string>{"文字", "照片", "视频"})),
      audienceButton_(CapsuleButton(UIColor::black().withAlphaComponent(0.52), "person.2.fill",
                                    "storyComposerAudienceButton")),
      mediaButton_(CapsuleButton(UIColor::white().withAlphaComponent(0.18), "photo.on.rectangle",
                                 "storyComposerMediaButton")),
      helperLabel_(std::make_shared<UILabel>()),
      progressView_(std::make_shared<UIProgressView>()) {}

// The indexes follow the order of the titles given to contentTypeControl_ in the constructor, so
// reordering those means changing this switch and the index tests in selectMedia and
// pickerDidFinishPicking. No selection counts as text.
QuorvelStoryContentType Composer::selectedContentType() const {
  switch (contentTypeControl_->selectedSegmentIndex()) {
    case 1:
      return QuorvelStoryContentType::image;
    case 2:
      return QuorvelStoryContentType::video;
    default:
      return QuorvelStoryContentType::text;
  }
}

// render and publish both use this, so text made only of spaces or newlines disables the button
// and also fails the check in publish.
std::string Composer::trimmedText() const {
  return platform::foundation::TrimmingWhitespaceAndNewlines(textView_->text());
}

void Composer::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(Theme::background());
  navigationItem().setTitle("发布 Stories");
  // The screen owns the controls and the controls own their closures, so a strong pointer here
  // would form a cycle and keep the screen alive.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Turns a member function into a closure that does nothing once the screen is gone.
  auto action = [weak](void (Composer::*method)()) {
    return [weak, method] {
      if (auto self = StoryComposerLock(weak)) (self.get()->*method)();
    };
  };
  auto cancel = UIBarButtonItem::withTitle("取消", action(&Composer::dismissComposer));
  cancel->setAccessibilityIdentifier("storyComposerCancelButton");
  navigationItem().setLeftBarButtonItem(cancel);
  publishItem_ = UIBarButtonItem::withTitle("发布", action(&Composer::publish));
  publishItem_->setStyle(UIBarButtonItemStyle::done);
  publishItem_->setAccessibilityIdentifier("storyComposerPublishButton");
  publishItem_->setEnabled(false);

  previewCard_->setBackgroundColor(UIColor(0.08, 0.08, 0.08));
  previewCard_->setCornerRadius(24);
  previewCard_->setClipsToBounds(true);
  previewCard_->setAccessibilityIdentifier("storyComposerPreviewCard");
  // Index 0 keeps the gradient beneath the layers of the subviews added later.
  previewCard_->layer().insertSublayer(previewGradient_, 0);
  mediaImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  mediaImageView_->setClipsToBounds(true);
  mediaImageView_->setHidden(true);
  mediaImageView_->setAccessibilityIdentifier("storyComposerMediaPreview");
  textView_->setBackgroundColor(UIColor::clear());
  textView_->setTextColor(UIColor::white());
  textView_->setFont(UIFont::systemFont(28, UIFontWeight::semibold));
  textView_->setTextAlignment(NSTextAlignment::center);
  textView_->setTextContainerInset({30, 20, 30, 20});
  textView_->setAccessibilityIdentifier("storyComposerTextView");
  textView_->setDelegate(std::static_pointer_cast<UITextViewDelegate>(StoryComposerLock(weak)));
  textPlaceholder_->setText("分享此刻");
  textPlaceholder_->setTextColor(UIColor::white().withAlphaComponent(0.72));
  textPlaceholder_->setFont(UIFont::systemFont(28, UIFontWeight::semibold));
  textPlaceholder_->setTextAlignment(NSTextAlignment::center);
  // Lets a tap on the placeholder reach the text view underneath and start editing.
  textPlaceholder_->setUserInteractionEnabled(false);
  textPlaceholder_->setAccessibilityIdentifier("storyComposerPlaceholder");
  videoBadge_->setTintColor(UIColor::white());
  videoBadge_->setHidden(true);
  videoBadge_->setUserInteractionEnabled(false);
  videoBadge_->setAccessibilityIdentifier("storyComposerVideoBadge");
  // The order of adding is the stacking order: the picture lies lowest, then the text, its
  // placeholder and the video badge.
  previewCard_->addSubview(mediaImageView_);
  previewCard_->addSubview(textView_);
  previewCard_->addSubview(textPlaceholder_);
  previewCard_->addSubview(videoBadge_);

  contentTypeControl_->setSelectedSegmentIndex(0);
  contentTypeControl_->addAction(UIControlEventValueChanged, action(&Composer::contentTypeChanged));
  contentTypeControl_->setAccessibilityIdentifier("storyComposerContentTypeControl");
  contentTypeControl_->setSelectedSegmentTintColor(Theme::accent());
  contentTypeControl_->setTitleTextColor(UIColor::white(), UIControlStateSelected);
  contentTypeControl_->setTitleTextColor(Theme::textSecondary(), UIControlStateNormal);
  audienceButton_->addAction(UIControlEventTouchUpInside, action(&Composer::selectAudience));
  mediaButton_->addAction(UIControlEventTouchUpInside, action(&Composer::selectMedia));
  previewActionRow_ = std::make_shared<UIStackView>(
      std::vector<std::shared_ptr<UIView>>{audienceButton_, mediaButton_});
  previewActionRow_->setAxis(UILayoutConstraintAxis::horizontal);
  previewActionRow_->setAlignment(UIStackViewAlignment::fill);
  previewActionRow_->setSpacing(10);
  // Added last so the two buttons stay above the card's other views and receive their touches.
  previewCard_->addSubview(previewActionRow_);

  helperLabel_->setFont(Theme::regular11());
  helperLabel_->setTextColor(Theme::textTertiary());
  helperLabel_->setTextAlignment(NSTextAlignment::center);
  helperLabel_->setNumberOfLines(2);
  helperLabel_->setAccessibilityIdentifier("storyComposerHelperLabel");
  progressView_->setProgressTintColor(Theme::accent());
  progressView_->setTrackTintColor(Theme::separator());
  progressView_->setHidden(true);
  progressView_->setAccessibilityIdentifier("storyComposerProgressView");
  for (const std::shared_ptr<UIView>& v :
       {previewCard_, std::shared_ptr<UIView>(contentTypeControl_),
        std::shared_ptr<UIView>(progressView_), std::shared_ptr<UIView>(helperLabel_)}) {
    view()->addSubview(v);
  }
  // Brings titles, hints and visibility in line with the starting fields; it comes after the views
  // are in place because it also lays them out.
  render();
  viewDidLayoutSubviews();
}

// Called by the toolkit and also directly by render and publish whenever something shown or hidden
// changes the column.
void Composer::viewDidLayoutSubviews() {
  // A layout pass can come before viewDidLoad has built the row, and the code below dereferences
  // it.
  if (!previewActionRow_) return;
  // One column 20 points inside the edges: the card (1.45 times as tall as
  // wide, 360 to 520 points), the type control, the bar and the hint.
  const CGRect b = view()->bounds();
  // A view 390 wide leaves 350 for the column. The card is then 350 * 1.45 = 507.5 high, while a
  // view 430 wide would give 565.5 and is held at 520.
  const double width = std::max(0.0, b.width - 40);
  const double cardHeight = std::clamp(width * 1.45, 360.0, 520.0);
  double y = 20;
  previewCard_->setFrame({20, y, width, cardHeight});
  y += cardHeight + 14;
  contentTypeControl_->setFrame({20, y, width, 42});
  y += 42 + 14;
  // The bar takes its 3 + 14 = 17 points only while visible, so the hint moves down when an upload
  // starts and back up when it fails.
  if (!progressView_->isHidden()) {
    progressView_->setFrame({20, y, width, 3});
    y += 3 + 14;
  }
  helperLabel_->setFrame({20, y, width, helperLabel_->sizeThatFits({width, 100}).height});

  // Bounds rather than frame, because the views below are placed in the card's own coordinates.
  const CGRect card = previewCard_->bounds();
  previewGradient_->setFrame(card);
  mediaImageView_->setFrame(card);
  const double rowWidth = std::max(0.0, card.width - 28);
  previewActionRow_->setFrame({14, 14, rowWidth, 44});
  // Lets the stack finish its pending pass first; run later, that pass would overwrite the frames
  // set by hand below.
  previewActionRow_->layoutIfNeeded();
  // The row shares its width in proportion to what each button needs; the
  // toolkit's stack only shares it equally.
  if (!mediaButton_->isHidden()) {
    // With rowWidth 322, room is 312 after the gap of 10. If the buttons ask for 180 and 120, the
    // first gets 312 * 180 / 300 = 187.2 and the second 124.8 starting at 197.2, which ends
    // exactly at 322.
    const double audience = audienceButton_->sizeThatFits({rowWidth, 44}).width;
    const double media = mediaButton_->sizeThatFits({rowWidth, 44}).width;
    const double room = std::max(0.0, rowWidth - 10);
    // Two zero widths would divide by zero, so the room is halved instead.
    const double first = audience + media > 0 ? room * audience / (audience + media) : room / 2;
    audienceButton_->setFrame({0, 0, first, 44});
    mediaButton_->setFrame({first + 10, 0, room - first, 44});
  }
  // The text area starts below the button row: 14 above it, 44 for the row and 8 of gap make 66.
  // In a card 507.5 high the text frame runs from 96 for 367.5 points to 463.5, leaving the bottom
  // inset of 30 and a margin of 14.
  const double textTop = 14 + 44 + 8;
  // The text's insets (30 above and below, 20 at the sides) are the
  // frame's: the toolkit's text view counts container insets off its frame.
  textView_->setFrame({20, textTop + 30, std::max(0.0, card.width - 40),
                       std::max(0.0, card.height - textTop - 14 - 60)});
  // The placeholder is measured so it can be centred on the whole card rather than on the text
  // area under the buttons.
  const double placeholderHeight =
      textPlaceholder_->sizeThatFits({std::max(0.0, card.width - 40), 200}).height;
  textPlaceholder_->setFrame({20, (card.height - placeholderHeight) / 2,
                              std::max(0.0, card.width - 40), placeholderHeight});
  videoBadge_->setFrame({(card.width - 56) / 2, (card.height - 56) / 2, 56, 56});
}

// Recomputes the visible state from the fields and controls, so code that changes selected media,
// visibility or isPublishing_ should call it afterwards instead of adjusting single views.
void Composer::render() {
  const QuorvelStoryContentType type = selectedContentType();
  const bool media = type != QuorvelStoryContentType::text;
  const std::string text = trimmedText();
  // Having bytes is not enough: their recorded type must match the selected segment, so a photo
  // does not enable publishing while video is selected.
  const bool mediaReady = selectedMediaData_ && selectedMediaType_ && *selectedMediaType_ == type;
  textView_->setHidden(media);
  textPlaceholder_->setHidden(!text.empty() || media);
  mediaImageView_->setHidden(!(media && selectedMediaData_));
  videoBadge_->setHidden(!(type == QuorvelStoryContentType::video && selectedMediaData_));
  mediaButton_->setHidden(!media);
  mediaButton_->setTitle("选择照片或视频");
  audienceButton_->setTitle(AudienceTitle(selectedVisibility_));
  helperLabel_->setText(!media ? kHelperText : mediaReady ? kHelperMediaReady : kHelperPickMedia);
  // Hiding a button or changing a title alters the row, and the layoutIfNeeded in
  // viewDidLayoutSubviews acts only on a pass marked as needed.
  previewActionRow_->setNeedsLayout();
  if (publishItem_) {
    // Publishing needs no run in progress, plus matching media for a photo or video, or non-blank
    // text for a text story.
    publishItem_->setEnabled(!isPublishing_ && (media ? mediaReady : !text.empty()));
    // The bar reads an item's state when the item is set.
    navigationItem().setRightBarButtonItem(publishItem_);
  }
  // Neutral greys sit behind a photo or video; the coloured gradient is the backdrop for text.
  if (media) {
    previewGradient_->setColors({UIColor(0.08, 0.08, 0.08), UIColor(0.22, 0.22, 0.22)});
  } else {
    previewGradient_->setColors({UIColor(0.28, 0.16, 0.62), UIColor(0.08, 0.47, 0.68)});
  }
  // The layout reads view(), so it is skipped while no view has been loaded.
  if (isViewLoaded()) viewDidLayoutSubviews();
}

// Each edit can flip both the placeholder and the publish button, so it takes the full render
// path.
void Composer::textViewDidChange(UITextView&) { render(); }

void Composer::dismissTextInput() { view()->endEditing(true); }

// Closing does not stop a publish already under way: that task holds the screen until it ends, and
// finishPublishWithError allows for the window being gone.
void Composer::dismissComposer() {
  view()->endEditing(true);
  dismiss(true);
}

void Composer::contentTypeChanged() {
  const QuorvelStoryContentType type = selectedContentType();
  const bool media = type != QuorvelStoryContentType::text;
  // An empty optional equals no type, so the first choice of photo or video goes to the branch
  // that clears. Going from photo to text and back lands here with the type still recorded but no
  // data, and the picker opens at the end.
  if (media && selectedMediaType_ == type) {
    render();
  } else {
    // Data, thumbnail and name are dropped together. This also matters for text stories, since
    // performPublish decides on an upload by the data and name alone.
    selectedMediaData_.reset();
    selectedThumbnailData_.reset();
    selectedMediaFileName_.reset();
    mediaImageView_->setImage(nullptr);
    render();
    if (!media) return;
  }
  // Choosing photo or video with nothing picked yet opens the picker at once, without a tap on the
  // media button.
  if (!selectedMediaData_) selectMedia();
}

void Composer::selectMedia() {
  const int segment = contentTypeControl_->selectedSegmentIndex();
  // A text story has no media to pick, and no segment may be selected at all.
  if (segment != 1 && segment != 2) return;
  // Recorded before the picker appears, so it names the kind asked for even if the pick is
  // cancelled.
  selectedMediaType_ = selectedContentType();
  platform::pickers::PhotoPickerConfiguration configuration;
  configuration.selectionLimit = 1;
  configuration.filter = segment == 1 ? platform::pickers::PhotoFilter::images
                                      : platform::pickers::PhotoFilter::videos;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::pickers::Pickers::shared().presentPhotoPicker(
      *this, configuration, [weak](std::vector<PickedItem> results) {
        if (auto self = StoryComposerLock(weak)) self->pickerDidFinishPicking(std::move(results));
      });
}

void Composer::pickerDidFinishPicking(std::vector<PickedItem> results) {
  // An empty result leaves the fields alone, so backing out of a second pick keeps the first one.
  if (results.empty()) return;
  const PickedItem item = results.front();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The segment selects the loading route: a photo arrives as bytes, a video as a file path
  // because its thumbnail is made from the file.
  if (contentTypeControl_->selectedSegmentIndex() == 1) {
    // Read with the picker's size limit, off the main thread.
    item.loadDataRepresentation(
        platform::pickers::ContentType::image,
        [weak](std::optional<std::string> data, std::optional<PickerError> error) {
          // The fields and views are changed on the main queue only; the lambda is mutable so that
          // the bytes can be moved on rather than copied.
          platform::dispatch::MainQueue().Async(
              [weak, data = std::move(data), error = std::move(error)]() mutable {
                if (auto self = StoryComposerLock(weak))
                  self->applyPickedImage(std::move(data), error);
              });
        });
    return;
  }
  item.loadFileRepresentation(
      platform::pickers::ContentType::movie,
      [weak](std::optional<std::string> path, std::optional<PickerError> error) {
        std::optional<std::string> bytes;
        std::optional<std::string> thumbnail;
        // The path is used only inside this callback. What crosses to the main queue is the bytes,
        // the thumbnail and the error.
        if (path) {
          PickerError readError;
          bytes = platform::pickers::ReadPickedFile(*path, &readError);
          // The read error replaces the loader's, which lets PickFailure show the reason for a
          // file over the limit.
          if (!bytes) error = readError;
          // Made only once the bytes were read, and it may come back empty; applyPickedVideo
          // accepts a video without one.
          if (bytes) thumbnail = makeStoryVideoThumbnail(*path);
        }
        platform::dispatch::MainQueue().Async([weak, bytes = std::move(bytes),
                                               thumbnail = std::move(thumbnail),
                                               error = std::move(error)]() mutable {
          if (auto self = StoryComposerLock(weak)) {
            self->applyPickedVideo(std::move(bytes), std::move(thumbnail), error);
          }
        });
      });
}

void Composer::applyPickedImage(std::optional<std::string> bytes,
                                std::optional<PickerError> error) {
  // Bytes that are missing, empty or not decodable as an image all end as null. No field has
  // changed by then, so a failed pick leaves the earlier one usable.
  std::shared_ptr<UIImage> image = bytes && !bytes->empty() ? ImageForScreen(*bytes) : nullptr;
  if (!image) {
    presentError(ComposerError::failed(PickFailure(error, "无法读取照片")));
    return;
  }
  selectedMediaType_ = QuorvelStoryContentType::image;
  selectedThumbnailData_.reset();
  // Named for what the bytes are: they are uploaded as picked.
  selectedMediaFileName_ =
      "story-" + platform::foundation::NewUuidString() + StoryPhotoExtension(*bytes);
  // Moved only now, because decoding the image and choosing the file extension both read the bytes
  // above.
  selectedMediaData_ = std::move(bytes);
  mediaImageView_->setImage(std::move(image));
  render();
}

void Composer::applyPickedVideo(std::optional<std::string> bytes,
                                std::optional<std::string> thumbnail,
                                std::optional<PickerError> error) {
  // Unlike a photo, a video is checked only for having bytes; it is not decoded here. On failure
  // the earlier selection stays.
  if (!bytes || bytes->empty()) {
    presentError(ComposerError::failed(PickFailure(error, "无法读取视频")));
    return;
  }
  selectedMediaType_ = QuorvelStoryContentType::video;
  selectedMediaData_ = std::move(bytes);
  selectedThumbnailData_ = std::move(thumbnail);
  selectedMediaFileName_ = "story-" + platform::foundation::NewUuidString() + ".mov";
  // Without a thumbnail the image is cleared, so no earlier picture remains; the card then shows
  // its gradient and the video badge, which depends on the data alone.
  mediaImageView_->setImage(selectedThumbnailData_ ? ImageForScreen(*selectedThumbnailData_)
                                                   : nullptr);
  render();
}

void Composer::selectAudience() {
  auto sheet =
      UIAlertController::make("动态可见范围", "好友可见的动态会显示在好友的 Stories 头像环中",
                              UIAlertControllerStyle::actionSheet);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Builds the handler for one choice. It stores the visibility and renders, which is what updates
  // the audience button's title.
  auto choose = [weak](QuorvelStoryVisibility visibility) {
    return [weak, visibility](UIAlertAction&) {
      auto self = StoryComposerLock(weak);
      if (!self) return;
      self->selectedVisibility_ = visibility;
      self->render();
    };
  };
  sheet->addAction(UIAlertAction::make("好友可见", UIAlertActionStyle::defaultStyle,
                                       choose(QuorvelStoryVisibility::friends)));
  sheet->addAction(UIAlertAction::make("仅自己可见", UIAlertActionStyle::defaultStyle,
                                       choose(QuorvelStoryVisibility::private_)));
  // Has no handler, so cancelling keeps the current visibility.
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

// Shared by the checks in publish, the failed picks and finishPublishWithError. It only shows the
// alert; resetting isPublishing_ is left to the caller.
void Composer::presentError(const ComposerError& error) {
  auto alert =
      UIAlertController::make("发布失败", error.description(), UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("知道了", UIAlertActionStyle::defaultStyle));
  present(alert, true);
}

void Composer::publish() {
  // A second tap while a run is active is ignored, so one story is not uploaded twice in parallel.
  if (isPublishing_) return;
  const QuorvelStoryContentType type = selectedContentType();
  std::string text = trimmedText();
  // Both checks come before isPublishing_ is raised, so returning early leaves nothing to undo.
  if (type == QuorvelStoryContentType::text && text.empty()) {
    presentError(ComposerError::missingText());
    return;
  }
  if (type != QuorvelStoryContentType::text && !selectedMediaData_) {
    presentError(ComposerError::missingMedia());
    return;
  }
  // Set before the task starts and lowered only in finishPublishWithError, so a failing path in
  // performPublish has to end there or the button stays disabled.
  isPublishing_ = true;
  publishItem_->setEnabled(false);
  navigationItem().setRightBarButtonItem(publishItem_);
  // A text story uploads nothing and would have no progress to show.
  progressView_->setHidden(type == QuorvelStoryContentType::text);
  // Clears what an earlier failed attempt left on the bar.
  progressView_->setProgress(0);
  // render is not called here, so the column must be laid out directly to make room for the bar.
  viewDidLayoutSubviews();
  performPublish(type, std::move(text));
}

void Composer::setProgress(double progress) { progressView_->setProgress(progress); }

void Composer::performPublish(QuorvelStoryContentType type, std::string text) {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  StartMainActorTask([weak, type, text]() -> Async<void> {
    // The run keeps the screen until it ends.
    std::shared_ptr<Composer> self = StoryComposerLock(weak);
    if (!self) co_return;
    std::shared_ptr<QuorvelSessionStore> store = self->store_;
    // Maps one upload's 0 to 1 onto its part of the bar. The media fills 0 to kMediaShare and the
    // thumbnail the rest, so halfway through the thumbnail the bar stands midway between
    // kMediaShare and 1. Reports hop to the main queue and hold the screen weakly.
    auto progress = [weak](double base, double share) {
      return [weak, base, share](double fraction) {
        platform::dispatch::MainQueue().Async([weak, base, share, fraction] {
          if (auto screen = StoryComposerLock(weak)) screen->setProgress(base + share * fraction);
        });
      };
    };
    std::optional<std::string> mediaUrl;
    std::optional<std::string> thumbnailUrl;
    // Skipped for a text story, whose media contentTypeChanged has cleared; mediaUrl then stays
    // empty.
    if (self->selectedMediaData_ && self->selectedMediaFileName_) {
      QuorvelIMResult<std::string> uploaded = co_await store->uploadStoryMedia(
          *self->selectedMediaData_, *self->selectedMediaFileName_, type, progress(0, kMediaShare));
      // A failed upload ends the run before publishStory, so no story is created without its
      // media. The URLs are locals, so another try uploads from the start.
      if (!uploaded.ok()) {
        self->finishPublishWithError(UploadErrorText(uploaded));
        co_return;
      }
      mediaUrl = *uploaded.value;
    }
    // The thumbnail goes up as an image although the story is a video. If it exists and its upload
    // fails, the whole publish fails too.
    if (type == QuorvelStoryContentType::video && self->selectedThumbnailData_) {
      const std::string name = "story-thumbnail-" + platform::foundation::NewUuidString() + ".jpg";
      QuorvelIMResult<std::string> uploaded = co_await store->uploadStoryMedia(
          *self->selectedThumbnailData_, name, QuorvelStoryContentType::image,
          progress(kMediaShare, 1 - kMediaShare));
      if (!uploaded.ok()) {
        self->finishPublishWithError(UploadErrorText(uploaded));
        co_return;
      }
      thumbnailUrl = *uploaded.value;
    }
    // Typed text is sent only with a text story, so words left in the hidden text view do not go
    // out with a photo or video. The visibility is read here, after the uploads.
    QuorvelStoryPublishRequest request(
        type,
        type == QuorvelStoryContentType::text ? std::optional<std::string>(text) : std::nullopt,
        mediaUrl, thumbnailUrl, self->selectedVisibility_, kTimeToLive);
    std::optional<QuorvelStory> published = co_await store->publishStory(std::move(request));
    if (published) {
      // isPublishing_ stays raised on success, so taps during the closing animation do nothing.
      self->dismiss(true);
      co_return;
    }
    // publishStory returns only an empty optional on failure; the reason is read from the store,
    // with a general text when that is missing or empty.
    const std::optional<std::string>& message = store->storyErrorMessage.get();
    self->finishPublishWithError(message && !message->empty() ? *message : "发布失败");
  });
}

// The flag is lowered and the bar hidden before render, because render uses the flag to enable the
// button and its layout pass closes the gap left by the bar. Text and media are kept, so the
// person can publish again.
void Composer::finishPublishWithError(const std::string& message) {
  isPublishing_ = false;
  progressView_->setHidden(true);
  render();
  // Closed while publishing: nobody is left to read the alert.
  if (view()->window() == nullptr) return;
  presentError(ComposerError::failed(message));
}
