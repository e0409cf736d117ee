/*
 * Checks labels and an attributed text view from two sides: through the UI driver, which shows a
 * screen, taps characters and takes screenshots, and directly, by asking bare labels for their
 * sizes and drawn text. Each test makes its driver before the first view, and the interactive ones
 * find their view by its accessibility identifier. Much of the rest guards the measures a label
 * keeps between calls: a setter must drop what it makes stale, and a repeated value must change
 * nothing. Character ranges count UTF-16 units, while string comparisons work on UTF-8 bytes.
 */
#include "platform/uikit/label.h"

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// "看 😀链接中文 这里" with the link over "😀链接中文" (UTF-16 units 2...7).
NSAttributedString LinkText() {
  NSMutableAttributedString text("看 ", {});
  text.append("😀链接中文", {.foregroundColor = UIColor::systemBlue(),
                            .link = "quorvel://user/42",
                            .underlineStyle = NSUnderlineStyle::single});
  // This run starts at unit 8, a space, so units 9 and 10 are bold characters outside the link;
  // the tests use 9 for a tap beside the link and for reading the font back.
  text.append(" 这里", {.font = UIFont::boldSystemFont(22)});
  return text;
}

struct Tap {
  std::string link;
  NSRange range;
};

// Collects link taps from one attributed label. The handler holds a plain pointer to the screen,
// so the screen must outlive any tap on the label; the tests keep it in a local.
class LinkScreen : public UIViewController {
 public:
  std::shared_ptr<UILabel> label = std::make_shared<UILabel>();
  std::vector<Tap> taps;
  int background_taps = 0;
  void viewDidLoad() override {
    view()->setBackgroundColor(UIColor::white());
    label->setAccessibilityIdentifier("body");
    label->setFont(UIFont::systemFont(20));
    label->setNumberOfLines(0);
    label->setAttributedText(LinkText());
    // The label is wider and taller than its text. The layout is centred vertically, so tests ask
    // for character rectangles instead of working out positions from this frame.
    label->setFrame({20, 60, 350, 80});
    // The label's constructor turns user interaction off; setting a handler turns it on, and
    // without that no link would be reported.
    label->setLinkHandler([this](const std::string& link, NSRange range) {
      taps.push_back({link, range});
    });
    view()->addSubview(label);
  }
};

TEST(LabelTest, ATapOnALinksCharactersReportsTheLinkAndATapBesideThemDoesNot) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<LinkScreen>();
  driver.show(screen);

  // The emoji, a Chinese character inside, and the link's last character.
  for (NSRange range : {NSRange{2, 2}, NSRange{5, 1}, NSRange{7, 1}}) {
    screen->taps.clear();
    ASSERT_TRUE(driver.tapCharacters("body", range)) << range.location;
    ASSERT_EQ(screen->taps.size(), 1u) << range.location;
    EXPECT_EQ(screen->taps[0].link, "quorvel://user/42");
    // The handler gets the whole link's range whichever character was tapped: two units for the
    // emoji and four for the Chinese characters, from unit 2.
    EXPECT_EQ(screen->taps[0].range, (NSRange{2, 6}));
  }
  // The characters before and after it, and the empty room after the text.
  screen->taps.clear();
  ASSERT_TRUE(driver.tapCharacters("body", {0, 1}));
  ASSERT_TRUE(driver.tapCharacters("body", {9, 1}));
  // Unit 10 is the last character, so 30 points beyond its right edge is empty room on the same
  // line. The label itself turns away only points below the text; to the right, the answer comes
  // from the layout's hit test.
  const CGRect last = *screen->label->boundingRectForCharacterRange({10, 1});
  ASSERT_TRUE(driver.tapAt("body", {last.maxX() + 30, last.y + last.height / 2}));
  EXPECT_TRUE(screen->taps.empty());

  // What the driver reads back is the text with its ranges.
  auto read = driver.attributedText("body");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, LinkText());
  EXPECT_EQ(driver.text("body"), "看 😀链接中文 这里");
}

