/*
 * Shows a voice message as a row of play button, waveform, length and speed badge, and fetches the
 * sound when it is first needed. A tap runs handlePlay, which hands a usable local file to onPlay
 * or starts a load whose answer arrives in finishDownload. The two share download_serial_,
 * remoteMediaTask and the button's enabled state: cancelDownload, run by configure and
 * resetForReuse, raises the serial so that late answers for an earlier message are ignored. The
 * view must be owned by a shared_ptr before configure, since the button and the load hold it
 * weakly.
 */
#include "Quorvel/MessageViews/QuorvelVoiceMessageView.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardDownload.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

namespace {

// 99:59, the longest length "%02d:%02d" shows in its two places.
constexpr int64_t kLongestShownDuration = 99 * 60 + 59;

// The same bars are drawn for every message; they are not taken from the sound. The tallest, 20,
// equals the height of the waveform stack. With 2-point bars and 3-point gaps, the 17 bars take 17
// * 2 + 16 * 3 = 82 points.
constexpr double kBarHeights[] = {7, 12, 18, 10, 16, 8, 14, 20, 11, 17, 8, 15, 19, 10, 16, 12, 7};

// A whole decimal number with an optional sign and nothing else; none when it
// does not fit 64 bits.
std::optional<int64_t> DecimalInteger(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large sets the error, and a leftover character leaves end short of the text:
  // "12a" stops after "12" and gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first run of number characters, as the platform counts them (other
// scripts' digits and numerals included; those then do not read as a number).
std::optional<std::string> FirstNumberRun(const std::string& text) {
  std::string run;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    // Moves i past one whole character and gives a negative c for malformed UTF-8, which counts as
    // no number and so ends a run. In "约12秒" the run is "12".
    U8_NEXT(text.data(), i, length, c);
    const bool number = c >= 0 && u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
    if (number) {
      run.append(text, start, i - start);
    } else if (!run.empty()) {
      return run;
    }
  }
  if (run.empty()) return std::nullopt;
  return run;
}

// Empty pieces are kept, so n colons give n + 1 pieces: "1::5" gives "1", "" and "5". The pieces
// point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
}

// The path of a file address or of a plain path.
std::string PathOf(const std::string& fileURL) {
  constexpr std::string_view kScheme = "file://";
  if (fileURL.compare(0, kScheme.size(), kScheme) == 0) return fileURL.substr(kScheme.size());
  return fileURL;
}

// A voice file is of use only when it is there and holds something: a cache
// cleared or a write broken off leaves none or an empty one.
bool IsPlayableFile(const std::string& fileURL) {
  std::error_code error;
  // The overload with an error code does not throw; a missing file is reported through error and
  // counts as not playable.
  const auto size = std::filesystem::file_size(PathOf(fileURL), error);
  return !error && size > 0;
}

}  // namespace

// Adds the inset on both sides of the text and keeps the height at 18 or more, twice the length
// label's corner radius of 9, so that its ends stay round.
ui::CGSize QuorvelVoiceMessageView::PaddingLabel::sizeThatFits(ui::CGSize size) const {
  const ui::CGSize text = UILabel::sizeThatFits(size);
  return {text.width + 2 * horizontalInset, std::max(text.height, 18.0)};
}

