/*
 * Runs the screen of one conversation: a message table above a composer that follows the keyboard,
 * with the draft and the read state passed on to the store. viewDidLoad() builds the views,
 * restores the draft and makes the first render; viewDidAppear() does the scrolling that needs
 * final sizes. buildComposer() creates the height constraints that later methods read and resize,
 * so it must run before them. Work put off to a queue or a notification reaches the screen through
 * a weak pointer and does nothing once the screen is gone.
 */
#include "Quorvel/Conversation/ChatViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

namespace {

constexpr char kKeyboardWillChangeFrame[] = "UIKeyboardWillChangeFrameNotification";
constexpr char kKeyboardDidShow[] = "UIKeyboardDidShowNotification";
constexpr char kDeliveryUpdated[] = "kMessageDeliveryUpdated";
constexpr char kReadUpdated[] = "kMessageReadUpdated";
// In points, a third of the table's estimated row height: a list that is short of its end by a
// whole row of that height does not count as being at the bottom.
constexpr double kNearBottomTolerance = 24;

// Without this the view's autoresizing mask would add constraints of its own that conflict with
// the explicit ones. The same pointer is returned, so the call fits into the constructor's
// initialiser list.
template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

std::shared_ptr<UIButton> SystemButton() {
  return Constrained(UIButton::make(UIButtonType::system));
}

}  // namespace

// Only creates the views. Wiring the callbacks waits for viewDidLoad(), because weakSelf() needs a
// shared_ptr that already owns the screen.
ChatViewController::ChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                       QuorvelConversationItem conversation,
                                       std::optional<bool> channelIsOwned, ChatScreens screens)
    : BaseViewController(std::move(store)),
      conversation_(std::move(conversation)),
      channelIsOwned_(channelIsOwned),
      screens_(std::move(screens)),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::plain))),
      composerView_(Constrained(std::make_shared<QuorvelContentSizedView>())),
      composerInputView_(Constrained(std::make_shared<UIView>())),
      quoteDraftView_(QuorvelQuotePreviewView::make(true)),
      textView_(Constrained(std::make_shared<UITextView>())),
      placeholderLabel_(Constrained(std::make_shared<UILabel>())),
      sendButton_(SystemButton()),
      conversationAvatarContainerView_(Constrained(std::make_shared<UIView>())),
      conversationAvatarImageView_(Constrained(std::make_shared<UIImageView>())),
      presenceDotView_(Constrained(std::make_shared<UIView>())),
      conversationTitleLabel_(Constrained(std::make_shared<UILabel>())),
      conversationVerifiedImageView_(Constrained(std::make_shared<UIImageView>())),
      conversationSubtitleLabel_(Constrained(std::make_shared<UILabel>())),
      conversationTitleView_(Constrained(std::make_shared<UIStackView>())),
      conversationNameStack_(Constrained(std::make_shared<UIStackView>())),
      navigationBackButton_(SystemButton()),
      navigationUnreadBadgeLabel_(Constrained(std::make_shared<UILabel>())),
      readOnlyChannelLabel_(Constrained(std::make_shared<UILabel>())),
      attachmentButton_(SystemButton()),
      attachmentPanelView_(Constrained(QuorvelAttachmentPanelView::make())),
      emojiPickerView_(Constrained(QuorvelEmojiPickerView::make())),
      stickerPickerView_(Constrained(QuorvelStickerPickerView::make())),
      mentionPickerView_(Constrained(QuorvelMentionPickerView::make())),
      voiceRecordingView_(Constrained(std::make_shared<QuorvelVoiceRecordingView>())) {
  setHidesBottomBarWhenPushed(true);
}

ChatViewController::~ChatViewController() {
  // The header avatar's download goes with its binding.
  conversationAvatar_.reset();
  // The default centre outlives the screen and would keep the observer blocks, so each token is
  // handed back here. The blocks hold weak pointers only; a strong one would keep this destructor
  // from running.
  for (const auto& token : observers_) NotificationCenter::Default().RemoveObserver(token);
}