TEST(LabelTest, AnAttributedTextViewReportsItsLinksToTheDelegate) {
  struct Delegate : UITextViewDelegate {
    std::vector<Tap> taps;
    bool textViewShouldInteractWithURL(UITextView&, const std::string& url, NSRange r) override {
      taps.push_back({url, r});
      // As in UIKit, false declines the default handling of the link; the tap is only recorded.
      return false;
    }
  };
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto text = std::make_shared<UITextView>();
  auto delegate = std::make_shared<Delegate>();
  text->setAccessibilityIdentifier("note");
  text->setEditable(false);
  text->setFont(UIFont::systemFont(18));
  text->setDelegate(delegate);
  text->setAttributedText(LinkText());
  text->setFrame({10, 100, 370, 120});
  screen->view()->addSubview(text);
  driver.show(screen);

  // Unit 6 lies inside the link and unit 1 is the space before it, so the two taps must give
  // exactly one report.
  ASSERT_TRUE(driver.tapCharacters("note", {6, 1}));
  ASSERT_TRUE(driver.tapCharacters("note", {1, 1}));
  ASSERT_EQ(delegate->taps.size(), 1u);
  EXPECT_EQ(delegate->taps[0].link, "quorvel://user/42");
  EXPECT_EQ(delegate->taps[0].range, (NSRange{2, 6}));
  auto read = driver.attributedText("note");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->string(), "看 😀链接中文 这里");
  EXPECT_EQ(read->links(), LinkText().links());
  EXPECT_EQ(read->attributesAt(9).font, UIFont::boldSystemFont(22));
}

TEST(LabelTest, ScreenshotOfAnAttributedLabel) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<LinkScreen>();
  driver.show(screen);
  const std::string path = driver.keepScreenshot("attributed_label");
  ASSERT_FALSE(path.empty());
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  // Pixels per point, for a screen 390 points wide: an image 780 pixels wide gives 2, and a
  // rectangle at x = 20 starts at pixel 40.
  const double scale = double(image.width()) / 390;
  auto count = [&](NSRange range, auto&& is) {
    // The rectangle comes in the label's own points and has to be converted to the window's before
    // it can be matched with the screenshot. It covers only the range's first line.
    const CGRect r =
        screen->label->convertRect(*screen->label->boundingRectForCharacterRange(range), nullptr);
    int n = 0;
    for (int y = int(r.y * scale); y < int(r.maxY() * scale); ++y) {
      for (int x = int(r.x * scale); x < int(r.maxX() * scale); ++x)
        n += is(image.pixelColor(x, y));
    }
    return n;
  };
  auto blue = [](QColor c) { return c.blue() > 180 && c.red() < 90 && c.green() < 160; };
  // The limits leave out smoothed edges: a pixel halfway between black and white has a lightness
  // of about 127 and is not counted as dark.
  auto dark = [](QColor c) { return c.lightness() < 100 && c.hsvSaturation() < 60; };
  // The link's Chinese is blue, the plain text black, the emoji in colour.
  EXPECT_GT(count(NSRange{4, 4}, blue), 40);
  // Units 4 to 7 are the link without its emoji, whose own dark pixels could upset the count. Any
  // dark pixel here would mean the label's text colour was drawn over the link's.
  EXPECT_EQ(count(NSRange{4, 4}, dark), 0);
  EXPECT_GT(count(NSRange{0, 1}, dark), 20);
  EXPECT_EQ(count(NSRange{0, 1}, blue), 0);
  EXPECT_GT(
      count(NSRange{2, 2}, [](QColor c) { return c.hsvSaturation() > 120 && c.value() > 60; }), 40);
}

