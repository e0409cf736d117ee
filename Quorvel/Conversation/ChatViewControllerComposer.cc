// The conversation screen's composer: the growing text input and its draft,
// the send button's look, typing notices, mentions of group members, the
// quote bar and the text send.
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>

#include "Quorvel/AppShell/Loaders/QuorvelPageURL.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

constexpr char kConnected[] = "正常连接";
constexpr char kAllMembersToken[] = "@所有人";
constexpr double kMentionRowHeight = 52;
constexpr double kMentionPickerMaximumHeight = 236;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

icu::UnicodeString Utf16(const std::string& text) { return icu::UnicodeString::fromUTF8(text); }

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A constraint told its constant again still lays its views out anew.
void SetConstant(const Constraint& constraint, double constant) {
  if (constraint->constant() != constant) constraint->setConstant(constant);
}

bool IsMentionBoundary(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t'; }

bool HasWhitespaceOrNewline(const std::string& text) {
  const icu::UnicodeString units = Utf16(text);
  for (int32_t i = 0; i < units.length();) {
    const UChar32 c = units.char32At(i);
    if (platform::foundation::IsWhitespaceOrNewline(static_cast<char32_t>(c))) return true;
    i = units.moveIndex32(i, 1);
  }
  return false;
}

std::string Lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool ChatViewController::isLoneWebAddress(const std::string& text) {
  if (text.empty() || HasWhitespaceOrNewline(text)) return false;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = Lowercased(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  const std::optional<std::string> host = QuorvelPageURLHost(text);
  return host && !host->empty();
}

void ChatViewController::updateComposerState() {
  if (!canPublishInConversation()) {
    readOnlyChannelLabel_->setHidden(false);
    for (UIView* hidden :
         {static_cast<UIView*>(attachmentButton_.get()), static_cast<UIView*>(textView_.get()),
          static_cast<UIView*>(placeholderLabel_.get()), static_cast<UIView*>(sendButton_.get()),
          static_cast<UIView*>(voiceRecordingView_.get())}) {
      hidden->setHidden(true);
    }
    NSLayoutConstraint::deactivateConstraints(voiceRecordingConstraints_);
    SetConstant(composerInputHeightConstraint_, normalComposerInputHeight);
    return;
  }
  readOnlyChannelLabel_->setHidden(true);
  attachmentButton_->setHidden(false);
  textView_->setHidden(false);
  const bool empty = TrimmingWhitespaceAndNewlines(textView_->text()).empty();
  const char* symbol = isRecording_ ? "stop.fill" : empty ? "mic.fill" : "paperplane.fill";
  const char* label = isRecording_ ? "停止录音" : empty ? "录音" : "发送";
  // Setting the image draws the button's icon anew.
  const std::shared_ptr<UIImage> shown = sendButton_->image(UIControlStateNormal);
  if (!shown || shown->name() != symbol) sendButton_->setImage(UIImage::systemImageNamed(symbol));
  if (sendButton_->accessibilityLabel() != label) sendButton_->setAccessibilityLabel(label);
  const bool enabled = !store()->isWorking.get();
  sendButton_->setEnabled(enabled);
  sendButton_->setAlpha(enabled ? 1.0 : 0.45);
  if (isRecording_) {
    // The finger holding the button stays on it until the release sends.
    sendButton_->setHidden(!isLongPressRecording_);
    NSLayoutConstraint::activateConstraints(voiceRecordingConstraints_);
  } else {
    sendButton_->setHidden(false);
    NSLayoutConstraint::deactivateConstraints(voiceRecordingConstraints_);
  }
  updateComposerInputHeight();
  voiceRecordingView_->setHidden(!isRecording_);
}

void ChatViewController::updateComposerInputHeight() {
  const double height =
      textViewHeightConstraint_
          ? std::max(textViewHeightConstraint_->constant() + 10, normalComposerInputHeight)
          : normalComposerInputHeight;
  SetConstant(composerInputHeightConstraint_, isRecording_ ? voiceRecordingInputHeight : height);
  const double radius = isRecording_ ? 0 : std::min(height / 2, 22.0);
  // A new radius repaints the whole input container.
  if (composerInputView_->cornerRadius() != radius) composerInputView_->setCornerRadius(radius);
  relayoutComposer();
}

void ChatViewController::relayoutComposer() {
  // The composer is as tall as its content: the screen places it anew
  // before the composer places its own views.
  if (!isViewLoaded()) return;
  const double before = composerView_->frame().height;
  // While the composer keeps its height nothing else on the screen moves,
  // and the screen's layout is the costly one (its table and cells); inside
  // the composer, the constraints that changed mark the views to place anew.
  if (before > 0 &&
      composerView_->sizeThatFits({composerView_->frame().width, kUnbounded}).height == before) {
    composerView_->layoutIfNeeded();
    return;
  }
  const bool atBottom = isNearBottom();
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
  // A taller composer would cover the newest message the user was reading.
  if (atBottom && before > 0 && composerView_->frame().height > before) scrollToLatestMessage();
}

void ChatViewController::applyTextHeight() {
  SetConstant(textViewHeightConstraint_, fittingTextViewHeight());
  updateComposerInputHeight();
  placeholderLabel_->setHidden(textView_->textLength() > 0 || textView_->isHidden());
}

void ChatViewController::textViewDidChange(UITextView&) {
  applyTextHeight();
  saveDraftSoon();
  updateComposerState();
  reconcileMentions();
  updateMentionPicker();
  sendTypingIfNeeded();
}

void ChatViewController::textViewDidBeginEditing(UITextView&) {
  if (shownComposerPanel() != ComposerPanel::none) hideComposerPanels(true);
  std::weak_ptr<ChatViewController> weak = weakSelf();
  platform::dispatch::MainQueue().Async([weak] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->view()->layoutIfNeeded();
    screen->scrollToLatestMessage();
  });
  updateMentionPicker();
}

void ChatViewController::sendTypingIfNeeded() {
  if (TrimmingWhitespaceAndNewlines(textView_->text()).empty()) return;
  const platform::dispatch::TimePoint now = platform::dispatch::MainQueue().clock().Now();
  if (lastTypingSentAt_ && now - *lastTypingSentAt_ < platform::dispatch::Seconds(1)) return;
  lastTypingSentAt_ = now;
  QuorvelSessionStore& s = *store();
  if (s.connectionState.get() == kConnected) s.nativeIM().sendTyping(conversation_);
}

std::optional<ChatViewController::MentionToken> ChatViewController::currentMentionToken() const {
  if (conversation_.conversationType != 1) return std::nullopt;
  const NSRange selection = textView_->selectedRange();
  if (selection.length != 0) return std::nullopt;
  const icu::UnicodeString text = Utf16(textView_->text());
  const int32_t caret = std::min<int32_t>(int32_t(selection.location), text.length());
  const icu::UnicodeString before(text, 0, caret);
  const int32_t at = before.lastIndexOf(u'@');
  if (at < 0) return std::nullopt;
  if (at > 0 && !IsMentionBoundary(before.charAt(at - 1))) return std::nullopt;
  const icu::UnicodeString query(before, at + 1);
  const std::string queryText = Utf8(query);
  if (HasWhitespaceOrNewline(queryText) || query.indexOf(u'@') >= 0) return std::nullopt;
  return MentionToken{{size_t(at), size_t(caret - at)}, queryText};
}

void ChatViewController::loadMentionCandidates() {
  if (didLoadMentionCandidates_ || conversation_.conversationType != 1) return;
  didLoadMentionCandidates_ = true;
  QuorvelSessionStore& s = *store();
  mentionCandidates_.push_back({"all-members", std::nullopt, "所有人", "提醒群内所有成员", true});
  QuorvelIMServiceInterface* im = s.nativeIM().imService();
  if (im == nullptr) return;
  std::vector<std::shared_ptr<QuorvelGroupMember>> members = s.applyPendingGroupMemberAliases(
      im->getGroupMembers(conversation_.targetId, true), conversation_.targetId);
  std::set<std::string> seen;
  for (const std::shared_ptr<QuorvelGroupMember>& member : members) {
    if (!member || !member->memberUserId) continue;
    const std::string id = TrimmingWhitespaceAndNewlines(*member->memberUserId);
    if (id.empty() || !seen.insert(id).second) continue;
    std::string name = member->alias ? TrimmingWhitespaceAndNewlines(*member->alias) : "";
    if (name.empty()) name = s.displayNameForUser(id);
    if (name.empty()) name = id;
    mentionCandidates_.push_back({"user:" + id, id, name, id, false});
  }
}

void ChatViewController::updateMentionPicker() {
  if (isApplyingMentionSelection_) return;
  const std::optional<MentionToken> token = currentMentionToken();
  std::vector<QuorvelMentionCandidate> shown;
  if (token) {
    loadMentionCandidates();
    for (const QuorvelMentionCandidate& candidate : mentionCandidates_) {
      if (token->query.empty() ||
          QuorvelContainsIgnoringCase(candidate.displayName, token->query) ||
          QuorvelContainsIgnoringCase(candidate.subtitle, token->query)) {
        shown.push_back(candidate);
      }
    }
    mentionTokenRange_ = token->range;
  } else {
    mentionTokenRange_.reset();
  }
  const double height =
      std::min(double(shown.size()) * kMentionRowHeight, kMentionPickerMaximumHeight);
  // Most keystrokes show the same list (mostly none): its table is not
  // reloaded for them.
  if (shown != mentionPickerView_->candidates()) mentionPickerView_->updateCandidates(shown);
  mentionPickerView_->setHidden(shown.empty());
  SetConstant(mentionPickerHeightConstraint_, shown.empty() ? 0 : height);
}

void ChatViewController::reconcileMentions() {
  if (isApplyingMentionSelection_ || mentionType_ == 0) return;
  const std::string text = textView_->text();
  if (mentionType_ == 1) {
    for (auto it = mentionedUserIds_.begin(); it != mentionedUserIds_.end();) {
      const auto candidate =
          std::find_if(mentionCandidates_.begin(), mentionCandidates_.end(),
                       [&](const QuorvelMentionCandidate& c) { return c.userId == *it; });
      const bool kept = candidate != mentionCandidates_.end() &&
                        text.find("@" + candidate->displayName) != std::string::npos;
      it = kept ? std::next(it) : mentionedUserIds_.erase(it);
    }
    if (mentionedUserIds_.empty()) mentionType_ = 0;
  } else if (mentionType_ == 2 && text.find(kAllMembersToken) == std::string::npos) {
    clearMentionState();
  }
}

void ChatViewController::applyMentionSelection(const QuorvelMentionCandidate& candidate) {
  if (!mentionTokenRange_) return;
  const NSRange range = *mentionTokenRange_;
  const std::string inserted = "@" + candidate.displayName + " ";
  icu::UnicodeString text = Utf16(textView_->text());
  text.replace(int32_t(range.location), int32_t(range.length), Utf16(inserted));
  isApplyingMentionSelection_ = true;
  textView_->setText(Utf8(text));
  textView_->setSelectedRange({range.location + Utf16Length(inserted), 0});
  isApplyingMentionSelection_ = false;
  if (candidate.isAllMembers) {
    mentionType_ = 2;
    mentionedUserIds_.clear();
  } else if (candidate.userId) {
    mentionType_ = 1;
    mentionedUserIds_.insert(*candidate.userId);
  }
  mentionTokenRange_.reset();
  mentionPickerView_->setHidden(true);
  mentionPickerHeightConstraint_->setConstant(0);
  applyTextHeight();
  saveDraft(textView_->text());
  updateComposerState();
}

void ChatViewController::clearMentionState() {
  mentionType_ = 0;
  mentionedUserIds_.clear();
  mentionTokenRange_.reset();
  mentionPickerView_->setHidden(true);
  mentionPickerHeightConstraint_->setConstant(0);
}

QuorvelQuotePreview ChatViewController::quotePreviewOf(const QuorvelDisplayMessage& message) {
  QuorvelQuotePreview quote;
  quote.messageUid = message.messageUid;
  quote.senderUserId = message.senderUserId;
  quote.senderDisplayName = message.senderDisplayName;
  quote.messageDigest = message.text.empty() ? message.contentTitle : message.text;
  quote.messageKind = message.contentKind;
  quote.thumbnailData = message.previewThumbnailData;
  quote.thumbnailURL = message.previewThumbnailURL;
  return quote;
}

void ChatViewController::setQuoteDraft(const QuorvelDisplayMessage& message) {
  if (message.messageUid < 1) {
    showToast("消息尚未同步，暂不能引用");
    return;
  }
  quoteDraft_ = quotePreviewOf(message);
  updateQuoteDraftView();
  textView_->becomeFirstResponder();
}

void ChatViewController::clearQuoteDraft() {
  quoteDraft_.reset();
  updateQuoteDraftView();
}

void ChatViewController::updateQuoteDraftView() {
  UIView& composer = *composerView_;
  UIView& input = *composerInputView_;
  composerInputTopConstraint_->setActive(false);
  if (quoteDraft_) {
    if (quoteDraftView_->superview() == nullptr) {
      quoteDraftView_->setTranslatesAutoresizingMaskIntoConstraints(false);
      composer.insertSubview(quoteDraftView_, 0);
      NSLayoutConstraint::activateConstraints({
          quoteDraftView_->leadingAnchor().constraintEqualToAnchor(composer.leadingAnchor(), 12),
          quoteDraftView_->trailingAnchor().constraintEqualToAnchor(composer.trailingAnchor(), -12),
          quoteDraftView_->topAnchor().constraintEqualToAnchor(composer.topAnchor()),
          quoteDraftView_->heightAnchor().constraintEqualToConstant(48),
      });
    }
    quoteDraftView_->setHidden(false);
    quoteDraftView_->configure(*quoteDraft_, false);
    composerInputTopConstraint_ =
        input.topAnchor().constraintEqualToAnchor(quoteDraftView_->bottomAnchor(), 2);
  } else {
    quoteDraftView_->setHidden(true);
    quoteDraftView_->removeFromSuperview();
    composerInputTopConstraint_ =
        input.topAnchor().constraintEqualToAnchor(composer.topAnchor(), 8);
  }
  composerInputTopConstraint_->setActive(true);
  UIView::performWithoutAnimation([this] { relayoutComposer(); });
}

void ChatViewController::insertComposerText(const std::string& text) {
  const NSRange selection = textView_->selectedRange();
  icu::UnicodeString units = Utf16(textView_->text());
  const int32_t start = std::min<int32_t>(int32_t(selection.location), units.length());
  const int32_t length = std::min<int32_t>(int32_t(selection.length), units.length() - start);
  units.replace(start, length, Utf16(text));
  textView_->setText(Utf8(units));
  textView_->setSelectedRange({size_t(start) + Utf16Length(text), 0});
  textViewDidChange(*textView_);
}

void ChatViewController::handleSendButton() {
  if (suppressNextSendButtonTap_) {
    suppressNextSendButtonTap_ = false;
    return;
  }
  if (isLongPressRecording_) return;
  if (!canPublishInConversation()) {
    showToast("仅频道所有者可以发布消息");
    return;
  }
  if (!TrimmingWhitespaceAndNewlines(textView_->text()).empty()) {
    sendMessage();
    return;
  }
  // With nothing typed the button records a voice message.
  if (audioRecorder_) {
    finishVoiceRecording(false);
  } else {
    startVoiceRecording(true);
  }
}

bool ChatViewController::textViewShouldSubmit(UITextView&) {
  if (sendButton_->isEnabled() && !TrimmingWhitespaceAndNewlines(textView_->text()).empty()) {
    handleSendButton();
  }
  return true;
}

void ChatViewController::sendMessage() {
  if (!canPublishInConversation()) {
    showToast("仅频道所有者可以发布消息");
    return;
  }
  const std::string text = TrimmingWhitespaceAndNewlines(textView_->text());
  if (text.empty()) return;
  QuorvelSessionStore& s = *store();
  // Only the mentions whose names are still written go out.
  reconcileMentions();
  const int64_t mentionType = mentionType_;
  std::vector<std::string> userIds(mentionedUserIds_.begin(), mentionedUserIds_.end());
  std::sort(userIds.begin(), userIds.end());
  s.draft.set(text);
  // One's own message is followed to the bottom, wherever the view was.
  personScrolledAway_ = false;
  // Until the link is up the store refuses the text and tells why; what
  // was typed stays in the composer and in the saved draft.
  const bool accepted = s.connectionState.get() == kConnected;
  if (!quoteDraft_ && mentionType == 0 && userIds.empty() && isLoneWebAddress(text)) {
    s.sendLinkMessage(text, conversation_);
  } else {
    s.sendTextMessage(conversation_, quoteDraft_, mentionType, userIds);
  }
  if (!accepted) {
    s.postStateDidChange();
    return;
  }

  UIView::performWithoutAnimation([&] {
    if (isEmojiPickerVisible_ || isStickerPickerVisible_) hideComposerPanels(false);
    quoteDraft_.reset();
    updateQuoteDraftView();
    clearMentionState();
    textView_->setText("");
    textViewHeightConstraint_->setConstant(normalTextViewHeight);
    placeholderLabel_->setHidden(textView_->isHidden());
    saveDraft("");
    updateComposerState();
    view()->layoutIfNeeded();
  });
}