// Needs a shared_ptr that already owns the screen, so neither this nor weakSelf() can be used in
// the constructor. In the destructor they are just as unusable, as the last owner is gone by then.
std::shared_ptr<ChatViewController> ChatViewController::self() {
  return std::static_pointer_cast<ChatViewController>(shared_from_this());
}

std::weak_ptr<ChatViewController> ChatViewController::weakSelf() { return self(); }

std::vector<QuorvelDisplayMessage> ChatViewController::currentMessages() const {
  return storedMessages();
}

// Gives a reference, so use it before anything can change the store's messages; currentMessages()
// hands out a copy for longer use. A conversation without an entry gets the empty list, which is
// static because the reference has to outlive the call.
const std::vector<QuorvelDisplayMessage>& ChatViewController::storedMessages() const {
  static const std::vector<QuorvelDisplayMessage> kNone;
  const auto& all = store()->messagesByConversation.get();
  auto found = all.find(conversation_.id());
  return found == all.end() ? kNone : found->second;
}

// Only conversation type 3 restricts who may publish. There the value given by the opener comes
// first and the store's channel list second.
bool ChatViewController::canPublishInConversation() const {
  if (conversation_.conversationType != 3) return true;
  // Tests whether a value is present, not whether it is true: an explicit false from the opener is
  // an answer too and keeps the store's list from being asked.
  if (channelIsOwned_) return *channelIsOwned_;
  for (const QuorvelChannelItem& channel : store()->channels.get()) {
    if (channel.channelId == conversation_.targetId) return channel.isOwned;
  }
  // A channel the store does not list counts as not owned, so publishing stays closed until
  // ownership is known.
  return false;
}

// The order of the steps matters. buildMessageTable() adds the table to the root view before
// buildComposer() ties the table to the composer, since a constraint needs both views in one
// hierarchy. restoreDraft() in turn sets height constraints that buildComposer() creates.
void ChatViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  QuorvelSessionStore& s = *store();
  // Only for type 0 is the target id passed on as a user id, here and for the online status at the
  // end.
  if (conversation_.conversationType == 0) s.refreshUserInfo(conversation_.targetId);
  buildConversationHeader();
  installConversationInfoButton();
  buildMessageTable();
  buildComposer();
  observeNotifications();
  restoreDraft();
  // Read once, and then used for the load, the marker and the first render alike, so the three
  // agree on the same message. A value of 0 or less stands for no unread message.
  initialFirstUnreadMessageId_ = s.nativeIM().firstUnreadMessageId(conversation_);
  unreadMarkerMessageId_ = initialFirstUnreadMessageId_;
  // Opened at the newest message there is nothing later to read.
  reachedMessageHistoryEnd_ = initialFirstUnreadMessageId_ <= 0;
  // With 57 as the first unread id, the load is given 57; with 0 it is given no message id at all.
  s.loadMessages(conversation_,
                 initialFirstUnreadMessageId_ > 0
                     ? std::optional<int64_t>(initialFirstUnreadMessageId_)
                     : std::nullopt,
                 false, true);
  renderMessages(initialFirstUnreadMessageId_ <= 0, initialFirstUnreadMessageId_);
  didRenderInitialMessages_ = true;
  if (conversation_.conversationType == 0) s.refreshOnlineStatus(conversation_.targetId);
}

