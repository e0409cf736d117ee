/*
 * Drives both variants of the quote block through configure and reads the result from the public
 * subviews and constraints. Real loads are started against a silent local server, while their
 * answers are simulated by calling thumbnailDidLoad directly, so the order of late, failed and
 * current answers is fixed by the test and not by timing. Widths are checked first by number and
 * then in a laid-out screen that is also kept as a screenshot.
 */
#include "Quorvel/Conversation/Support/QuorvelQuotePreviewView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/http_test_server.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Case = QuorvelMessageContentKind::Case;

// A small bitmap with the same value in each byte. The tests need only something that encodes to
// PNG and decodes again; its look does not matter.
std::shared_ptr<UIImage> Picture() {
  auto bitmap = std::make_shared<CGImage>(8, 8);
  for (uint8_t& byte : bitmap->rgba()) byte = 0xc0;
  return UIImage::imageWithCGImage(bitmap);
}

// Sets neither thumbnail bytes nor an address, so configuring with it starts no load; tests that
// need one add it afterwards.
QuorvelQuotePreview Preview(QuorvelMessageContentKind kind, std::string digest = "今晚七点见") {
  QuorvelQuotePreview preview;
  preview.messageUid = 7;
  preview.senderUserId = "u1";
  preview.senderDisplayName = "张三";
  preview.messageDigest = std::move(digest);
  preview.messageKind = kind;
  return preview;
}

// Gives each test its own server, driver, screen and loader. The loader comes from create()
// instead of the shared default, so pictures or loads of one test do not reach another through it.
class QuotePreviewTest : public ::testing::Test {
 protected:
  QuotePreviewTest() {
    screen = std::make_shared<UIViewController>();
    driver.show(screen);
    qtest::HttpTestServer::Reply silent;
    silent.silent = true;
    // Set before a test body can start a load, so that even the first request stays unanswered.
    server.SetReply(silent);
  }
  // Loads go to a loopback server that never answers, so a load is still
  // under way whenever the test looks (a refused port could end it first).
  std::shared_ptr<QuorvelQuotePreviewView> make(bool composer) {
    return QuorvelQuotePreviewView::make(composer, loader);
  }
  std::string Address(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
  }

  // Declared before the loader and so destroyed after it: the port stays open for as long as the
  // fixture holds its loader.
  qtest::HttpTestServer server;

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> screen;
  std::shared_ptr<QuorvelRemoteImageLoader> loader = QuorvelRemoteImageLoader::create();
};

TEST_F(QuotePreviewTest, TextShowsTheDigestOtherKindsTheirTypeRow) {
  const struct {
    QuorvelMessageContentKind kind;
    std::string label;
    std::string symbol;
  } cases[] = {
      {Case::image, "Photo", "camera.fill"},
      {Case::multiImage, "Photo", "camera.fill"},
      {Case::audio, "Audio", "waveform"},
      {Case::location, "Location", "mappin.and.ellipse"},
      {Case::file, "File", "doc.fill"},
      {Case::video, "Video", "video.fill"},
      {Case::contact, "Contact", "person.crop.square"},
      {Case::link, "Link", "link"},
      {Case::sticker, "Sticker", "paperclip"},
      {Case::poll, "投票", "paperclip"},
      {QuorvelMessageContentKind::custom("AcmeCardContent"),
       QuorvelMessageContentKind::custom("AcmeCardContent").title(), "paperclip"},
  };
  // One view goes through all the kinds, so a label or symbol left over from the previous case
  // would show up as a failure.
  auto view = make(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    view->configure(Preview(c.kind), false);
    EXPECT_FALSE(view->typeStack->isHidden());
    EXPECT_TRUE(view->digestLabel->isHidden());
    EXPECT_EQ(view->digestLabel->text(), "");
    EXPECT_EQ(view->typeLabel->text(), c.label);
    ASSERT_TRUE(view->typeIconView->image());
    EXPECT_EQ(view->typeIconView->image()->name(), c.symbol);
    EXPECT_EQ(view->accessibilityLabel(), "引用：张三，" + c.label);
  }
  // Going back to text after the other kinds checks that the row is hidden again and the emptied
  // digest is refilled.
  view->configure(Preview(Case::text), false);
  EXPECT_TRUE(view->typeStack->isHidden());
  EXPECT_FALSE(view->digestLabel->isHidden());
  EXPECT_EQ(view->digestLabel->text(), "今晚七点见");
  EXPECT_EQ(view->digestLabel->numberOfLines(), 2);
  EXPECT_EQ(view->senderLabel->text(), "张三");
  EXPECT_EQ(view->accessibilityLabel(), "引用：张三，今晚七点见");
  EXPECT_EQ(view->accessibilityIdentifier(), "replyPreview");
}

