// The screen of one conversation: its messages as a table of day rows, an
// unread marker and message rows, a header in the navigation bar (back
// button with the unread count, avatar, title, subtitle, info button) and
// the composer at the bottom. It keeps no copy of the messages: every
// render reads the store's list of the conversation, rebuilds the rows and
// applies their difference to the table, without animation, at most once
// per burst of store changes. Main queue only.
//
// The screen's parts live in files of their own: construction and life
// cycle (ChatViewController.cc), rows and rendering (ChatViewControllerRows),
// the header (ChatViewControllerHeader), the message cells
// (ChatViewControllerCells), the composer (ChatViewControllerComposer), voice
// recording and playback (ChatViewControllerVoice), what taps on a message
// open (ChatViewControllerTaps) and the ways out to the conversation's
// details, its search and forwarding (ChatViewControllerInfo).
#ifndef QUORVEL_CONVERSATION_CHATVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATION_CHATVIEWCONTROLLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/Conversation/Support/ChatDisplayRow.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentPanelView.h"
#include "Quorvel/Conversation/Support/QuorvelEmojiPickerView.h"
#include "Quorvel/Conversation/Support/QuorvelMentionCandidate.h"
#include "Quorvel/Conversation/Support/QuorvelMentionPickerView.h"
#include "Quorvel/Conversation/Support/QuorvelMentionTarget.h"
#include "Quorvel/Conversation/Support/QuorvelMessageGroupPosition.h"
#include "Quorvel/Conversation/Support/QuorvelQuotePreviewView.h"
#include "Quorvel/Conversation/Support/QuorvelStickerPickerView.h"
#include "Quorvel/Conversation/Support/QuorvelVoicePlayback.h"
#include "Quorvel/MessageViews/QuorvelContentSizedView.h"
#include "Quorvel/MessageViews/QuorvelVoiceRecordingView.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/task_handle.h"
#include "platform/dispatch/timer.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/audio_recorder.h"
#include "platform/pickers/picked_item.h"
#include "platform/uikit/button.h"
#include "platform/uikit/gesture_recognizer.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_view.h"

class QuorvelMessageCell;

// The screens this one opens, made by the app so that each family can land
// on its own; an unset maker opens nothing.
struct ChatScreens {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;
  std::function<Screen(Store, const std::string& userId)> friendDetail;
  std::function<Screen(Store, const QuorvelConversationItem& group)> groupSettings;
  std::function<Screen(Store, const QuorvelChatroomItem&)> chatroomDetail;
  std::function<Screen(Store, const QuorvelChannelItem&)> channelDetail;
  // The details of a conversation of any other type.
  std::function<Screen(Store, const QuorvelConversationItem&)> conversationDetail;
  // The search in |conversation|; |onSelect| gets the message chosen.
  std::function<Screen(Store, const QuorvelConversationItem& conversation,
                       std::function<void(const QuorvelDisplayMessage&)> onSelect)>
      messageSearch;
};