void ChatViewController::buildMessageTable() {
  auto me = self();
  UITableView& table = *tableView_;
  // The screen owns the table, so the table gets weak pointers back; the strong one in |me| ends
  // with this method.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));
  // Rows take their height from their content, and 72 is just the guess for rows not yet measured.
  // The content height can therefore change during a scroll, which scrollToBottomNow() has to
  // allow for.
  table.setRowHeight(UITableView::kAutomaticDimension);
  table.setEstimatedRowHeight(72);
  table.setSeparatorStyleNone(true);
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::interactive);
  table.setBackgroundColor(UIColor::clear());
  table.setAccessibilityIdentifier("messageList");
  auto background = std::make_shared<UIImageView>();
  background->setImage(UIImage::imageNamed("chat_background"));
  background->setContentMode(UIViewContentMode::scaleAspectFill);
  background->setClipsToBounds(true);
  table.setBackgroundView(background);
  const UIEdgeInsets inset{8, 0, 8, 0};
  table.setContentInset(inset);
  // The same inset as the content, so the indicator ends where the rows do.
  table.setVerticalScrollIndicatorInsets(inset);
  table.registerClass<QuorvelMessageCell>(QuorvelMessageCell::kReuseIdentifier);
  table.registerClass<QuorvelDateSeparatorCell>(QuorvelDateSeparatorCell::kReuseIdentifier);
  view()->addSubview(tableView_);
}

void ChatViewController::buildComposer() {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UIView& composer = *composerView_;
  UIView& input = *composerInputView_;
  // A raw pointer, because the callback is stored in composerView_ itself: a shared one would make
  // the view own itself and never be freed.
  UIView* measured = composerView_.get();
  composerView_->setMeasure([measured](CGSize size) {
    return CGSize{size.width, std::ceil(FittingHeight(*measured, size.width))};
  });
  composer.setBackgroundColor(Theme::surface());
  input.setBackgroundColor(Theme::inputBackground());
  input.setCornerRadius(22);
  input.setClipsToBounds(true);
  input.setAccessibilityIdentifier("composerInputView");

  for (UIView* panel : {static_cast<UIView*>(attachmentPanelView_.get()),
                        static_cast<UIView*>(emojiPickerView_.get()),
                        static_cast<UIView*>(stickerPickerView_.get()),
                        static_cast<UIView*>(mentionPickerView_.get()),
                        static_cast<UIView*>(voiceRecordingView_.get())}) {
    panel->setHidden(true);
  }
  // Voice messages are sent by the part of the screen that records them;
  // until it lands, its entry does nothing.
  attachmentPanelView_->onSelect = [weak](QuorvelAttachmentPanelView::Action action) {
    if (auto screen = weak.lock()) screen->handleAttachmentAction(action);
  };
  emojiPickerView_->onSelect = [weak](const std::string& emoji) {
    if (auto screen = weak.lock()) screen->insertComposerText(emoji);
  };
  stickerPickerView_->onSelect = [weak](const std::string& sticker) {
    if (auto screen = weak.lock()) screen->sendSticker(sticker);
  };
  mentionPickerView_->onSelect = [weak](const QuorvelMentionCandidate& candidate) {
    if (auto screen = weak.lock()) screen->applyMentionSelection(candidate);
  };
  quoteDraftView_->onDismiss = [weak] {
    if (auto screen = weak.lock()) screen->clearQuoteDraft();
  };

  attachmentButton_->setImage(UIImage::systemImageNamed("paperclip"));
  attachmentButton_->setTintColor(Theme::textTertiary());
  attachmentButton_->setAccessibilityLabel("添加附件");
  attachmentButton_->setAccessibilityIdentifier("attachmentButton");
  attachmentButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = weak.lock()) screen->toggleAttachmentPanel();
  });

  UITextView& text = *textView_;
  text.setFont(Theme::regular16());
  text.setTextColor(Theme::textPrimary());
  // The input's own colour, so that a keystroke repaints the text alone.
  text.setBackgroundColor(Theme::inputBackground());
  text.setTextContainerInset({1, 0, 1, 0});
  // The box grows with its text instead of scrolling: its height is the constant of
  // textViewHeightConstraint_, which fittingTextViewHeight() keeps between the normal and the
  // maximum height.
  text.setScrollEnabled(false);
  text.setDelegate(std::weak_ptr<UITextViewDelegate>(self()));
  text.setAccessibilityIdentifier("messageComposer");

  placeholderLabel_->setText("输入消息");
  placeholderLabel_->setFont(Theme::regular16());
  placeholderLabel_->setTextColor(Theme::textTertiary());
  // The label lies over the text view, so it has to let touches through, or a tap on the hint
  // would not reach the field.
  placeholderLabel_->setUserInteractionEnabled(false);

  readOnlyChannelLabel_->setText("仅频道所有者可发布消息");
  readOnlyChannelLabel_->setFont(Theme::medium15());
  readOnlyChannelLabel_->setTextColor(Theme::textSecondary());
  readOnlyChannelLabel_->setTextAlignment(NSTextAlignment::center);
  readOnlyChannelLabel_->setAccessibilityIdentifier("readOnlyChannelLabel");
  readOnlyChannelLabel_->setHidden(true);

  sendButton_->setImage(UIImage::systemImageNamed("paperplane.fill"));
  sendButton_->setTintColor(UIColor::white());
  sendButton_->setBackgroundColor(Theme::accent());
  // Half of the 40-point side set below, which makes the button round.
  sendButton_->setCornerRadius(20);
  sendButton_->setAccessibilityLabel("录音");
  sendButton_->setAccessibilityIdentifier("sendMessageButton");
  sendButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = weak.lock()) screen->handleSendButton();
  });
  installVoiceControls();

  composer.addSubview(attachmentPanelView_);
  composer.addSubview(emojiPickerView_);
  composer.addSubview(stickerPickerView_);
  composer.addSubview(composerInputView_);
  // The text view comes second on purpose: the placeholder is inserted at index 2 afterwards, to
  // lie over the text view and under the views added after it.
  for (const std::shared_ptr<UIView>& child : std::vector<std::shared_ptr<UIView>>{
           attachmentButton_, textView_, sendButton_, readOnlyChannelLabel_, voiceRecordingView_}) {
    input.addSubview(child);
  }
  // Over the text view rather than inside it: the toolkit's text view lays
  // out the widgets inside it as its own scrolling area.
  input.insertSubview(placeholderLabel_, 2);
  UIView& root = *view();
  root.addSubview(composerView_);
  // A child of the root view and not of the composer, so the picker floats over the messages and
  // neither makes the composer taller nor shortens the table.
  root.addSubview(mentionPickerView_);

  textViewHeightConstraint_ = text.heightAnchor().constraintEqualToConstant(normalTextViewHeight);
  composerInputHeightConstraint_ =
      input.heightAnchor().constraintEqualToConstant(normalComposerInputHeight);
  composerInputTopConstraint_ = input.topAnchor().constraintEqualToAnchor(composer.topAnchor(), 8);
  // The picker and the three panels start at height 0 and take up no room; a panel opens when its
  // constant is given a height.
  mentionPickerHeightConstraint_ = mentionPickerView_->heightAnchor().constraintEqualToConstant(0);
  emojiPickerHeightConstraint_ = emojiPickerView_->heightAnchor().constraintEqualToConstant(0);
  stickerPickerHeightConstraint_ = stickerPickerView_->heightAnchor().constraintEqualToConstant(0);
  attachmentPanelHeightConstraint_ =
      attachmentPanelView_->heightAnchor().constraintEqualToConstant(0);
  // One of three alternatives for the bottom of the input, one for each panel, of which only this
  // one is activated below. With the attachment panel 200 points high, the input ends 208 points
  // above the composer's bottom. Two active at once would force both panels to the same height, so
  // the old one has to be switched off before another is switched on.
  composerInputBottomToAttachmentConstraint_ =
      input.bottomAnchor().constraintEqualToAnchor(attachmentPanelView_->topAnchor(), -8);
  composerInputBottomToEmojiConstraint_ =
      input.bottomAnchor().constraintEqualToAnchor(emojiPickerView_->topAnchor(), -8);
  composerInputBottomToStickerConstraint_ =
      input.bottomAnchor().constraintEqualToAnchor(stickerPickerView_->topAnchor(), -8);
  UIView& recording = *voiceRecordingView_;
  // Only kept here and not activated, unlike the constraints listed below. Once active, they
  // stretch the recording view over the whole input.
  voiceRecordingConstraints_ = {
      recording.leadingAnchor().constraintEqualToAnchor(input.leadingAnchor()),
      recording.trailingAnchor().constraintEqualToAnchor(input.trailingAnchor()),
      recording.topAnchor().constraintEqualToAnchor(input.topAnchor()),
      recording.bottomAnchor().constraintEqualToAnchor(input.bottomAnchor()),
  };

  UITableView& table = *tableView_;
  UIView& picker = *mentionPickerView_;
  // The table ends at the composer's top and the composer at the keyboard guide's top. A taller
  // input or a rising keyboard therefore shortens the table instead of covering its last rows.
  std::vector<Constraint> constraints = {
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(composer.topAnchor()),
      composer.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      composer.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      composer.bottomAnchor().constraintEqualToAnchor(root.keyboardLayoutGuide().topAnchor()),
      picker.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 12),
      picker.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -12),
      picker.bottomAnchor().constraintEqualToAnchor(composer.topAnchor(), -8),
      mentionPickerHeightConstraint_,
      input.leadingAnchor().constraintEqualToAnchor(composer.leadingAnchor(), 12),
      input.trailingAnchor().constraintEqualToAnchor(composer.trailingAnchor(), -12),
      composerInputTopConstraint_,
      composerInputBottomToAttachmentConstraint_,
      composerInputHeightConstraint_,
      attachmentButton_->leadingAnchor().constraintEqualToAnchor(input.leadingAnchor(), 4),
      attachmentButton_->centerYAnchor().constraintEqualToAnchor(input.centerYAnchor()),
      attachmentButton_->widthAnchor().constraintEqualToConstant(32),
      attachmentButton_->heightAnchor().constraintEqualToConstant(32),
      text.leadingAnchor().constraintEqualToAnchor(attachmentButton_->trailingAnchor(), 6),
      text.centerYAnchor().constraintEqualToAnchor(input.centerYAnchor()),
      textViewHeightConstraint_,
      placeholderLabel_->leadingAnchor().constraintEqualToAnchor(text.leadingAnchor()),
      placeholderLabel_->centerYAnchor().constraintEqualToAnchor(text.centerYAnchor()),
      sendButton_->leadingAnchor().constraintEqualToAnchor(text.trailingAnchor(), 4),
      sendButton_->trailingAnchor().constraintEqualToAnchor(input.trailingAnchor(), -6),
      sendButton_->centerYAnchor().constraintEqualToAnchor(input.centerYAnchor()),
      sendButton_->widthAnchor().constraintEqualToConstant(40),
      sendButton_->heightAnchor().constraintEqualToConstant(40),
      readOnlyChannelLabel_->leadingAnchor().constraintEqualToAnchor(input.leadingAnchor(), 12),
      readOnlyChannelLabel_->trailingAnchor().constraintEqualToAnchor(input.trailingAnchor(), -12),
      readOnlyChannelLabel_->centerYAnchor().constraintEqualToAnchor(input.centerYAnchor()),
  };
  // The three panels share the same sides and bottom edge and so lie over each other; their
  // heights and the input's bottom constraint decide what is seen.
  for (UIView* panel : {static_cast<UIView*>(attachmentPanelView_.get()),
                        static_cast<UIView*>(emojiPickerView_.get()),
                        static_cast<UIView*>(stickerPickerView_.get())}) {
    constraints.push_back(panel->leadingAnchor().constraintEqualToAnchor(composer.leadingAnchor()));
    constraints.push_back(
        panel->trailingAnchor().constraintEqualToAnchor(composer.trailingAnchor()));
    constraints.push_back(panel->bottomAnchor().constraintEqualToAnchor(composer.bottomAnchor()));
  }
  constraints.push_back(attachmentPanelHeightConstraint_);
  constraints.push_back(emojiPickerHeightConstraint_);
  constraints.push_back(stickerPickerHeightConstraint_);
  NSLayoutConstraint::activateConstraints(constraints);

  auto hairline = Constrained(std::make_shared<UIView>());
  hairline->setBackgroundColor(Theme::separator());
  composer.addSubview(hairline);
  // The line is one device pixel high: a third of a point at scale 3. A scale of 0 is taken as 1,
  // which avoids a division by zero.
  const double scale = UIScreen::main().scale();
  NSLayoutConstraint::activateConstraints({
      hairline->leadingAnchor().constraintEqualToAnchor(composer.leadingAnchor()),
      hairline->trailingAnchor().constraintEqualToAnchor(composer.trailingAnchor()),
      hairline->topAnchor().constraintEqualToAnchor(composer.topAnchor()),
      hairline->heightAnchor().constraintEqualToConstant(1.0 / (scale > 0 ? scale : 1.0)),
  });
  updateComposerState();
}