TEST_F(QuotePreviewTest, PalettesFollowTheBubble) {
  auto view = make(false);
  view->configure(Preview(Case::image), true);
  const UIColor white = UIColor::white();
  EXPECT_EQ(view->accentView->backgroundColor(), white.withAlphaComponent(0.72));
  EXPECT_EQ(view->backgroundColor(), white.withAlphaComponent(0.1));
  EXPECT_EQ(view->senderLabel->textColor(), white.withAlphaComponent(0.92));
  EXPECT_EQ(view->typeLabel->textColor(), white.withAlphaComponent(0.76));
  EXPECT_EQ(view->typeIconView->tintColor(), white.withAlphaComponent(0.76));
  // The same view changes from outgoing to incoming, which proves that the light colours are
  // overwritten and not only set on a new view.
  view->configure(Preview(Case::image), false);
  EXPECT_EQ(view->accentView->backgroundColor(), Theme::accent());
  EXPECT_EQ(view->backgroundColor(), Theme::accent().withAlphaComponent(0.08));
  EXPECT_EQ(view->senderLabel->textColor(), Theme::textPrimary());
  EXPECT_EQ(view->digestLabel->textColor(), Theme::textSecondary());
}

TEST_F(QuotePreviewTest, ComposerNeverShowsAThumbnailAndDismisses) {
  auto view = make(true);
  QuorvelQuotePreview preview = Preview(Case::image);
  // Both sources of a picture are given, so the hidden thumbnail and the missing task below come
  // from the variant and not from a lack of data.
  preview.thumbnailData = UIImagePNGRepresentation(*Picture());
  preview.thumbnailURL = Address("t.png");
  view->configure(preview, false);
  EXPECT_TRUE(view->thumbnailImageView->isHidden());
  EXPECT_EQ(view->thumbnailWidthConstraint->constant(), 0);
  EXPECT_FALSE(view->thumbnailTask);
  EXPECT_EQ(view->typeLabel->text(), "Photo");
  EXPECT_EQ(view->accessibilityIdentifier(), "quoteDraftView");
  EXPECT_EQ(view->dismissButton->accessibilityLabel(), "取消引用");
  EXPECT_EQ(view->dismissButton->superview(), view);

  // Without a listener the button does nothing.
  view->dismissButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  int dismissed = 0;
  view->onDismiss = [&dismissed] { ++dismissed; };
  view->dismissButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(dismissed, 1);
}

