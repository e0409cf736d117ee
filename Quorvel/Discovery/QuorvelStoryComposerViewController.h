// Where a user writes a text story or picks one photo or video, chooses who
// may see it and publishes it for 24 hours. Media is uploaded through the
// store first (the bar shows the upload), then the story is published; on
// success the screen closes, on failure everything picked and typed stays.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYCOMPOSERVIEWCONTROLLER_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYCOMPOSERVIEWCONTROLLER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "platform/pickers/picked_item.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/button.h"
#include "platform/uikit/gradient_layer.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress_view.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"

// Named here only inside shared_ptr, so the forward declaration is enough for this header.
class QuorvelSessionStore;

// What the error alert says.
struct ComposerError {
  // The factories give only failed a message. The two missing kinds leave it empty, so their
  // wording has to come from description().
  enum class Kind { failed, missingText, missingMedia };
  Kind kind = Kind::failed;
  std::string message;

  static ComposerError failed(std::string message) { return {Kind::failed, std::move(message)}; }
  static ComposerError missingText() { return {Kind::missingText, {}}; }
  static ComposerError missingMedia() { return {Kind::missingMedia, {}}; }
  std::string description() const;
};

// The selection lives in the members below rather than in the store, which is why a failed upload
// or publish can be retried without picking again. A story is either text or one media item, and
// text typed before a switch to photo is not sent with the photo.
class QuorvelStoryComposerViewController : public platform::uikit::UIViewController,
                                           public platform::uikit::UITextViewDelegate {
 public:
  // 24 * 60 * 60; sent as ttlSeconds for text, photo and video stories alike.
  static constexpr int64_t kTimeToLive = 86400;  // seconds
  // The share of the bar the media upload fills; a video's thumbnail fills
  // the rest.
  static constexpr double kMediaShare = 0.75;

  explicit QuorvelStoryComposerViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // Actions.
  void dismissComposer();
  // Ignores a second call while a publish is running, and refuses a media story with nothing
  // picked by showing the missingMedia alert. It must check for itself, since it can be called
  // while the bar button is disabled.
  void publish();
  void dismissTextInput();
  // Moving to another kind drops the picked media and opens the picker for the new kind at once,
  // so cancelling that picker leaves nothing selected.
  void contentTypeChanged();
  void selectMedia();
  // Stays usable during an upload; the choice then applies to the publish already under way.
  void selectAudience();
  void textViewDidChange(platform::uikit::UITextView& view) override;
  // An empty list means the picker was cancelled. The picked file is read off the main queue, so
  // hasSelectedMedia() turns true some time after this returns.
  void pickerDidFinishPicking(std::vector<platform::pickers::PickedItem> results);

  void render();
  void presentError(const ComposerError& error);

  // What the screen holds, for its owner and tests.
  QuorvelStoryContentType selectedContentType() const;
  QuorvelStoryVisibility selectedVisibility() const { return selectedVisibility_; }
  const std::optional<std::string>& selectedMediaFileName() const { return selectedMediaFileName_; }
  const std::optional<std::string>& selectedThumbnailData() const { return selectedThumbnailData_; }
  bool hasSelectedMedia() const { return selectedMediaData_.has_value(); }
  bool isPublishing() const { return isPublishing_; }
  const std::shared_ptr<platform::uikit::UIProgressView>& progressView() const {
    return progressView_;
  }
  const std::shared_ptr<platform::uikit::UIBarButtonItem>& publishItem() const {
    return publishItem_;
  }

 private:
  // Kind and text are fixed when the publish starts. The audience is not a parameter because
  // selectedVisibility_ is read only after the uploads.
  void performPublish(QuorvelStoryContentType type, std::string text);
  void finishPublishWithError(const std::string& message);
  void applyPickedImage(std::optional<std::string> bytes,
                        std::optional<platform::pickers::PickerError> error);
  void applyPickedVideo(std::optional<std::string> bytes, std::optional<std::string> thumbnail,
                        std::optional<platform::pickers::PickerError> error);
  // Takes the position on the whole bar: a half-sent video stands at 0.5 * 0.75 = 0.375, and its
  // half-sent thumbnail at 0.75 + 0.5 * 0.25 = 0.875.
  void setProgress(double progress);
  std::string trimmedText() const;

  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UIView> previewCard_;
  std::shared_ptr<platform::uikit::CAGradientLayer> previewGradient_;
  std::shared_ptr<platform::uikit::UITextView> textView_;
  std::shared_ptr<platform::uikit::UILabel> textPlaceholder_;
  std::shared_ptr<platform::uikit::UIImageView> mediaImageView_;
  std::shared_ptr<platform::uikit::UIImageView> videoBadge_;
  std::shared_ptr<platform::uikit::UISegmentedControl> contentTypeControl_;
  std::shared_ptr<platform::uikit::UIButton> audienceButton_;
  std::shared_ptr<platform::uikit::UIButton> mediaButton_;
  std::shared_ptr<platform::uikit::UIStackView> previewActionRow_;
  std::shared_ptr<platform::uikit::UILabel> helperLabel_;
  std::shared_ptr<platform::uikit::UIProgressView> progressView_;
  std::shared_ptr<platform::uikit::UIBarButtonItem> publishItem_;
  QuorvelStoryVisibility selectedVisibility_ = QuorvelStoryVisibility::friends;
  std::optional<QuorvelStoryContentType> selectedMediaType_;
  // These bytes alone decide hasSelectedMedia(). A photo publishes without a thumbnail, while a
  // video's thumbnail is uploaded after the video itself.
  std::optional<std::string> selectedMediaData_;
  std::optional<std::string> selectedThumbnailData_;
  std::optional<std::string> selectedMediaFileName_;
  bool isPublishing_ = false;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYCOMPOSERVIEWCONTROLLER_H_