void ChatViewController::observeNotifications() {
  NotificationCenter& center = NotificationCenter::Default();
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // Turns a member function into an observer. The helper itself uses |this| to store the token,
  // but the block given to the centre keeps only the weak pointer and the handler, so the
  // registration does not prolong the screen's life.
  const auto on = [&center, this, weak](const char* name, void (ChatViewController::*handler)()) {
    observers_.push_back(center.AddObserver(name, nullptr, [weak, handler](const Notification&) {
      if (auto screen = weak.lock()) ((*screen).*handler)();
    }));
  };
  // The flag keeps the two keyboard observers from being registered twice, which would run each
  // scroll twice.
  if (!keyboardObserversRegistered_) {
    keyboardObserversRegistered_ = true;
    // The desktop has no on-screen keyboard: nothing posts these there, but
    // a platform that has one moves the newest message above it.
    observers_.push_back(
        center.AddObserver(kKeyboardWillChangeFrame, nullptr, [weak](const Notification&) {
          auto screen = weak.lock();
          // Only a keyboard raised for this text view moves the list; one raised for another field
          // leaves the reading position alone.
          if (!screen || !screen->textView_->isFirstResponder()) return;
          UIView::animate(0.25, 0, UIViewAnimationOptions::allowUserInteraction, [weak] {
            if (auto shown = weak.lock()) {
              // The root view is laid out first because that gives the table its new height; the
              // table then lays out its rows, and only after that is the bottom offset right.
              // Doing it inside the animation block makes the composer and the list move together.
              shown->view()->layoutIfNeeded();
              shown->tableView_->layoutIfNeeded();
              shown->scrollToLatestMessage();
            }
          });
        }));
    observers_.push_back(center.AddObserver(kKeyboardDidShow, nullptr, [weak](const Notification&) {
      auto screen = weak.lock();
      if (!screen || !screen->textView_->isFirstResponder()) return;
      platform::dispatch::MainQueue().Async([weak] {
        auto shown = weak.lock();
        // Focus is tested again because the block runs a turn later, and the field may have lost
        // it in between.
        if (!shown || !shown->textView_->isFirstResponder()) return;
        shown->view()->layoutIfNeeded();
        shown->tableView_->layoutIfNeeded();
        shown->scrollToLatestMessage();
      });
    }));
  }
  on(kDeliveryUpdated, &ChatViewController::handleMessageDeliveryUpdated);
  on(kReadUpdated, &ChatViewController::handleMessageReadUpdated);
}