// Each step reuses one view: bytes first, then an address, then neither, then another address. The
// picture from one step must be gone in the next.
TEST_F(QuotePreviewTest, ThumbnailOfTheLatestConfigurationOnly) {
  auto view = make(false);
  QuorvelQuotePreview withBytes = Preview(Case::image);
  withBytes.thumbnailData = UIImagePNGRepresentation(*Picture());
  view->configure(withBytes, false);
  // Bytes are decoded inside configure, so the thumbnail is there at once, without running the
  // driver.
  EXPECT_FALSE(view->thumbnailImageView->isHidden());
  EXPECT_EQ(view->thumbnailWidthConstraint->constant(), 54);

  // Undecodable bytes fall back to the address.
  QuorvelQuotePreview first = Preview(Case::video);
  first.thumbnailData = std::string("not an image");
  first.thumbnailURL = Address("first.png");
  view->configure(first, false);
  EXPECT_TRUE(view->thumbnailImageView->isHidden());
  EXPECT_EQ(view->thumbnailWidthConstraint->constant(), 0);
  ASSERT_TRUE(view->thumbnailTask);
  // A reference of its own, because the next configure resets the view's pointer and the cancelled
  // task could not be examined otherwise.
  auto firstTask = view->thumbnailTask;
  EXPECT_EQ(view->configuredThumbnailURL, Address("first.png"));

  view->configure(Preview(Case::video), false);
  EXPECT_TRUE(firstTask->cancelRequested());
  EXPECT_FALSE(view->thumbnailTask);
  EXPECT_FALSE(view->configuredThumbnailURL);
  // Plays an answer that arrives after its load was cancelled. No address is configured now, so
  // even a good picture is dropped.
  view->thumbnailDidLoad(Address("first.png"), Picture());
  EXPECT_TRUE(view->thumbnailImageView->isHidden());
  EXPECT_EQ(view->thumbnailWidthConstraint->constant(), 0);

  QuorvelQuotePreview second = Preview(Case::video);
  second.thumbnailURL = Address("second.png");
  view->configure(second, false);
  // An address is configured again, but a different one: here the comparison of the two strings
  // has to reject the picture.
  view->thumbnailDidLoad(Address("first.png"), Picture());
  EXPECT_TRUE(view->thumbnailImageView->isHidden());
  // The right address with no picture is a failed load. It leaves the thumbnail hidden, and the
  // good answer after it is still accepted.
  view->thumbnailDidLoad(Address("second.png"), nullptr);
  EXPECT_TRUE(view->thumbnailImageView->isHidden());
  view->thumbnailDidLoad(Address("second.png"), Picture());
  EXPECT_FALSE(view->thumbnailImageView->isHidden());
  EXPECT_EQ(view->thumbnailWidthConstraint->constant(), 54);
  EXPECT_FALSE(view->thumbnailTask);
}

TEST_F(QuotePreviewTest, PreferredWidthFitsTheContentWithinTheLimit) {
  // Mixes Chinese with emoji made of several code points, such as the family and the flag, so that
  // measuring is tried on more than simple characters.
  const std::string longText =
      "😀🎉 一段很长很长的引用文字，带着表情 👨‍👩‍👧‍👦 "
      "和更多的字，一直写下去直到放不下为止 "
      "🇨🇳🙂";
  auto bubble = make(false);
  auto composer = make(true);
  const double height = bubble->sizeThatFits({300, 300}).height;
  EXPECT_EQ(height, 48);

  for (double w : {0.0, -20.0}) {
    bubble->configure(Preview(Case::text, longText), false);
    EXPECT_EQ(bubble->preferredWidth(w), 0) << w;
  }
  // Up to 20 the text room is held at 1, so the sum is 19 + 1 = 20 for the bubble, capped to w. At
  // 120 the room is 101, which the long text fills: 19 + 101 = 120.
  for (double w : {1.0, 10.0, 19.0, 20.0, 120.0, 200.0}) {
    bubble->configure(Preview(Case::text, longText), false);
    EXPECT_EQ(bubble->preferredWidth(w), w) << w;
    composer->configure(Preview(Case::text, longText), false);
    EXPECT_EQ(composer->preferredWidth(w), w) << w;
  }

  // A short text: the sender or the digest, whichever is wider.
  bubble->configure(Preview(Case::text, "好"), false);
  const double shortWidth = bubble->preferredWidth(300);
  EXPECT_GT(shortWidth, 19);
  EXPECT_LT(shortWidth, 19 + 40);
  composer->configure(Preview(Case::text, "好"), false);
  // Both variants measure the same text in the same room, so the difference is exactly the 40 for
  // the dismiss button.
  EXPECT_EQ(composer->preferredWidth(300), shortWidth + 40);

  // The type row: 18 for the symbol and gap, then the label.
  bubble->configure(Preview(Case::image), false);
  const double photo = bubble->preferredWidth(300);
  EXPECT_GT(photo, 19 + 18);
  QuorvelQuotePreview withThumbnail = Preview(Case::image);
  withThumbnail.thumbnailData = UIImagePNGRepresentation(*Picture());
  bubble->configure(withThumbnail, false);
  // The label is short enough to fit in the smaller room of 300 - 19 - 62 = 219, so its measured
  // width is unchanged and only the 62 is added.
  EXPECT_EQ(bubble->preferredWidth(300), photo + 62);
  // Too narrow for the thumbnail's room: capped, never more.
  EXPECT_EQ(bubble->preferredWidth(50), 50);

  // A long text takes the whole room and no more.
  bubble->configure(Preview(Case::text, longText), false);
  // A limit beyond the text's own length is not filled. At 260 the text room is 241, less than the
  // text needs, and 19 + 241 gives the limit back.
  EXPECT_EQ(bubble->preferredWidth(1000) < 1000, true);
  EXPECT_EQ(bubble->preferredWidth(260), 260);
}

