#include "Quorvel/Conversation/QuorvelAttachmentCardLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Quorvel/AppShell/Theme.h"

namespace {

using platform::uikit::NSRange;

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
      // The "https://" pass first, then "http://": what the first pass joins
      // is not looked at again by it.
      {"htthttps://p://x", "x"},
      {"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
      {"example.com/路径", "example.com/路径"},
      {"https://", ""},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.value_or("(none)"));
    const auto link = linkAttributedText(c.address, Theme::accent());
    ASSERT_EQ(link.has_value(), c.text.has_value());
    if (!link) continue;
    EXPECT_EQ(link->text, *c.text);
    EXPECT_EQ(link->foregroundColor, Theme::accent());
    EXPECT_TRUE(link->underlined);
  }
}

TEST(AttachmentCardLink, TheWholeLineIsTappableInUTF16Units) {
  EXPECT_EQ(linkAttributedText("https://例子.中国/😀", Theme::accent())->tappableRange,
            (NSRange{0, 8}));
  EXPECT_EQ(linkAttributedText("https://", Theme::accent())->tappableRange, (NSRange{0, 0}));
}

}  // namespace
