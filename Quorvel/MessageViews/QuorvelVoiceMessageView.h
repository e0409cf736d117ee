// A voice message inside its bubble: a round play button, a fixed waveform,
// the duration and a "1x" badge, hugging the bubble edge of its side. A tap
// hands the audio file to the owner, which plays it; a message whose file is
// not on the device yet (or no longer, or only as an empty file) is first
// fetched through the media loader, the button disabled exactly while that
// runs. A configure or a reuse stops a running fetch and enables the button
// again; whatever that fetch answers later is ignored. Main thread only.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELVOICEMESSAGEVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELVOICEMESSAGEVIEW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "platform/http/http_task.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

class QuorvelVoiceMessageView : public QuorvelLateContentView {
 public:
  // A label 5 points wider on either side than its text, and at least 18
  // high. Its text is centred, so it sits inside those insets as drawn.
  class PaddingLabel : public platform::uikit::UILabel {
   public:
    platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
    double horizontalInset = 5;
  };

  // The media loader's call: the address, the file extension to keep it
  // under and the completion (the cached file's path, or none); returns the
  // running download, none when it answered at once.
  using MediaLoad = std::function<std::shared_ptr<platform::http::HttpTask>(
      const std::string& urlString, const std::string& fileExtension,
      std::function<void(std::optional<std::string> fileURL)> completion)>;

  // Without |mediaLoad|, the process's media loader.
  explicit QuorvelVoiceMessageView(platform::uikit::CGRect frame = {},
                                   MediaLoad mediaLoad = nullptr);
  ~QuorvelVoiceMessageView() override;

  void configure(bool isOutgoing, const std::optional<std::string>& durationText,
                 const std::optional<std::string>& localFileURL,
                 const std::optional<std::string>& remoteMediaURL,
                 std::function<void(const std::string& fileURL)> play,
                 std::function<void()> remoteMediaError);
  void resetForReuse();

  // "mm:ss" of a duration text: minutes and seconds around its last ":",
  // else the first run of digits as seconds; "00:00" when nothing reads.
  static std::string durationText(const std::string& text);
  // The address's path extension, "m4a" without one.
  static std::string remoteFileExtension(const std::string& urlString);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  std::function<void(const std::string& fileURL)> onPlay;
  std::function<void()> onRemoteMediaError;
  const std::shared_ptr<platform::uikit::UIStackView> contentStack;
  const std::shared_ptr<platform::uikit::UIButton> playButton;
  const std::shared_ptr<platform::uikit::UIStackView> waveformStack;
  const std::shared_ptr<PaddingLabel> durationLabel;
  const std::shared_ptr<PaddingLabel> speedLabel;
  platform::uikit::Constraint contentLeadingConstraint;
  platform::uikit::Constraint contentTrailingConstraint;
  std::shared_ptr<platform::http::HttpTask> remoteMediaTask;
  std::optional<std::string> configuredRemoteMediaURL;
  std::optional<std::string> localFileURL;

 private:
  void handlePlay();
  void finishDownload(uint64_t serial, const std::string& urlString,
                      std::optional<std::string> fileURL);
  // Stops the running download, if any, and readies the button for a tap.
  void cancelDownload();

  MediaLoad media_load_;
  // Names the download whose answer counts; older answers are dropped.
  uint64_t download_serial_ = 0;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELVOICEMESSAGEVIEW_H_
