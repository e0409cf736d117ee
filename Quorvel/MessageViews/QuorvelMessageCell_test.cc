/*
 * Drives one message row through display records and checks what its views then show: the visible
 * content view, corners, gaps, widths, delivery state, mention taps, link opening and avatar
 * loading. A record built by the helper goes through show, which configures the cell, measures it
 * at a fixed row width, gives it that height and lays it out, so frames are read only after that.
 * Several tests pass many records through the same cell, so state left over from an earlier record
 * would show up as a failure in a later one. Where the point is what configure alone changes, the
 * tests call it directly without a layout.
 */
#include "Quorvel/MessageViews/QuorvelMessageCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/application.h"
#include "tests/support/http_test_server.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;
using Position = QuorvelMessageGroupPosition;

// Expected numbers follow from this width: the width cap is floor(390 * 0.82) = 319, an own bubble
// ends at 390 - 16 = 374, and a call is 390 - 32 = 358 wide. The tests write some of these as
// plain numbers, so a new width means going through those too.
constexpr double kRowWidth = 390;
// 2026-12-16 15:00 in Shanghai.
constexpr int64_t kSentAt = 1797404400000;

// Builds a record that can be drawn with nothing more set: status 1, a fixed time, and a title and
// subtitle. It leaves the poll data, link address, quote, mentions and avatar address unset, so a
// test that needs one adds it afterwards. Direction also picks the sender, and the incoming id
// "alex" decides which default avatar is expected later.
QuorvelDisplayMessage Message(Kind kind, bool outgoing, std::string text = "hello there") {
  QuorvelDisplayMessage m;
  m.id = "message:7";
  m.messageId = 7;
  m.messageUid = 7000;
  m.senderUserId = outgoing ? "me" : "alex";
  m.senderDisplayName = outgoing ? "我" : "Alex";
  m.text = std::move(text);
  m.sentAt = kSentAt;
  m.isOutgoing = outgoing;
  m.status = 1;
  m.contentKind = kind;
  m.contentTitle = "title";
  m.contentSubtitle = "subtitle";
  return m;
}

// Gives each test its own cell and the two steps the owner would take, configure and then lay out.
// The cell is a replaceable pointer, so a test may put in one built with a different image loader.
class MessageCellTest : public ::testing::Test {
 protected:
  // The zone is static state of Theme, not of the cell, and the time text depends on it: kSentAt
  // is 07:00 UTC, which reads "15:00" only at eight hours ahead. The destructor sets it again so
  // that later tests do not inherit Shanghai.
  MessageCellTest() { Theme::setTimeZoneID("Asia/Shanghai"); }
  ~MessageCellTest() override { Theme::setTimeZoneID(""); }

  // Configures the cell and lays it out as the table would, at its height.
  void show(const QuorvelDisplayMessage& message, Position position = Position::single,
            bool showsSenderIdentity = true, bool compact = false, bool following = true,
            std::optional<double> progress = std::nullopt,
            QuorvelMessageCell::Actions actions = {}) {
    // The result, which says whether the height may have changed, is ignored here: layOut runs in
    // either case, so a frame read after show belongs to this record.
    cell->configure(message, position, showsSenderIdentity, compact, following, progress,
                    std::move(actions));
    layOut();
  }
  void layOut() {
    // The height of 1e6 stands for no limit, so the row reports the height it wants. The layout
    // then goes from the outside in, cell, content view, bubble, because each inner view can be
    // placed only once the one around it has its size.
    const CGSize size = cell->sizeThatFits({kRowWidth, 1e6});
    cell->setFrame({0, 0, kRowWidth, size.height});
    cell->layoutIfNeeded();
    cell->contentView()->layoutIfNeeded();
    cell->bubbleView->layoutIfNeeded();
  }
  CGRect bubble() const { return cell->bubbleView->frame(); }

  // Declared before the cell, so it is built first and destroyed last: the cell's views are
  // created and torn down while the driver still exists.
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<QuorvelMessageCell> cell = std::make_shared<QuorvelMessageCell>();
};