QuorvelVoiceMessageView::QuorvelVoiceMessageView(ui::CGRect frame, MediaLoad mediaLoad)
    : contentStack(std::make_shared<ui::UIStackView>()),
      playButton(ui::UIButton::make(ui::UIButtonType::system)),
      waveformStack(std::make_shared<ui::UIStackView>()),
      durationLabel(std::make_shared<PaddingLabel>()),
      speedLabel(std::make_shared<PaddingLabel>()),
      media_load_(std::move(mediaLoad)) {
  // A loader passed in by the caller wins; the shared one is only the default.
  if (!media_load_) {
    media_load_ = [](const std::string& url, const std::string& extension,
                     std::function<void(std::optional<std::string>)> completion) {
      return QuorvelRemoteMediaLoader::shared()->loadMedia(url, extension, std::move(completion));
    };
  }
  setFrame(frame);
  setBackgroundColor(ui::UIColor::clear());
  // As an element of its own, the view would hide the play button inside it from assistive
  // technology.
  setIsAccessibilityElement(false);
  setAccessibilityIdentifier("voiceMessage");

  contentStack->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentStack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  contentStack->setAlignment(ui::UIStackViewAlignment::center);
  contentStack->setSpacing(8);

  playButton->setCornerRadius(16);
  playButton->setImage(templateSymbol("play.fill"));
  playButton->setAccessibilityIdentifier("voiceMessagePlayButton");

  waveformStack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  waveformStack->setAlignment(ui::UIStackViewAlignment::center);
  waveformStack->setSpacing(3);

  durationLabel->setFont(ui::UIFont::monospacedDigitSystemFont(10, ui::UIFontWeight::medium));
  durationLabel->setText("00:00");
  durationLabel->setTextAlignment(ui::NSTextAlignment::center);
  durationLabel->setCornerRadius(9);
  durationLabel->setClipsToBounds(true);
  speedLabel->setFont(ui::UIFont::monospacedDigitSystemFont(10, ui::UIFontWeight::semibold));
  speedLabel->setText("1x");
  speedLabel->setTextAlignment(ui::NSTextAlignment::center);
  speedLabel->setCornerRadius(7);
  speedLabel->setClipsToBounds(true);

  for (const auto& piece : std::vector<std::shared_ptr<ui::UIView>>{playButton, waveformStack,
                                                                    durationLabel, speedLabel}) {
    piece->setTranslatesAutoresizingMaskIntoConstraints(false);
    contentStack->addArrangedSubview(piece);
  }
  // The length label gets no size here; its width follows its text through PaddingLabel's
  // sizeThatFits.
  std::vector<ui::Constraint> sizes = {
      playButton->widthAnchor().constraintEqualToConstant(32),
      playButton->heightAnchor().constraintEqualToConstant(32),
      waveformStack->heightAnchor().constraintEqualToConstant(20),
      speedLabel->widthAnchor().constraintEqualToConstant(24),
      speedLabel->heightAnchor().constraintEqualToConstant(18),
  };
  for (double height : kBarHeights) {
    auto bar = std::make_shared<ui::UIView>();
    bar->setCornerRadius(1);
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    waveformStack->addArrangedSubview(bar);
    sizes.push_back(bar->widthAnchor().constraintEqualToConstant(2));
    sizes.push_back(bar->heightAnchor().constraintEqualToConstant(height));
  }
  ui::NSLayoutConstraint::activateConstraints(sizes);

  // Only the leading one joins the list below. The trailing one stays inactive until configure
  // picks a side, and the two inequalities keep the content inside the view whichever side is
  // chosen.
  contentLeadingConstraint = contentStack->leadingAnchor().constraintEqualToAnchor(leadingAnchor());
  contentTrailingConstraint =
      contentStack->trailingAnchor().constraintEqualToAnchor(trailingAnchor());
  setLateContent(
      contentStack,
      {
          contentStack->topAnchor().constraintEqualToAnchor(topAnchor()),
          contentStack->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
          contentStack->leadingAnchor().constraintGreaterThanOrEqualToAnchor(leadingAnchor()),
          contentStack->trailingAnchor().constraintLessThanOrEqualToAnchor(trailingAnchor()),
          contentLeadingConstraint,
      });
}

QuorvelVoiceMessageView::~QuorvelVoiceMessageView() {
  if (remoteMediaTask) remoteMediaTask->Cancel();
}

// The width never exceeds what is offered, and the height never falls below the 32-point play
// button.
ui::CGSize QuorvelVoiceMessageView::sizeThatFits(ui::CGSize size) const {
  const ui::CGSize fit = contentStack->sizeThatFits(size);
  return {std::min(size.width, fit.width), std::max(fit.height, 32.0)};
}