double ChatViewController::fittingTextViewHeight() const {
  // Before the first layout the bounds are 0 wide; the floor of 1 keeps the width passed on
  // positive. The height is left unbounded, so the answer is the full height of the text, which is
  // then clamped.
  const double width = std::max(textView_->bounds().width, 1.0);
  const double fitting =
      std::ceil(textView_->sizeThatFits({width, std::numeric_limits<double>::infinity()}).height);
  return std::clamp(fitting, normalTextViewHeight, maximumTextViewHeight);
}

void ChatViewController::restoreDraft() {
  if (conversation_.draft.empty()) return;
  textView_->setText(conversation_.draft);
  store()->draft.set(conversation_.draft);
  // fittingTextViewHeight() reads the text view's current width, so the layout has to come first.
  // Measured at the fallback width of 1, even a short draft would wrap into a tall column and open
  // the composer far too high.
  view()->layoutIfNeeded();
  textViewHeightConstraint_->setConstant(fittingTextViewHeight());
  updateComposerInputHeight();
  // Setting text from code does not call a UIKit text view's delegate, so the placeholder, the
  // height and the composer's state are brought up to date by hand here.
  placeholderLabel_->setHidden(true);
  updateComposerState();
}

// Without an IM service nothing is saved. An empty text is passed on like any other, so clearing
// the composer replaces the old draft too.
void ChatViewController::saveDraft(const std::string& text) {
  QuorvelNativeIMBridgeInterface& bridge = store()->nativeIM();
  QuorvelIMServiceInterface* im = bridge.imService();
  if (im == nullptr) return;
  im->setConversationDraft(bridge.makeConversation(conversation_), text);
}