// Runs a table of records through one cell and checks everything the record and its place in the
// run decide. The rows pair each status with its wording and each direction and position with its
// corners and gap.
TEST_F(MessageCellTest, RecordsMapToSlotCornersSpacingAndStatus) {
  // The corners are sums of the mask bits 1, 2, 4 and 8. An own single bubble has 7 = 1 + 2 + 4,
  // all but the bottom right; in the middle of a run 5 = 1 + 4 leaves only the left side round,
  // and last gives 13 = 1 + 4 + 8. Incoming bubbles mirror this with 11, 10 and 14. A progress of
  // 0.426 is shown rounded as 43%, while 0.0 still reads as sending.
  const struct Case {
    const char* name;
    Kind kind;
    bool outgoing;
    Position position;
    int64_t status;
    bool delivered;
    bool read;
    std::optional<double> progress;
    bool compact;
    bool following;
    unsigned corners;
    double spacing;
    const char* statusText;  // nullptr: hidden
    const char* statusLabel;
  } cases[] = {
      {"own single sent", Kind::text, true, Position::single, 1, false, false, std::nullopt, false,
       true, 7, 8, nullptr, "已发送"},
      {"own middle", Kind::text, true, Position::middle, 1, true, false, std::nullopt, false, true,
       5, 4, nullptr, "已送达"},
      {"own last read", Kind::text, true, Position::last, 1, true, true, std::nullopt, false, true,
       13, 8, nullptr, "已读"},
      {"status 7 reads as read", Kind::text, true, Position::first, 7, false, false, std::nullopt,
       false, true, 7, 4, nullptr, "已读"},
      {"failed", Kind::text, true, Position::single, 2, false, false, std::nullopt, false, false, 7,
       0, "发送失败", "发送失败"},
      {"sending", Kind::text, true, Position::single, 0, false, false, std::nullopt, false, true, 7,
       8, "发送中", "发送中"},
      {"uploading image", Kind::image, true, Position::single, 0, false, false, 0.426, false, true,
       7, 8, "上传 43%", "上传 43%"},
      {"upload not begun", Kind::image, true, Position::single, 0, false, false, 0.0, false, true,
       7, 8, "发送中", "发送中"},
      {"text ignores progress", Kind::text, true, Position::single, 0, false, false, 0.5, false,
       true, 7, 8, "发送中", "发送中"},
      {"incoming single", Kind::text, false, Position::single, 1, false, false, std::nullopt, false,
       true, 11, 8, nullptr, nullptr},
      {"incoming middle", Kind::text, false, Position::middle, 1, false, false, std::nullopt, false,
       true, 10, 4, nullptr, nullptr},
      {"incoming last compact", Kind::text, false, Position::last, 1, false, false, std::nullopt,
       true, true, 14, 6, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous row of the table, so each case is drawn in full and not as a difference
    // from the one before it.
    cell->prepareForReuse();
    QuorvelDisplayMessage m = Message(c.kind, c.outgoing);
    m.status = c.status;
    m.isDelivered = c.delivered;
    m.isRead = c.read;
    show(m, c.position, true, c.compact, c.following, c.progress);
    EXPECT_EQ(cell->bubbleView->maskedCorners(), c.corners);
    EXPECT_EQ(cell->bottomSpacingHeightConstraint->constant(), c.spacing);
    // The constraint holds the number that was asked for; the frame shows that layout really gave
    // the spacing view that height.
    EXPECT_EQ(cell->bottomSpacingView->frame().height, c.spacing);
    // Words appear only for sending, uploading and failed. Sent, delivered and read show the icon
    // alone, so their text is null in the table while their icon label is not.
    if (c.statusText == nullptr) {
      EXPECT_TRUE(cell->receiptLabel->isHidden());
    } else {
      EXPECT_FALSE(cell->receiptLabel->isHidden());
      EXPECT_EQ(cell->receiptLabel->text(), c.statusText);
    }
    // A null label marks the incoming rows, which have no delivery state and so must hide the icon
    // as well as the text.
    if (c.statusLabel == nullptr) {
      EXPECT_TRUE(cell->receiptImageView->isHidden());
    } else {
      EXPECT_FALSE(cell->receiptImageView->isHidden());
      EXPECT_EQ(cell->receiptImageView->accessibilityLabel(), c.statusLabel);
    }
    EXPECT_EQ(cell->messageLabel->isHidden(), c.kind != Kind::text);
    EXPECT_EQ(cell->attachmentView->isHidden(), c.kind != Kind::image);
  }
}

TEST_F(MessageCellTest, StatusColoursAndIcons) {
  QuorvelDisplayMessage failed = Message(Kind::text, true);
  failed.status = 2;
  show(failed);
  EXPECT_EQ(cell->receiptLabel->textColor(), Theme::danger());
  EXPECT_EQ(cell->receiptImageView->image()->name(), "icon_failed");

  QuorvelDisplayMessage sent = Message(Kind::text, true);
  show(sent);
  EXPECT_EQ(cell->receiptImageView->tintColor(), Theme::receiptSent());
  // The record has isDelivered false and still gets the image called icon_delivered, so the asset
  // name does not mirror the flag. The table test tells sent from delivered by the accessibility
  // label instead.
  EXPECT_EQ(cell->receiptImageView->image()->name(), "icon_delivered");

  QuorvelDisplayMessage read = Message(Kind::text, true);
  read.isDelivered = true;
  read.isRead = true;
  show(read);
  EXPECT_EQ(cell->receiptImageView->tintColor(), Theme::receiptRead());
  EXPECT_EQ(cell->receiptImageView->image()->name(), "icon_read");
  EXPECT_EQ(cell->timeLabel->textColor(), Theme::onAccent());
  EXPECT_EQ(cell->timeLabel->text(), "15:00");
}

TEST_F(MessageCellTest, ContentKindsFillTheirOwnSlot) {
  const struct {
    Kind kind;
    // Held as the base type so that views of different classes fit one table and can be compared
    // by pointer. The pointers are those of the current cell, so the cell must not be replaced
    // while the table is in use.
    std::shared_ptr<UIView> shown;
  } cases[] = {
      {Kind::audio, cell->voiceMessageView},
      {Kind::call, cell->callMessageView},
      {Kind::multiCallOngoing, cell->callMessageView},
      {Kind::recalled, cell->redactedContentStack},
      {Kind::file, cell->attachmentView},
      {Kind::redPacket, cell->attachmentView},
      // Without their data the card stands in.
      {Kind::poll, cell->attachmentView},
      {Kind::schedule, cell->attachmentView},
      {Kind::system, cell->messageLabel},
  };
  const std::vector<std::shared_ptr<UIView>> contentSlots = {
      cell->redactedContentStack, cell->messageLabel,    cell->voiceMessageView,
      cell->attachmentView,       cell->pollMessageView, cell->callMessageView,
      cell->scheduleMessageView};
  for (const auto& c : cases) {
    SCOPED_TRACE(QuorvelMessageContentKind(c.kind).title());
    show(Message(c.kind, false));
    // One check covers both sides: the expected view must be visible and the other six hidden. A
    // content view added to the cell has to join contentSlots as well, or it could stay visible
    // beside the right one unnoticed.
    for (const auto& slot : contentSlots) EXPECT_EQ(slot->isHidden(), slot != c.shown);
  }

  QuorvelDisplayMessage poll = Message(Kind::poll, true);
  // With its data present the same kind leaves the card for its own view, so the choice depends on
  // the data as well as on the kind.
  poll.poll = QuorvelPoll::init("p", "Lunch?", {"A", "B"}, false);
  show(poll);
  EXPECT_FALSE(cell->pollMessageView->isHidden());
  EXPECT_TRUE(cell->attachmentView->isHidden());
}

TEST_F(MessageCellTest, LayoutStatesPlaceTheBubble) {
  // A group's incoming first message: avatar, name, bubble 4 below it.
  show(Message(Kind::text, false), Position::first, true);
  EXPECT_FALSE(cell->avatarImageView->isHidden());
  EXPECT_FALSE(cell->senderLabel->isHidden());
  EXPECT_EQ(cell->senderLabel->text(), "Alex");
  EXPECT_EQ(bubble().x, 56);
  EXPECT_EQ(bubble().y, cell->senderLabel->frame().maxY() + 4);
  // The avatar is aligned with the bottom of the bubble, not with the name, so it moves down as
  // the text grows.
  EXPECT_EQ(cell->avatarImageView->frame().maxY(), bubble().maxY());

  // The rest of the run: avatar, no name, bubble at the top.
  show(Message(Kind::text, false), Position::middle, true);
  EXPECT_FALSE(cell->avatarImageView->isHidden());
  EXPECT_TRUE(cell->senderLabel->isHidden());
  EXPECT_EQ(bubble().y, 0);

  // One-to-one: neither, 16 from the leading edge.
  show(Message(Kind::text, false), Position::single, false);
  EXPECT_TRUE(cell->avatarImageView->isHidden());
  EXPECT_TRUE(cell->senderLabel->isHidden());
  EXPECT_EQ(bubble().x, 16);

  // Own: 16 from the trailing edge.
  show(Message(Kind::text, true), Position::single, true);
  // Sender identity was asked for, yet an own message shows no avatar: direction wins over the
  // flag.
  EXPECT_TRUE(cell->avatarImageView->isHidden());
  EXPECT_EQ(bubble().maxX(), kRowWidth - 16);

  // A call spans the row, transparent, without a time row.
  show(Message(Kind::call, false), Position::single, true);
  // A call also overrides the flag: the bubble starts at 16 and not at the 56 that leaves room for
  // an avatar.
  EXPECT_EQ(bubble().x, 16);
  EXPECT_EQ(bubble().width, kRowWidth - 32);
  EXPECT_TRUE(cell->bubbleView->backgroundColor().isClear());
  EXPECT_TRUE(cell->metadataStack->isHidden());
  EXPECT_TRUE(cell->avatarImageView->isHidden());
  // The call gets its width from spanning the row, so the width constraint that other kinds use
  // must be off, or it would compete with the two edges.
  EXPECT_FALSE(cell->bubbleWidthConstraint->isActive());
}

TEST_F(MessageCellTest, BubbleWidthFollowsTheKind) {
  // 390 * 0.82 is 319.8, cut down to 319. The red packet takes this cap in full, while the other
  // kinds in the table stay below it.
  const double maximum = std::floor(kRowWidth * 0.82);
  const struct {
    Kind kind;
    const char* text;
    double width;
  } cases[] = {
      {Kind::image, "", 245},         {Kind::video, "", 245},   {Kind::sticker, "", 164},
      {Kind::file, "", 240},          {Kind::contact, "", 274}, {Kind::text, "ok", 72},
      {Kind::redPacket, "", maximum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    show(Message(c.kind, false, c.text));
    EXPECT_EQ(bubble().width, c.width);
  }
  // A wrapped text is as wide as its widest line, never wider than the cap.
  show(Message(Kind::text, false, std::string(400, 'w')));
  EXPECT_LE(bubble().width, maximum);
  // Lines break between whole letters, so the widest one usually ends a little short of the cap,
  // by an amount that depends on the font. The test therefore accepts a range, above 295 and up to
  // 319, and not one number.
  EXPECT_GT(bubble().width, maximum - 24);
}

// One reused cell against a cell made for each record: the widths and
// heights it keeps from the texts it measured follow every change of text,
// kind and row width.
TEST_F(MessageCellTest, AReusedCellMeasuresAsAFreshOne) {
  struct Step {
    const char* name;
    QuorvelDisplayMessage message;
    double width;
  };
  // The order matters, since the cell keeps only its last measured text. The steps repeat a text,
  // change it, keep it while the row narrows to 200, pass through a kind with another view, and
  // return to "ok". An answer reused for the wrong text or width would differ from the fresh
  // cell's.
  const std::vector<Step> steps = {
      {"short text", Message(Kind::text, false, "ok"), kRowWidth},
      {"the same again", Message(Kind::text, false, "ok"), kRowWidth},
      {"longer text", Message(Kind::text, false, "a message long enough to wrap onto lines"),
       kRowWidth},
      {"narrower row", Message(Kind::text, false, "a message long enough to wrap onto lines"),
       200},
      {"recalled", Message(Kind::recalled, false, ""), 200},
      {"text again", Message(Kind::text, true, "ok"), kRowWidth},
      {"image", Message(Kind::image, false, ""), kRowWidth},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto fresh = std::make_shared<QuorvelMessageCell>();
    for (QuorvelMessageCell* c : {cell.get(), fresh.get()}) {
      c->configure(step.message, Position::single, true, false, true, std::nullopt, {});
      const CGSize size = c->sizeThatFits({step.width, 1e6});
      c->setFrame({0, 0, step.width, size.height});
      c->layoutIfNeeded();
      c->contentView()->layoutIfNeeded();
      c->bubbleView->layoutIfNeeded();
    }
    // Asked once more after layout, when the reused cell may answer from what it kept. Width is
    // compared separately below, because two different widths can give the same height.
    EXPECT_EQ(cell->sizeThatFits({step.width, 1e6}), fresh->sizeThatFits({step.width, 1e6}));
    EXPECT_EQ(cell->bubbleView->frame().width, fresh->bubbleView->frame().width);
  }
}

TEST_F(MessageCellTest, TheSameRecordAgainTouchesNoView) {
  QuorvelDisplayMessage m = Message(Kind::text, true);
  show(m);
  // Marks the content and the time leave only if drawn again.
  cell->messageLabel->setText("untouched");
  cell->timeLabel->setText("untouched");
  cell->bubbleWidthConstraint->setConstant(100);
  // Called directly and not through show, so that no measuring or layout comes between the marks
  // and the checks: whatever changed, configure changed it.
  cell->configure(m, Position::single, true, false, true, std::nullopt, {});
  EXPECT_EQ(cell->messageLabel->text(), "untouched");
  EXPECT_EQ(cell->timeLabel->text(), "untouched");
  EXPECT_EQ(cell->bubbleWidthConstraint->constant(), 100);

  // New ids alone are no change either.
  QuorvelDisplayMessage renumbered = m;
  // Only id and messageUid differ; messageId stays 7. The check covers a record that gets a new
  // identity while its content stays the same.
  renumbered.id = "uid:9000";
  renumbered.messageUid = 9000;
  cell->configure(renumbered, Position::single, true, false, true, std::nullopt, {});
  EXPECT_EQ(cell->messageLabel->text(), "untouched");

  // A status change redraws the time and status only.
  QuorvelDisplayMessage read = m;
  read.isRead = true;
  cell->configure(read, Position::single, true, false, true, std::nullopt, {});
  EXPECT_EQ(cell->messageLabel->text(), "untouched");
  // The mark on the time is gone while the one on the text is still there, which shows that the
  // time row is redrawn as a whole and the content is left alone.
  EXPECT_EQ(cell->timeLabel->text(), "15:00");
  EXPECT_EQ(cell->receiptImageView->accessibilityLabel(), "已读");

  // A new position redraws everything.
  cell->configure(read, Position::first, true, false, true, std::nullopt, {});
  // The record is the one already shown and only the position went from single to first, yet the
  // mark on the text is gone too.
  EXPECT_EQ(cell->messageLabel->text(), "hello there");
}

TEST_F(MessageCellTest, ReuseClearsWhatThePreviousRecordSet) {
  QuorvelDisplayMessage m = Message(Kind::text, false, "hi @Alex");
  m.mentionType = 1;
  m.mentionedUserIds = {"alex"};
  m.mentionedUserDisplayNames = {{"alex", "Alex"}};
  QuorvelQuotePreview quote;
  quote.senderDisplayName = "Mia";
  quote.messageDigest = "before";
  m.quote = quote;
  int calls = 0;
  QuorvelMessageCell::Actions actions;
  actions.mention = [&](const QuorvelMentionTarget&) { ++calls; };
  actions.filePreview = [&](const std::string&) { ++calls; };
  show(m, Position::single, true, false, true, std::nullopt, actions);
  // Checked before the reuse, because the later checks for hidden views would prove nothing if the
  // button and the quote had never been visible.
  EXPECT_FALSE(cell->mentionButton->isHidden());
  EXPECT_FALSE(cell->quotePreviewView->isHidden());

  cell->prepareForReuse();
  EXPECT_FALSE(cell->configuredMessage.has_value());
  EXPECT_FALSE(cell->configuredGroupPosition.has_value());
  EXPECT_FALSE(cell->configuredMentionTarget.has_value());
  EXPECT_FALSE(cell->configuredMentionHandler);
  EXPECT_TRUE(cell->mentionButton->isHidden());
  EXPECT_EQ(cell->mentionButton->accessibilityIdentifier(), "");
  // An owner's action left on the card would keep whatever it captured alive and could still act
  // for the next record drawn in this cell.
  EXPECT_FALSE(cell->attachmentView->onFilePreview);
  EXPECT_FALSE(cell->attachmentView->onLinkOpen);
  EXPECT_TRUE(cell->messageLabel->mentionRanges.empty());
  EXPECT_EQ(cell->messageLabel->text(), "");
  // Reuse returns the constraints to a resting state: no fixed width, only the upper limit, and no
  // quote height. The gap goes to 4, although this single message had 8.
  EXPECT_FALSE(cell->bubbleWidthConstraint->isActive());
  EXPECT_TRUE(cell->bubbleMaximumWidthConstraint->isActive());
  EXPECT_FALSE(cell->quotePreviewHeightConstraint->isActive());
  EXPECT_EQ(cell->bottomSpacingHeightConstraint->constant(), 4);
  // Sends a tap between two records. With target and handler both cleared it must do nothing, so
  // the counter stays at 0.
  cell->handleMentionButtonTap();
  EXPECT_EQ(calls, 0);

  // The next record shows nothing of the last one.
  show(Message(Kind::text, true, "plain"));
  EXPECT_TRUE(cell->quotePreviewView->isHidden());
  EXPECT_TRUE(cell->mentionButton->isHidden());
  EXPECT_EQ(cell->messageLabel->text(), "plain");
}

TEST_F(MessageCellTest, TheMentionButtonOpensTheFirstTarget) {
  std::vector<QuorvelMentionTarget> opened;
  QuorvelMessageCell::Actions actions;
  actions.mention = [&](const QuorvelMentionTarget& target) { opened.push_back(target); };

  QuorvelDisplayMessage everybody = Message(Kind::text, false, "@所有人 lunch");
  // Type 2 needs no user ids and leads to the target for all members. Type 1, used further down,
  // takes the first id in the list, so {"mia", "alex"} opens mia.
  everybody.mentionType = 2;
  show(everybody, Position::single, true, false, true, std::nullopt, actions);
  EXPECT_EQ(cell->mentionButton->accessibilityIdentifier(), "messageMentionText");
  EXPECT_EQ(cell->mentionButton->accessibilityLabel(), "提及成员");
  EXPECT_EQ(cell->mentionButton->accessibilityValue(), "点击查看关联成员");
  // The button covers the whole text.
  const CGRect text =
      cell->messageLabel->convertRect(cell->messageLabel->bounds(), cell->bubbleView.get());
  // The label lies deeper in the view tree than the button, so its bounds are converted to the
  // bubble's coordinates before the two are compared.
  EXPECT_EQ(cell->mentionButton->frame(), text);
  // This tap goes through the button's control event and the next one calls the handler directly;
  // both must end in the same action with the target of the record then shown.
  cell->mentionButton->sendActionsForControlEvents(UIControlEventTouchUpInside);

  QuorvelDisplayMessage two = Message(Kind::text, false, "@Mia @Alex");
  two.mentionType = 1;
  two.mentionedUserIds = {"mia", "alex"};
  show(two, Position::single, true, false, true, std::nullopt, actions);
  cell->handleMentionButtonTap();
  // Stops the test here if a tap was lost, since the lines below index into the vector.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QuorvelMentionTarget::allMembers());
  EXPECT_EQ(opened[1], QuorvelMentionTarget::user("mia"));

  // Only text messages carry the button.
  QuorvelDisplayMessage quoted = two;
  // Keeps the same text and mention data and changes only the kind, so the kind alone must hide
  // the button and drop the target left by the previous record.
  quoted.contentKind = Kind::quote;
  show(quoted, Position::single, true, false, true, std::nullopt, actions);
  EXPECT_TRUE(cell->mentionButton->isHidden());
  EXPECT_FALSE(cell->configuredMentionTarget.has_value());
}

TEST_F(MessageCellTest, RedactedMessagesShowSymbolAndMutedText) {
  QuorvelDisplayMessage recalled = Message(Kind::recalled, true, "你撤回了一条消息");
  show(recalled);
  EXPECT_FALSE(cell->redactedContentStack->isHidden());
  EXPECT_EQ(cell->redactedLabel->text(), "你撤回了一条消息");
  EXPECT_EQ(cell->redactedIconView->image()->name(), "nosign");
  EXPECT_EQ(cell->redactedLabel->textColor(), Theme::onAccentStrong());
  EXPECT_EQ(cell->timeLabel->textColor(), Theme::onAccentStrong());
  EXPECT_TRUE(cell->messageLabel->isHidden());

  QuorvelDisplayMessage deleted = Message(Kind::deleted, true, "消息已删除");
  show(deleted);
  // Both notices are own messages, but deleted takes the muted colour where recalled takes the
  // strong one, and the time follows the notice in each case.
  EXPECT_EQ(cell->redactedLabel->textColor(), Theme::onAccentMuted());
  EXPECT_EQ(cell->timeLabel->textColor(), Theme::onAccentMuted());

  QuorvelDisplayMessage undelivered = Message(Kind::notDelivered, false, "消息未送达");
  show(undelivered);
  EXPECT_EQ(cell->redactedIconView->image()->name(), "exclamationmark.triangle");
  EXPECT_EQ(cell->redactedLabel->textColor(), Theme::textTertiary());
  EXPECT_TRUE(cell->receiptImageView->isHidden());
}

TEST_F(MessageCellTest, LinkCardsOpenThroughTheSystem) {
  std::vector<std::string> opened;
  // The opener belongs to the application object shared by the process and captures a local vector
  // by reference, so it must be taken off before the vector goes out of scope.
  UIApplication::shared().setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  QuorvelDisplayMessage link = Message(Kind::link, false, "");
  link.linkURL = "https://example.test/page";
  QuorvelMessageCell::Actions actions;
  // The actions are empty on purpose: opening a link is wired by the cell itself and must work
  // without anything from the owner.
  show(link, Position::single, true, false, true, std::nullopt, actions);
  ASSERT_TRUE(cell->attachmentView->onLinkOpen);
  cell->attachmentView->handlePreviewTap();
  driver_.pump();
  UIApplication::shared().setURLOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/page"});
}

TEST_F(MessageCellTest, AvatarsLoadOnceAndLeaveWithTheRow) {
  qtest::HttpTestServer server;
  ASSERT_TRUE(server.ok());
  const std::optional<std::string> png =
      UIImagePNGRepresentation(*UIImage::imageNamed("message_reply_thumbnail"));
  ASSERT_TRUE(png);
  qtest::HttpTestServer::Reply reply;
  reply.body = *png;
  server.SetReply(reply);
  // Uses a loader made for this test in place of the shared one, so that pictures loaded elsewhere
  // cannot affect the number of requests counted below.
  cell = std::make_shared<QuorvelMessageCell>(UITableViewCellStyle::defaultStyle,
                                              QuorvelMessageCell::kReuseIdentifier,
                                              QuorvelRemoteImageLoader::create());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/alex.png";
  QuorvelDisplayMessage m = Message(Kind::text, false);
  m.avatarURL = "  " + url + "\n";
  show(m, Position::first, true);
  EXPECT_EQ(cell->configuredAvatarURL(), url);
  // The default avatar stands in until the picture is there.
  ASSERT_TRUE(cell->avatarImageView->image());
  EXPECT_EQ(cell->avatarImageView->image()->name(), Theme::defaultAvatarName("alex"));
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.pump();
    // A picture decoded from downloaded bytes has no asset name, while the default avatar has one,
    // so an empty name is the sign that the download has arrived. The pump inside the wait lets
    // the answer reach the main thread.
    return cell->avatarImageView->image() && cell->avatarImageView->image()->name().empty();
  }));
  // The same address again keeps the picture without a second download.
  m.text = "another text";
  // The text was changed so that configure cannot skip the record as already shown. The avatar
  // step therefore runs again and has to recognise the address by itself.
  show(m, Position::first, true);
  EXPECT_TRUE(cell->avatarImageView->image()->name().empty());
  EXPECT_EQ(server.requests().size(), 1u);

  cell->prepareForReuse();
  EXPECT_FALSE(cell->configuredAvatarURL().has_value());
  EXPECT_EQ(cell->avatarTask(), nullptr);
  EXPECT_EQ(cell->avatarImageView->image(), nullptr);
  QuorvelDisplayMessage other = Message(Kind::text, false);
  // This record has no avatar address, so the default picture for mia must appear, with nothing
  // left of the one downloaded for alex.
  other.senderUserId = "mia";
  show(other, Position::first, true);
  ASSERT_TRUE(cell->avatarImageView->image());
  EXPECT_EQ(cell->avatarImageView->image()->name(), Theme::defaultAvatarName("mia"));
  server.Stop();
}

}  // namespace