// Reads text with a colon as minutes and seconds, and other text as seconds from its first run of
// digits. "1:05" and "65" both give "01:05", "2:75" is held at "02:59", and text without a number
// gives "00:00".
std::string QuorvelVoiceMessageView::durationText(const std::string& text) {
  const std::string trimmed = QuorvelTrimmed(text);
  int64_t total = 0;
  if (trimmed.find(':') != std::string::npos) {
    const auto pieces = SplitAtColons(trimmed);
    // A colon was found, so there are at least two pieces and the index is valid. Only the last
    // two pieces are read; one that is not a number counts as 0.
    int64_t minutes = DecimalInteger(pieces[pieces.size() - 2]).value_or(0);
    minutes = std::max<int64_t>(minutes, 0);
    const int64_t seconds = std::clamp<int64_t>(DecimalInteger(pieces.back()).value_or(0), 0, 59);
    // Minutes beyond what 64 bits hold as seconds stop at the largest.
    constexpr int64_t kMaxMinutes = (std::numeric_limits<int64_t>::max() - 59) / 60;
    // Limiting the minutes before multiplying keeps the sum within 64 bits; a value that large is
    // then turned into 0 by the check below.
    total = std::min(minutes, kMaxMinutes) * 60 + seconds;
  } else if (auto run = FirstNumberRun(trimmed)) {
    // The run carries no sign, so total cannot be negative. Digits of other scripts, or a run too
    // long for 64 bits, give 0.
    total = DecimalInteger(*run).value_or(0);
  }
  // Past what the label's minutes and seconds can show, the length is no
  // voice's: it reads as unknown.
  if (total > kLongestShownDuration) total = 0;
  char out[48];
  std::snprintf(out, sizeof out, "%02" PRId64 ":%02" PRId64, total / 60, total % 60);
  return out;
}

std::string QuorvelVoiceMessageView::remoteFileExtension(const std::string& urlString) {
  return remoteMediaFileExtension(QuorvelMessageContentKind::Case::audio, urlString);
}

void QuorvelVoiceMessageView::cancelDownload() {
  // Raised before Cancel, so that an answer already on its way, or one given during the
  // cancelling, no longer matches and is dropped. Such an answer does not enable the button
  // either, which is why that is done here.
  ++download_serial_;
  if (remoteMediaTask) remoteMediaTask->Cancel();
  remoteMediaTask.reset();
  playButton->setEnabled(true);
}

void QuorvelVoiceMessageView::configure(bool isOutgoing,
                                        const std::optional<std::string>& durationText,
                                        const std::optional<std::string>& localFile,
                                        const std::optional<std::string>& remoteMediaURL,
                                        std::function<void(const std::string&)> play,
                                        std::function<void()> remoteMediaError) {
  attachContent();
  // Ends the previous message's load before the fields it would be checked against are replaced.
  cancelDownload();
  localFileURL = localFile;
  // An address of nothing but spaces becomes empty, which here and in handlePlay counts as having
  // none.
  configuredRemoteMediaURL =
      remoteMediaURL ? std::optional<std::string>(QuorvelTrimmed(*remoteMediaURL)) : std::nullopt;
  onPlay = std::move(play);
  onRemoteMediaError = std::move(remoteMediaError);
  // Installed here, where the view is shared and can be held weakly.
  playButton->removeAllActions();
  std::weak_ptr<ui::UIView> weak = weak_from_this();
  playButton->addAction(ui::UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelVoiceMessageView>(weak.lock())) {
      self->handlePlay();
    }
  });

  const ui::UIColor white = ui::UIColor::white();
  const ui::UIColor ink = isOutgoing ? white : Theme::accent();
  playButton->setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.3) : Theme::accent());
  playButton->setTintColor(white);
  const ui::UIColor badge =
      isOutgoing ? white.withAlphaComponent(0.16) : Theme::accent().withAlphaComponent(0.08);
  for (const auto& label : {durationLabel, speedLabel}) {
    label->setTextColor(ink);
    label->setBackgroundColor(badge);
  }
  for (const auto& bar : waveformStack->arrangedSubviews()) bar->setBackgroundColor(ink);

  // The class name is needed because the parameter durationText hides the static method of the
  // same name.
  durationLabel->setText(QuorvelVoiceMessageView::durationText(durationText.value_or("")));
  // Only asks whether an address is given. Whether the local file is really there is checked at
  // the tap, in handlePlay.
  const bool playable =
      localFileURL.has_value() || (configuredRemoteMediaURL && !configuredRemoteMediaURL->empty());
  playButton->setAccessibilityLabel(playable ? "播放语音" : "语音消息");
  setAccessibilityLabel("语音消息，" + (durationLabel->text().empty() ? std::string("00:00")
                                                                      : durationLabel->text()));

  // After these two lines exactly one side is pinned: leading for incoming messages, trailing for
  // outgoing ones. Both must be set before the layout below runs.
  contentLeadingConstraint->setActive(!isOutgoing);
  contentTrailingConstraint->setActive(isOutgoing);
  setNeedsLayout();
  layoutIfNeeded();
}