TEST_F(QuotePreviewTest, Screenshot) {
  screen->view()->setBackgroundColor(Theme::background());
  auto composer = make(true);
  composer->configure(Preview(Case::text, "今晚七点在老地方见，别迟到 😀"), false);
  auto incoming = make(false);
  QuorvelQuotePreview image = Preview(Case::image);
  image.thumbnailData = UIImagePNGRepresentation(*Picture());
  incoming->configure(image, false);
  auto bubble = std::make_shared<UIView>();
  bubble->setBackgroundColor(Theme::outgoingBubble());
  bubble->setCornerRadius(18);
  bubble->setFrame({40, 260, 300, 72});
  auto outgoing = make(false);
  outgoing->configure(Preview(Case::poll), true);

  screen->view()->addSubview(composer);
  screen->view()->addSubview(incoming);
  screen->view()->addSubview(bubble);
  bubble->addSubview(outgoing);
  // make turned this off for Auto Layout. It has to be on again here, because these views are
  // placed by frames, which would otherwise have no constraints to stand for them.
  composer->setTranslatesAutoresizingMaskIntoConstraints(true);
  incoming->setTranslatesAutoresizingMaskIntoConstraints(true);
  outgoing->setTranslatesAutoresizingMaskIntoConstraints(true);
  composer->setFrame({12, 100, 366, 48});
  incoming->setFrame({40, 180, incoming->preferredWidth(300), 48});
  // The bubble is 300 wide with 12 points on either side, which leaves 276. The width is asked for
  // after configure, as it depends on the configured kind.
  outgoing->setFrame({12, 12, outgoing->preferredWidth(276), 48});
  driver.pump();
  // Frames of the inner views are read below, so layout must have run by now.
  screen->view()->layoutIfNeeded();
  EXPECT_FALSE(incoming->thumbnailImageView->isHidden());
  EXPECT_EQ(incoming->thumbnailImageView->frame().width, 54);
  // The preferred width holds the whole type row.
  EXPECT_GE(outgoing->textStack->frame().width,
            outgoing->typeStack->sizeThatFits({1e6, 1e6}).width);
  // Without a thumbnail both the gap and the picture width are 0, so the text ends exactly at the
  // trailing margin of 8.
  EXPECT_EQ(outgoing->textStack->frame().x + outgoing->textStack->frame().width,
            outgoing->frame().width - 8);
  EXPECT_FALSE(driver.keepScreenshot("conversation_quote_preview").empty());
}

}  // namespace