// Limits the saves while the user types: the first change is saved at once, and later ones within
// the interval only set draftSaveDue_. Changes at 0, 0.2 and 0.5 of an interval give two saves,
// one at 0 and one at its end, the second with the text as it stands then.
void ChatViewController::saveDraftSoon() {
  // A pending interval means a save went out less than an interval ago.
  if (!draftSaveWorkItem_.empty()) {
    draftSaveDue_ = true;
    return;
  }
  saveDraft(textView_->text());
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // The stored item doubles as the sign that an interval is running, which is what the test at the
  // top looks at.
  draftSaveWorkItem_ = platform::dispatch::MainQueue().AsyncAfter(
      platform::dispatch::Seconds(kDraftSaveInterval), [weak] {
        if (auto screen = weak.lock()) screen->endDraftSaveInterval();
      });
}

void ChatViewController::endDraftSaveInterval() {
  // Must be emptied before saveDraftSoon() is called: that method would otherwise take the
  // interval as still running, set the flag again and neither save nor start a new timer.
  draftSaveWorkItem_ = {};
  if (!draftSaveDue_) return;
  draftSaveDue_ = false;
  // Saves and opens the next interval, so steady typing goes on being saved once per interval, and
  // the chain ends with the first interval that saw no change.
  saveDraftSoon();
}

double ChatViewController::textViewHeight() const { return textViewHeightConstraint_->constant(); }

double ChatViewController::composerInputHeight() const {
  return composerInputHeightConstraint_->constant();
}

bool ChatViewController::isNearBottom() const {
  const UITableView& table = *tableView_;
  const double contentHeight = table.contentSize().height;
  const double boundsHeight = table.bounds().height;
  // Content that fits on the screen has no later part to scroll to, so it counts as being at the
  // bottom.
  if (contentHeight <= boundsHeight) return true;
  const double visibleBottom =
      table.contentOffset().y + boundsHeight - table.adjustedContentInset().bottom;
  // With 2000 points of content, a 600-point table and a bottom inset of 8, offset 1384 puts the
  // visible bottom at 1976, which is 24 short and still near; offset 1380 is 28 short and is not.
  return contentHeight - visibleBottom <= kNearBottomTolerance;
}

void ChatViewController::scrollToBottomNow() {
  if (renderedDisplayRows_.empty()) return;
  UITableView& table = *tableView_;
  // Rows reached by the scroll are measured when their cells are made: a
  // row far taller than its estimate grows the content under the offset
  // just set, so the scroll goes again until the content keeps its size.
  for (int pass = 0; pass < 4; ++pass) {
    table.layoutIfNeeded();
    const double heightBefore = table.contentSize().height;
    // Brings the last row on screen so that its cell is made and measured; the exact offset is
    // then worked out from the content height that results.
    table.scrollToRowAt({0, int(renderedDisplayRows_.size()) - 1},
                        UITableViewScrollPosition::bottom, false);
    const UIEdgeInsets inset = table.adjustedContentInset();
    // 2000 points of content with a bottom inset of 8 in a 600-point table give offset 1408. With
    // 300 points the sum is -292, so the top inset wins and a short list stays at its top instead
    // of being pushed down.
    const double y =
        std::max(-inset.top, table.contentSize().height + inset.bottom - table.bounds().height);
    table.setContentOffset({table.contentOffset().x, y}, false);
    table.layoutIfNeeded();
    // An unchanged height means that the offset was computed from the final size. The limit of
    // four passes ends the loop even if the rows keep changing their height.
    if (table.contentSize().height == heightBefore) break;
  }
}