TEST(LabelTest, AOneLineTextThatDoesNotFitIsShortenedWhereTheModeSays) {
  quorvel::testing::UIKitDriver driver;
  const std::string text = "开头abcdefghijklmnopqrstuvwxyz0123456789结尾";
  UILabel label;
  label.setFont(UIFont::systemFont(12));
  label.setText(text);
  label.setFrame({0, 0, 120, 20});
  // The tail unless asked otherwise, within the frame.
  const std::string tail = label.drawnText();
  EXPECT_EQ(tail.rfind("开头", 0), 0u);
  // The ellipsis takes three bytes in UTF-8, so the last three bytes are the last character.
  EXPECT_EQ(tail.substr(tail.size() - 3), "…");
  // Setting the shortened copy as the text lets it be measured; the offer of 1000 is wide enough
  // not to cap the result and hide an overrun.
  label.setText(tail);
  EXPECT_LE(label.sizeThatFits({1000, 20}).width, 120);
  label.setText(text);
  label.setLineBreakMode(NSLineBreakMode::byClipping);
  EXPECT_EQ(label.drawnText(), text);

  // The shortened copy is kept by width alone, and the width is still 120, so changing the mode
  // has to drop it or the earlier cut would come back.
  label.setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  const std::string middle = label.drawnText();
  EXPECT_NE(middle, text);
  EXPECT_EQ(middle.rfind("开头", 0), 0u);
  EXPECT_EQ(middle.substr(middle.size() - 6), "结尾");
  EXPECT_NE(middle.find("…"), std::string::npos);

  label.setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  EXPECT_EQ(label.drawnText().rfind("开头", 0), 0u);
  EXPECT_EQ(label.drawnText().substr(label.drawnText().size() - 3), "…");

  // A new width makes the kept copy stale without any setter dropping it: the copy is stored with
  // 120, which no longer matches.
  label.setFrame({0, 0, 2000, 20});
  EXPECT_EQ(label.drawnText(), text);
  label.setFrame({0, 0, 120, 20});
  // With no line limit the text is returned whole, even at 120 points, where one line was cut.
  label.setNumberOfLines(0);
  EXPECT_EQ(label.drawnText(), text);
}

// A label of a few lines keeps its first lines whole and ends its last one
// with the ellipsis; a text that fits them is drawn as it wraps.
TEST(LabelTest, TheLastOfLimitedLinesIsShortened) {
  quorvel::testing::UIKitDriver driver;
  UILabel label;
  label.setFont(UIFont::systemFont(12));
  label.setNumberOfLines(2);
  label.setText("今天下午三点开会，记得带上上周的会议纪要和新的排期表，还有预算的初稿与合同");
  label.setFrame({0, 0, 100, 40});
  const std::string drawn = label.drawnText();
  // Two lines are joined by exactly one line feed: the first is broken off whole, and the
  // remaining text is shortened into the second.
  const size_t feed = drawn.find('\n');
  ASSERT_NE(feed, std::string::npos) << drawn;
  EXPECT_EQ(drawn.find('\n', feed + 1), std::string::npos) << drawn;
  EXPECT_EQ(drawn.rfind("今天", 0), 0u);
  EXPECT_EQ(drawn.substr(drawn.size() - 3), "…");
  EXPECT_EQ(drawn.find("合同"), std::string::npos);
  for (const std::string& line : {drawn.substr(0, feed), drawn.substr(feed + 1)}) {
    // Each line is measured alone at a width where it cannot wrap, so a line too long for the
    // label shows up as wider than 100.
    EXPECT_LE(UILabel::wrappedSize(line, UIFont::systemFont(12), 1000).width, 100) << line;
  }

  label.setText("今天开会");
  EXPECT_EQ(label.drawnText(), "今天开会");
  label.setText("第一行\n第二行\n第三行");
  // The second line fits by itself, so eliding it would add nothing. The text is cut at the line
  // feed after it and the ellipsis appended, to mark the hidden third line.
  EXPECT_EQ(label.drawnText(), "第一行\n第二行…");
}