class ChatViewController : public BaseViewController,
                           public platform::uikit::UITableViewDataSource,
                           public platform::uikit::UITableViewDelegate,
                           public platform::uikit::UITextViewDelegate {
 public:
  static constexpr double voiceRecordingInputHeight = 128;
  static constexpr double normalComposerInputHeight = 44;
  static constexpr double normalTextViewHeight = 24;
  static constexpr double maximumTextViewHeight = 64;
  static constexpr int64_t messageHistoryPageSize = 100;
  // The microphone button on a machine without any sound input.
  static constexpr char kNoMicrophoneText[] = "本机没有可用的麦克风，无法录音";
  // How long a burst of store changes is gathered into one render.
  static constexpr double kRenderDelaySeconds = 0.08;
  // How often typing writes the draft to the IM store.
  static constexpr double kDraftSaveInterval = 0.3;

  // |channelIsOwned| is the channel screen's knowledge of the user's
  // ownership; none makes the screen look it up in the store.
  ChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                     QuorvelConversationItem conversation, std::optional<bool> channelIsOwned,
                     ChatScreens screens = {});
  ~ChatViewController() override;

  const QuorvelConversationItem& conversation() const { return conversation_; }

  // Life cycle.
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void storeDidChange() override;

  // The conversation's messages as the store holds them, oldest first.
  std::vector<QuorvelDisplayMessage> currentMessages() const;
  // The same without a copy: valid until the store's lists next change.
  const std::vector<QuorvelDisplayMessage>& storedMessages() const;
  bool canPublishInConversation() const;
  bool isNearBottom() const;
  void scrollToLatestMessage();
  void acknowledgeReadIfNeeded();

  // Rows (ChatViewControllerRows.cc). The rows of |messages|: a day row
  // before each new day, the unread marker before the message whose local
  // id is |firstUnreadMessageId| (when positive), a row per message.
  // Day labels are read at |nowMillis|.
  static std::vector<ChatDisplayRow> makeDisplayRows(
      const std::vector<QuorvelDisplayMessage>& messages, int64_t firstUnreadMessageId,
      int64_t nowMillis);
  // The same at the main queue's calendar time.
  std::vector<ChatDisplayRow> makeDisplayRows(
      const std::vector<QuorvelDisplayMessage>& messages) const;
  // The name of a row across renders: "date:" and its text, else
  // "message:" and the local id, else "uid:" and the server id, else the
  // record's id.
  static std::string rowIdentity(const ChatDisplayRow& row);
  void renderMessages(bool followLatest, int64_t focusMessageId);
  // Shows |rows|; true when a message row appeared that was not shown.
  bool applyDisplayRows(std::vector<ChatDisplayRow> rows);
  void refreshVisibleMessageCells();
  void handleMessageDeliveryUpdated();
  void handleMessageReadUpdated();

  // Header (ChatViewControllerHeader.cc).
  void updateConversationHeader();
  void updateNavigationUnreadBadge();
  int64_t otherConversationsUnreadCount() const;
  std::string conversationDisplayTitle() const;
  std::optional<std::string> conversationAvatarURL() const;
  void backButtonTapped();
  // The subtitle under the title for a conversation type.
  static std::string conversationSubtitle(int64_t conversationType, bool typing, bool online);
  struct UnreadBadge {
    bool hidden = true;
    std::string text;             // on the badge
    std::string badgeLabel;       // the badge's accessibility label
    std::string backButtonLabel;  // the back button's accessibility label
  };
  static UnreadBadge unreadBadge(int64_t count);

  // Cells (ChatViewControllerCells.cc). False when the cell showed the
  // message so already.
  bool configureMessageCell(QuorvelMessageCell& cell, const QuorvelDisplayMessage& message,
                            size_t index);
  QuorvelMessageGroupPosition messageGroupPosition(size_t index) const;
  void showMentionTarget(const QuorvelMentionTarget& target);

  // Composer (ChatViewControllerComposer.cc).
  void sendMessage();
  void handleSendButton();
  void updateComposerState();
  void updateComposerInputHeight();
  void setQuoteDraft(const QuorvelDisplayMessage& message);
  // The quote of |message|: its digest is its text, else its content title.
  static QuorvelQuotePreview quotePreviewOf(const QuorvelDisplayMessage& message);
  void clearQuoteDraft();
  void updateQuoteDraftView();
  void insertComposerText(const std::string& text);
  void applyMentionSelection(const QuorvelMentionCandidate& candidate);
  void clearMentionState();
  // Whether |text| goes out as a link message: one http or https address
  // with a host and nothing else.
  static bool isLoneWebAddress(const std::string& text);

  // Menus and swipes (ChatViewControllerMenus.cc). A message row that is not
  // a redacted notice has a menu of the actions the store allows on it now,
  // and, once the server has its id, a leading swipe that quotes it. The
  // actions keep the screen weakly and work on the record the row showed.
  std::optional<platform::uikit::UIContextMenuConfiguration> messageContextMenuConfiguration(
      size_t row);
  std::optional<platform::uikit::UISwipeActionsConfiguration> quoteSwipeActions(size_t row);
  // In this order: 重试 when retry is allowed, 复制, 撤回 when recall is
  // allowed, 引用, 转发, 删除 when the user may manage the message.
  platform::uikit::UIMenu makeMessageMenu(const QuorvelDisplayMessage& message);
  void copyMessageText(const QuorvelDisplayMessage& message);
  void retryMessage(const QuorvelDisplayMessage& message);
  void confirmDeleteMessage(const QuorvelDisplayMessage& message);
  void deleteMessage(const QuorvelDisplayMessage& message);
  void confirmRecallMessage(const QuorvelDisplayMessage& message);
  void recallMessage(const QuorvelDisplayMessage& message);
  void quoteFromSwipe(const QuorvelDisplayMessage& message);
  void showRetryFailure();
  void showDeleteResult(int64_t code, bool failed);
  void showRecallResult(int64_t code, bool failed);
  // A completion that hands its (code, failed) to |report| in a task of its
  // own on the main queue, unless the screen is gone by then.
  std::function<void(int64_t, bool)> reportActionResult(
      std::function<void(ChatViewController&, int64_t code, bool failed)> report);

  // Paging (ChatViewControllerPaging.cc). Near the top of the list the
  // screen asks the store for the page of messages before the oldest one it
  // shows, one request at a time; the messages on screen keep their place
  // when the page arrives. A page with nothing in it ends paging for the
  // screen, unless the store only refused because it was loading the same
  // conversation's page already.
  void handleMessageListScroll(platform::uikit::UIScrollView& scrollView);
  // The store's answer, handed to the screen on a later turn of the main
  // queue; |height| and |offset| are the table's when the page was asked for.
  static void deliverEarlierMessages(std::weak_ptr<ChatViewController> screen, int64_t added,
                                     bool busy, double height, platform::uikit::CGPoint offset);
  void handleEarlierMessagesLoaded(int64_t added, bool busy, double height, double offsetX,
                                   double offsetY);
  bool isLoadingEarlierMessages() const { return isLoadingEarlierMessages_; }
  bool reachedMessageHistoryStart() const { return reachedMessageHistoryStart_; }
  // The list opened at an anchor reads on toward the newest message, a page
  // at a time, as it nears its bottom.
  void loadLaterMessagesIfNeeded();
  void handleLaterMessagesLoaded(int64_t added);
  bool reachedMessageHistoryEnd() const { return reachedMessageHistoryEnd_; }

  // Attachments (ChatViewControllerAttachments.cc).
  // The panels below the composer, of which at most one is open.
  enum class ComposerPanel { none, attachment, emoji, sticker };
  // What the open photo picker was asked for.
  enum class MediaPickerKind { image, video };
  static constexpr double kComposerPanelAnimationSeconds = 0.22;
  void toggleAttachmentPanel();
  // Shows |panel| (the others closed); with |keepViewsVisible| the views
  // stay shown for an animation that hides the closed ones at its end.
  void applyComposerPanel(ComposerPanel panel, bool keepViewsVisible);
  void hideComposerPanels(bool animated, std::function<void()> completion = nullptr);
  void handleAttachmentAction(QuorvelAttachmentPanelView::Action action);
  void sendSticker(const std::string& sticker);
  // The picture the UI-test image action sends: 240 by 160 points at
  // |scale| pixels a point, as JPEG.
  static std::optional<std::string> uiTestImageJPEG(double scale);
  // Writes the movie the UI-test video action sends to |path|: two pictures
  // of 160 by 120 pixels half a second apart. False, with no file left at
  // |path|, when it cannot be made. Blocks; for a global queue.
  static bool writeUITestVideo(const std::string& path);
  // Where a picked video is copied: the account's "Videos" folder, named
  // by |copiedAtMillis| and the picked file's name.
  static std::string videoCopyPath(const std::string& pickedPath, int64_t copiedAtMillis);
  ComposerPanel shownComposerPanel() const;
  double attachmentPanelHeight() const;
  double emojiPickerHeight() const;
  double stickerPickerHeight() const;
  std::optional<MediaPickerKind> mediaPickerKind() const { return mediaPickerKind_; }

  // Message taps (ChatViewControllerTaps.cc).
  // Bytes that are no picture show nothing.
  void previewImageData(const std::string& imageData);
  void previewImageFile(const std::string& fileURL);
  void previewVideo(const std::string& url);
  // Only a file already on disk is offered, under |name| (the name its row
  // shows) rather than its own.
  void shareFile(const std::string& fileURL, const std::string& name);
  void showMediaDownloadFailure();
  // |done| gets, once, whether the store took the vote.
  void votePoll(const QuorvelDisplayMessage& message, const std::vector<int64_t>& optionIndexes,
                std::function<void(bool succeeded)> done);
  void handleViewPollResults(const QuorvelDisplayMessage& message);
  // Returns to the user's private conversation where the stack holds it,
  // else opens it.
  void openContactConversation(const std::string& userId);
  void addContactFromCard(const std::string& userId);

  // Info, search and forwarding (ChatViewControllerInfo.cc).
  // The details that fit the conversation's type.
  void showConversationInfo();
  void showMessageSearch();
  // A result of the search: the conversation again, reloaded from |message|.
  void showSearchResult(const QuorvelDisplayMessage& message);
  void presentForwardPicker(const QuorvelDisplayMessage& message);
  void forwardMessage(const QuorvelDisplayMessage& message, const QuorvelConversationItem& target);

  // Voice (ChatViewControllerVoice.cc).
  // The send button held down: records while held, sends on release,
  // discards when the press is taken away.
  void handleSendButtonLongPress(platform::uikit::UIGestureRecognizer& recognizer);
  // |byTap|: a tap started it, so a permission granted on asking starts it
  // at once; a long press is asked to press again.
  void startVoiceRecording(bool byTap);
  // Sends the recording (half a second or longer) unless |cancel|.
  void finishVoiceRecording(bool cancel);
  void toggleVoiceRecordingPause();
  void updateVoiceRecordingTimer();
  // Plays the voice at |fileURL|, or stops it when it is the one playing;
  // |messageId| is the local id of the message it belongs to.
  void playVoiceMessage(const std::string& fileURL, int64_t messageId);
  bool isVoiceRecording() const { return audioRecorder_ != nullptr; }
  bool isVoiceRecordingPaused() const { return voiceRecordingPaused_; }
  // The voice playing now.
  std::optional<std::string> playingAudioPath() const;
  const std::shared_ptr<QuorvelVoiceRecordingView>& voiceRecordingView() const {
    return voiceRecordingView_;
  }

  // What the tests read.
  const std::vector<ChatDisplayRow>& renderedDisplayRows() const { return renderedDisplayRows_; }
  int64_t navigationUnreadCount() const;
  int64_t initialFirstUnreadMessageId() const { return initialFirstUnreadMessageId_; }
  const std::optional<QuorvelQuotePreview>& quoteDraft() const { return quoteDraft_; }
  int64_t mentionType() const { return mentionType_; }
  const std::set<std::string>& mentionedUserIds() const { return mentionedUserIds_; }
  const std::vector<QuorvelMentionCandidate>& mentionCandidates() const {
    return mentionCandidates_;
  }
  // Renders run by the coalescing since the screen loaded.
  int coalescedRenderCount() const { return coalescedRenderCount_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::uikit::UITextView>& textView() const { return textView_; }
  const std::shared_ptr<platform::uikit::UIButton>& sendButton() const { return sendButton_; }
  double textViewHeight() const;
  double composerInputHeight() const;
  void setPendingFocusedMessageId(int64_t messageId) { pendingFocusedMessageId_ = messageId; }
  int64_t pendingFocusedMessageId() const { return pendingFocusedMessageId_; }

  // Table data source and delegate.
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  std::optional<double> heightForRowAt(platform::uikit::UITableView&,
                                       const platform::uikit::NSIndexPath& row) override;
  void scrollViewDidScroll(platform::uikit::UIScrollView&) override;
  std::optional<platform::uikit::UIContextMenuConfiguration> contextMenuConfigurationForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& row) override;
  std::optional<platform::uikit::UISwipeActionsConfiguration>
  leadingSwipeActionsConfigurationForRowAt(platform::uikit::UITableView&,
                                           const platform::uikit::NSIndexPath& row) override;

  // Text view delegate.
  void textViewDidChange(platform::uikit::UITextView&) override;
  void textViewDidBeginEditing(platform::uikit::UITextView&) override;
  // Enter sends as the send button does, but never starts a recording.
  bool textViewShouldSubmit(platform::uikit::UITextView&) override;

 private:
  std::shared_ptr<ChatViewController> self();
  std::weak_ptr<ChatViewController> weakSelf();

  // Construction of the views (ChatViewController.cc).
  void buildMessageTable();
  void buildComposer();
  void restoreDraft();
  void observeNotifications();
  // The height the text view needs for its text, 24...64.
  double fittingTextViewHeight() const;
  void saveDraft(const std::string& text);
  // Keystrokes save the draft at most once per kDraftSaveInterval: the
  // first at once, the last when the interval ends.
  void saveDraftSoon();
  void endDraftSaveInterval();
  void scrollToBottomNow();

  // Rendering (ChatViewControllerRows.cc).
  void runCoalescedRender();
  void countUnseenIncomingMessages();
  void refreshQuoteDraft();
  void updateTableWithoutAnimation(const std::function<void()>& update);
  // Before the first load of |rows| that follows the newest message.
  void startNearLastRows(const std::vector<ChatDisplayRow>& rows);

  // Header (ChatViewControllerHeader.cc).
  void buildConversationHeader();
  void installConversationInfoButton();
  void updateConversationAvatar();

  // Info (ChatViewControllerInfo.cc).
  void showChannelInfo();
  // |screen| onto the stack, animated; nothing without a stack or a screen.
  void pushScreen(std::shared_ptr<platform::uikit::UIViewController> screen);

  // Composer (ChatViewControllerComposer.cc).
  void updateMentionPicker();
  void reconcileMentions();
  void sendTypingIfNeeded();
  void loadMentionCandidates();
  // The "@" token before the caret in a group: its range in UTF-16 units
  // and the query after the "@".
  struct MentionToken {
    platform::uikit::NSRange range;
    std::string query;
  };
  std::optional<MentionToken> currentMentionToken() const;
  void applyTextHeight();
  void relayoutComposer();

  // Voice (ChatViewControllerVoice.cc).
  // The send button's long press, the recording bar's actions, the player.
  void installVoiceControls();
  void startVoiceRecordingTimer();
  // Leaving the screen: a recording is discarded and playback stops.
  void endVoiceOnDisappear();

  const QuorvelConversationItem conversation_;
  const std::optional<bool> channelIsOwned_;
  const ChatScreens screens_;

  const std::shared_ptr<platform::uikit::UITableView> tableView_;
  // As tall as its input bar and open panel need.
  const std::shared_ptr<QuorvelContentSizedView> composerView_;
  const std::shared_ptr<platform::uikit::UIView> composerInputView_;
  const std::shared_ptr<QuorvelQuotePreviewView> quoteDraftView_;
  const std::shared_ptr<platform::uikit::UITextView> textView_;
  const std::shared_ptr<platform::uikit::UILabel> placeholderLabel_;
  const std::shared_ptr<platform::uikit::UIButton> sendButton_;
  const std::shared_ptr<platform::uikit::UIView> conversationAvatarContainerView_;
  const std::shared_ptr<platform::uikit::UIImageView> conversationAvatarImageView_;
  const std::shared_ptr<platform::uikit::UIView> presenceDotView_;
  const std::shared_ptr<platform::uikit::UILabel> conversationTitleLabel_;
  const std::shared_ptr<platform::uikit::UIImageView> conversationVerifiedImageView_;
  const std::shared_ptr<platform::uikit::UILabel> conversationSubtitleLabel_;
  const std::shared_ptr<platform::uikit::UIStackView> conversationTitleView_;
  const std::shared_ptr<platform::uikit::UIStackView> conversationNameStack_;
  const std::shared_ptr<platform::uikit::UIButton> navigationBackButton_;
  const std::shared_ptr<platform::uikit::UILabel> navigationUnreadBadgeLabel_;
  const std::shared_ptr<platform::uikit::UILabel> readOnlyChannelLabel_;
  const std::shared_ptr<platform::uikit::UIButton> attachmentButton_;
  const std::shared_ptr<QuorvelAttachmentPanelView> attachmentPanelView_;
  const std::shared_ptr<QuorvelEmojiPickerView> emojiPickerView_;
  const std::shared_ptr<QuorvelStickerPickerView> stickerPickerView_;
  const std::shared_ptr<QuorvelMentionPickerView> mentionPickerView_;
  const std::shared_ptr<QuorvelVoiceRecordingView> voiceRecordingView_;

  // The header avatar's download and the address it shows.
  std::unique_ptr<QuorvelRemoteImageBinding> conversationAvatar_;

  platform::uikit::Constraint attachmentPanelHeightConstraint_;
  platform::uikit::Constraint emojiPickerHeightConstraint_;
  platform::uikit::Constraint stickerPickerHeightConstraint_;
  platform::uikit::Constraint composerInputBottomToAttachmentConstraint_;
  platform::uikit::Constraint composerInputBottomToEmojiConstraint_;
  platform::uikit::Constraint composerInputBottomToStickerConstraint_;
  platform::uikit::Constraint mentionPickerHeightConstraint_;
  std::vector<platform::uikit::Constraint> voiceRecordingConstraints_;
  platform::uikit::Constraint composerInputTopConstraint_;
  platform::uikit::Constraint composerInputHeightConstraint_;
  platform::uikit::Constraint textViewHeightConstraint_;
  // The back button's badge: as wide as its text and a margin each side.
  platform::uikit::Constraint navigationUnreadBadgeWidthConstraint_;

  // Voice (ChatViewControllerVoice.cc).
  // Present exactly while a recording runs, paused or not.
  std::shared_ptr<platform::media::AudioRecorder> audioRecorder_;
  // Follows audioRecorder_: the composer's look while recording.
  bool isRecording_ = false;
  std::shared_ptr<platform::dispatch::Timer> recordingTimer_;
  bool voiceRecordingPaused_ = false;
  bool isLongPressRecording_ = false;
  // The touch-up that ends a long press is not a tap.
  bool suppressNextSendButtonTap_ = false;
  std::shared_ptr<QuorvelVoicePlayback> voicePlayback_;

  std::optional<QuorvelQuotePreview> quoteDraft_;

  int64_t lastReadAcknowledgeSentAt_ = 0;
  int64_t initialFirstUnreadMessageId_ = 0;
  // Where the unread marker stands for the life of the screen: the first
  // unread message at opening (the focus scroll clears the id above).
  int64_t unreadMarkerMessageId_ = 0;
  bool didShowUnreadMarker_ = false;
  platform::dispatch::TaskHandle pendingRenderWorkItem_;
  bool renderPending_ = false;
  bool draftSaveDue_ = false;
  platform::dispatch::TaskHandle draftSaveWorkItem_;
  int64_t pendingFocusedMessageId_ = 0;
  bool isLoadingEarlierMessages_ = false;
  bool isLoadingLaterMessages_ = false;
  bool reachedMessageHistoryEnd_ = false;
  bool reachedMessageHistoryStart_ = false;
  std::optional<platform::dispatch::TimePoint> lastTypingSentAt_;
  bool keyboardObserversRegistered_ = false;
  std::vector<QuorvelMentionCandidate> mentionCandidates_;
  bool didLoadMentionCandidates_ = false;
  std::optional<platform::uikit::NSRange> mentionTokenRange_;
  int64_t mentionType_ = 0;
  std::set<std::string> mentionedUserIds_;
  bool isApplyingMentionSelection_ = false;
  // Incoming messages of this conversation that arrived while the list was
  // scrolled up; the back button shows them with the other conversations'
  // unread.
  int64_t navigationUnreadCount_ = 0;
  bool didRenderInitialMessages_ = false;
  std::vector<ChatDisplayRow> renderedDisplayRows_;
  bool shouldScrollToLatestAfterInitialLoad_ = true;
  // The person scrolled away from the newest message (the wheel, the keys)
  // and has not come back: arrivals leave the view where it is, although
  // the composer, on the desktop, keeps the keyboard all the while.
  bool personScrolledAway_ = false;
  int coalescedRenderCount_ = 0;

  std::vector<platform::foundation::NotificationCenter::Token> observers_;

  // Attachments (ChatViewControllerAttachments.cc).
  // A send's completion: on failure the toast |failureText|, on success
  // |successText| when given; nothing once the screen is gone.
  QuorvelIMCompletion toastingCompletion(std::string failureText, std::string successText = "");
  void presentCameraPicker();
  void presentPhotoPicker(MediaPickerKind kind);
  void presentDocumentPicker();
  void handleCameraResult(const std::shared_ptr<platform::uikit::UIImage>& photo);
  void handlePhotoPickerResult(const std::vector<platform::pickers::PickedItem>& items);
  void handleDocumentPickerResult(const std::vector<std::string>& paths);
  void sendPickedLocation(const std::optional<std::string>& title,
                          const std::optional<std::string>& snapshotJPEG, double latitude,
                          double longitude);
  void sendUITestImage();
  void sendUITestFile();
  void sendUITestVideo();
  void sendUITestAudio();
  void animateComposerPanels(std::function<void()> completion);
  bool isAttachmentPanelVisible_ = false;
  bool isEmojiPickerVisible_ = false;
  bool isStickerPickerVisible_ = false;
  std::optional<MediaPickerKind> mediaPickerKind_;
};

#endif  // QUORVEL_CONVERSATION_CHATVIEWCONTROLLER_H_