// Scrolls at once and again on the next turn of the main queue, so that layout changes still to
// come in the present turn are also covered.
void ChatViewController::scrollToLatestMessage() {
  scrollToBottomNow();
  std::weak_ptr<ChatViewController> weak = weakSelf();
  platform::dispatch::MainQueue().Async([weak] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->view()->layoutIfNeeded();
    screen->tableView_->layoutIfNeeded();
    screen->scrollToBottomNow();
  });
}

// Marks the conversation read only when the list is near its end, so messages below the visible
// part stay unread.
void ChatViewController::acknowledgeReadIfNeeded() {
  const std::vector<QuorvelDisplayMessage>& messages = storedMessages();
  if (messages.empty()) return;
  const int64_t newest = messages.back().sentAt;
  // The time of the newest acknowledged message is the gate: after 5000 was acknowledged, further
  // calls with 5000 stop here, and a message sent at 6000 lets one through. A newest message
  // without a usable time is not acknowledged.
  if (newest < 1 || !isNearBottom() || lastReadAcknowledgeSentAt_ >= newest) return;
  // Recorded before the store is called, so a call that comes back here because of the store's
  // change finds the message already acknowledged.
  lastReadAcknowledgeSentAt_ = newest;
  navigationUnreadCount_ = 0;
  updateNavigationUnreadBadge();
  store()->markConversationRead(conversation_);
}

void ChatViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  QuorvelSessionStore& s = *store();
  s.activeConversationId.set(conversation_.id());
  s.activeConversation.set(conversation_);
  acknowledgeReadIfNeeded();
  // A conversation opened with unread messages shows the marker at the top
  // the first time it appears (the first render ran before the table had
  // its size); the others open at the newest message.
  if (unreadMarkerMessageId_ <= 0) {
    scrollToLatestMessage();
  } else if (!didShowUnreadMarker_) {
    // Set whether or not the marker row is found below, so the jump is tried on the first
    // appearance only and a return from another screen keeps the reading position.
    didShowUnreadMarker_ = true;
    for (size_t i = 0; i < renderedDisplayRows_.size(); ++i) {
      const ChatDisplayRow& row = renderedDisplayRows_[i];
      // The unread marker has no row kind of its own: it is a date row recognised by its text.
      if (row.kind == ChatDisplayRow::Kind::date &&
          row.dateText == QuorvelDateSeparatorCell::kUnreadMarkerText) {
        // The table needs its final size and row positions before it can bring a row to the top,
        // so both layouts come before the scroll.
        view()->layoutIfNeeded();
        tableView_->layoutIfNeeded();
        tableView_->scrollToRowAt({0, int(i)}, UITableViewScrollPosition::top, false);
        break;
      }
    }
  }
}

void ChatViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  endVoiceOnDisappear();
  // The draft as it stands now, whatever typing had left for later.
  draftSaveDue_ = false;
  // Saved directly and not through saveDraftSoon(), which might put it off. With the flag cleared
  // just above, an interval still running ends without another save.
  saveDraft(textView_->text());
  // A screen merely covered by another one stays the store's active conversation; only popping or
  // dismissing it clears that.
  if (isMovingFromParentViewController() || isBeingDismissed()) {
    QuorvelSessionStore& s = *store();
    s.activeConversationId.set(std::nullopt);
    s.activeConversation.set(std::nullopt);
  }
}

void ChatViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  handleMessageListScroll(scrollView);
}
