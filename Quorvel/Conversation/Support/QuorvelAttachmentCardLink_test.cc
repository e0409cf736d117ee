/*
 * Checks the link line in two ways: its text and attributes for a table of addresses, then a tap
 * on it in a driven screen, where the handler must receive the full address although the line
 * shows less.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

TEST(AttachmentCardLink, TheAddressWithoutItsSchemesUnderlinedInTheCardsColour) {
  const struct {
    std::optional<std::string> address;
    std::optional<std::string> text;
  } cases[] = {
      {"https://example.com/a", "example.com/a"},
      {"http://example.com", "example.com"},
      // Every occurrence, wherever it stands: a query keeps its address less
      // the scheme.
      {"https://a.example/r?to=http://b.example/x", "a.example/r?to=b.example/x"},
      // The "https://" pass first, then "http://" over what it left.
      {"htthttps://p://x", "x"},
      {"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
      {"example.com/路径", "example.com/路径"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.value_or("(none)"));
    const auto link = linkAttributedText(c.address, Theme::accent());
    ASSERT_EQ(link.has_value(), c.text.has_value());
    // The assertion above matched presence, so past this line c.text holds a value and can be
    // read.
    if (!link) continue;
    EXPECT_EQ(link->string(), *c.text);
    // One run over the whole line.
    NSRange run;
    const NSAttributes attributes = link->attributesAt(0, &run);
    EXPECT_EQ(run, (NSRange{0, link->length()}));
    EXPECT_EQ(attributes.foregroundColor, Theme::accent());
    EXPECT_EQ(attributes.underlineStyle, NSUnderlineStyle::single);
    EXPECT_EQ(attributes.link, *c.address);
  }
  // Nothing but a scheme leaves an empty line.
  EXPECT_EQ(linkAttributedText("https://", Theme::accent())->length(), 0u);
}

TEST(AttachmentCardLink, ATapOnTheLineOpensTheAddressItCameFrom) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  auto label = std::make_shared<UILabel>();
  label->setAccessibilityIdentifier("attachmentLink");
  label->setAttributedText(linkAttributedText("https://例子.中国/😀?x=1", Theme::accent()));
  label->setFrame({20, 100, 300, 24});
  std::vector<std::pair<std::string, NSRange>> taps;
  label->setLinkHandler(
      [&](const std::string& link, NSRange range) { taps.emplace_back(link, range); });
  screen->view()->addSubview(label);
  driver.pump();
  // Ranges count UTF-16 units: the emoji is two of the twelve.
  EXPECT_EQ(label->attributedText()->length(), 12u);
  // Units 8 and 9 are "?x", just past the emoji at 6 and 7; counted by code points, the same range
  // would name "x=".
  ASSERT_TRUE(driver.tapCharacters("attachmentLink", {8, 2}));
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, "https://例子.中国/😀?x=1");
  // The handler gets the range of the whole link run, not of the two characters tapped.
  EXPECT_EQ(taps[0].second, (NSRange{0, 12}));
}

}  // namespace