// A size worked out without a label is the one a label of that text gives.
TEST(LabelTest, WrappedSizeIsTheLabelsOwn) {
  quorvel::testing::UIKitDriver driver;
  // Empty text gives a zero size without being measured; the others cover text that is short, text
  // long enough to wrap, and text with its own line feeds.
  const std::string texts[] = {"", "今天", "今天下午三点开会，记得带上上周的会议纪要和新的排期表",
                               "a\nb\nc\nd"};
  for (const std::string& text : texts) {
    for (double width : {40.0, 120.0, 1000.0}) {
      // A new label for every width, so no answer can come from a size kept for the previous one.
      UILabel label;
      label.setFont(UIFont::systemFont(15));
      label.setNumberOfLines(0);
      label.setText(text);
      EXPECT_EQ(UILabel::wrappedSize(text, UIFont::systemFont(15), width),
                label.sizeThatFits({width, 1e6}))
          << text << " width " << width;
    }
  }
}

// Sizes and the shortened copy are kept between layouts: each must follow a
// new text, font or line count, and an unchanged text keeps them.
TEST(LabelTest, MeasuresFollowTheTextFontAndLines) {
  quorvel::testing::UIKitDriver driver;
  UILabel label;
  label.setFont(UIFont::systemFont(12));
  label.setText("今天");
  const CGSize shortText = label.sizeThatFits({1000, 1000});
  label.setText("今天");
  EXPECT_EQ(label.sizeThatFits({1000, 1000}), shortText);
  label.setText("今天下午三点开会");
  const CGSize longText = label.sizeThatFits({1000, 1000});
  EXPECT_GT(longText.width, shortText.width);
  // The kept one-line size is the full width; the cap is applied only to the result, so a narrow
  // offer does not spoil later answers.
  EXPECT_EQ(label.sizeThatFits({40, 1000}).width, 40);  // never wider than offered
  label.setFont(UIFont::systemFont(24));
  const CGSize bigFont = label.sizeThatFits({1000, 1000});
  EXPECT_GT(bigFont.width, longText.width);
  EXPECT_GT(bigFont.height, longText.height);
  label.setNumberOfLines(0);
  const CGSize wrapped = label.sizeThatFits({60, 1000});
  EXPECT_GT(wrapped.height, bigFont.height);
  // A wrapped size is kept with its width: the one for 60 must not answer for 1000.
  EXPECT_LT(label.sizeThatFits({1000, 1000}).height, wrapped.height);
  label.setNumberOfLines(1);
  EXPECT_EQ(label.sizeThatFits({1000, 1000}), bigFont);

  label.setFont(UIFont::systemFont(12));
  label.setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  label.setFrame({0, 0, 80, 20});
  label.setText("第一条abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(label.drawnText().rfind("第一条", 0), 0u);
  // Same width and mode as before, so only the new text can make the kept copy stale; otherwise
  // the first text would still be drawn.
  label.setText("第二条abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(label.drawnText().rfind("第二条", 0), 0u);
  EXPECT_EQ(label.drawnText().substr(label.drawnText().size() - 3), "…");
  label.setText("短");
  // Called for its side effect: it keeps the one-line size, and drawnText then returns the text at
  // once because that width fits the frame.
  label.sizeThatFits({80, 20});
  EXPECT_EQ(label.drawnText(), "短");
}

// The sizes a label keeps against those of a label made afresh for each
// state, after each kind of change, for plain and attributed text; setting
// a property to the value it has keeps the look a person sees.
TEST(LabelTest, KeptMeasuresAreThoseOfAFreshLabelAfterEachChange) {
  quorvel::testing::UIKitDriver driver;
  struct State {
    std::string text = "今天下午三点在三楼会议室开会";
    bool attributed = false;
    UIFont font = UIFont::systemFont(15);
    UIColor colour = UIColor::label();
    int lines = 0;
    NSTextAlignment alignment = NSTextAlignment::natural;
  };
  // Sets every property each time, changed or not, as a reused cell would, so the setters' early
  // returns are exercised too.
  auto apply = [](UILabel& label, const State& state) {
    label.setFont(state.font);
    label.setTextColor(state.colour);
    label.setNumberOfLines(state.lines);
    label.setTextAlignment(state.alignment);
    if (state.attributed) {
      NSMutableAttributedString text(state.text, {.font = state.font});
      // Bold on the first two characters makes the size depend on the text's own attributes, not
      // just on the label's font.
      text.addAttributes({.font = UIFont::boldSystemFont(state.font.pointSize)}, {0, 2});
      label.setAttributedText(NSAttributedString(text));
    } else {
      label.setText(state.text);
    }
  };
  struct Change {
    const char* name;
    std::function<void(State&)> change;
  };
  // Changes add up in one state, so their order matters: the text, font and line changes after
  // "attributed" act on attributed text until "plain again".
  const std::vector<Change> changes = {
      {"nothing", [](State&) {}},
      {"attributed", [](State& s) { s.attributed = true; }},
      {"text", [](State& s) { s.text = "短"; }},
      {"longer text", [](State& s) { s.text = "明天上午十点，地点另行通知，请准时参加"; }},
      {"font", [](State& s) { s.font = UIFont::systemFont(22); }},
      {"weight", [](State& s) { s.font = UIFont::systemFont(22, UIFontWeight::semibold); }},
      {"one line", [](State& s) { s.lines = 1; }},
      {"two lines", [](State& s) { s.lines = 2; }},
      {"colour", [](State& s) { s.colour = UIColor::systemRed(); }},
      {"alignment", [](State& s) { s.alignment = NSTextAlignment::center; }},
      {"plain again", [](State& s) { s.attributed = false; }},
      {"wrapping", [](State& s) { s.lines = 0; }},
  };
  // 140 comes twice, after a narrower and after a wider width: only the last width's size is kept,
  // so each step must measure again.
  const std::vector<double> widths = {60, 140, 1000, 140};
  UILabel kept;
  State state;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.change(state);
    apply(kept, state);
    UILabel fresh;
    apply(fresh, state);
    for (double width : widths) {
      EXPECT_EQ(kept.sizeThatFits({width, 1000}), fresh.sizeThatFits({width, 1000})) << width;
    }
  }
}

// A dynamic colour set again after the appearance changed is applied anew,
// though it is the colour the label has.
TEST(LabelTest, AColourSetAgainInAnotherAppearanceIsDrawnInIt) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto label = std::make_shared<UILabel>();
  // Large bold strokes give solid ink for samples taken every 2 points.
  label->setFont(UIFont::boldSystemFont(60));
  label->setText("WWW");
  label->setFrame({20, 100, 200, 100});
  const UIColor colour = UIColor::dynamic(UIColor(1, 0, 0), UIColor(0, 0, 1));
  label->setTextColor(colour);
  screen->view()->addSubview(label);
  driver.show(screen);
  auto inkAt = [&] {
    driver.paintFrame();
    const quorvel::testing::Screenshot image =
        driver.readScreenshot(driver.keepScreenshot("label-appearance"));
    for (double x = 20; x < 220; x += 2) {
      // The label spans y from 100 to 200 and centres its text, so 150 runs through the middle of
      // the letters.
      const quorvel::testing::ScreenPixel p = image.pixelAt({x, 150});
      if (p.red > 200 && p.blue < 60) return std::string("red");
      if (p.blue > 200 && p.red < 60) return std::string("blue");
    }
    return std::string("none");
  };
  EXPECT_EQ(inkAt(), "red");
  SetDarkAppearance(true);
  // The colour equals the one already set, but the label also compares the shade it last applied
  // with what the colour resolves to now: red against blue, so it is applied again.
  label->setTextColor(colour);
  EXPECT_EQ(inkAt(), "blue");
  // Checks the way back as well, and leaves the appearance light when the test ends.
  SetDarkAppearance(false);
  label->setTextColor(colour);
  EXPECT_EQ(inkAt(), "red");
}

}  // namespace
}  // namespace platform::uikit