// The button keeps its action, but with no file, address or callbacks a tap does nothing until the
// next configure. Clearing the callbacks also releases whatever they captured.
void QuorvelVoiceMessageView::resetForReuse() {
  cancelDownload();
  configuredRemoteMediaURL.reset();
  localFileURL.reset();
  onPlay = nullptr;
  onRemoteMediaError = nullptr;
}

void QuorvelVoiceMessageView::handlePlay() {
  // Checked at every tap, since a file can vanish between two plays; the remote address, if there
  // is one, is then loaded instead.
  if (localFileURL && IsPlayableFile(*localFileURL)) {
    if (onPlay) onPlay(*localFileURL);
    return;
  }
  if (configuredRemoteMediaURL && !configuredRemoteMediaURL->empty()) {
    // A load is already running, and its answer will start playback.
    if (remoteMediaTask) return;
    // Has to come before the load: a cached file can answer inside the call and enable the button,
    // and disabling it afterwards would leave it stuck.
    playButton->setEnabled(false);
    const std::string address = *configuredRemoteMediaURL;
    const uint64_t serial = ++download_serial_;
    std::weak_ptr<ui::UIView> weak = weak_from_this();
    auto task = media_load_(address, remoteFileExtension(address),
                            [weak, serial, address](std::optional<std::string> file) {
                              auto self =
                                  std::static_pointer_cast<QuorvelVoiceMessageView>(weak.lock());
                              if (self) self->finishDownload(serial, address, std::move(file));
                            });
    // A cached file has answered by now, without a task, and left the
    // button enabled.
    if (serial == download_serial_ && !playButton->isEnabled()) remoteMediaTask = std::move(task);
    return;
  }
  if (onRemoteMediaError) onRemoteMediaError();
}

void QuorvelVoiceMessageView::finishDownload(uint64_t serial, const std::string& urlString,
                                             std::optional<std::string> fileURL) {
  // The serial rejects answers to a load that was cancelled or already finished, and the address
  // makes sure that the answer belongs to the message now shown.
  if (serial != download_serial_ || !configuredRemoteMediaURL ||
      *configuredRemoteMediaURL != urlString) {
    return;
  }
  // Uses up the serial, so a second answer to the same load is ignored. All state is settled
  // before the callbacks below, which may configure or reset this view.
  ++download_serial_;
  remoteMediaTask.reset();
  playButton->setEnabled(true);
  if (!fileURL) {
    if (onRemoteMediaError) onRemoteMediaError();
    return;
  }
  // Remembered so that the next tap plays this file without loading it again, as long as it is
  // still there and not empty.
  localFileURL = fileURL;
  if (onPlay) onPlay(*fileURL);
}
