#include "platform/foundation/whitespace.h"

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

TEST(Whitespace, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* without_blanks;  // TrimmingWhitespace
    const char* without_both;    // TrimmingWhitespaceAndNewlines
  } cases[] = {
      {" \t名字\t ", "名字", "名字"},
      {"\xE3\x80\x80名字\xE3\x80\x80", "名字", "名字"},  // U+3000
      {"\xC2\xA0"
       "a b"
       "\xC2\xA0",
       "a b", "a b"},  // U+00A0, inner blank kept
      {"\xE2\x80\x8A"
       "x"
       "\xE2\x80\xAF"
       "\xE2\x81\x9F",
       "x", "x"},  // U+200A, U+202F, U+205F
      {"\xE1\x9A\x80"
       "x",
       "x", "x"},  // U+1680
      {"\r\nx\n", "\r\nx\n", "x"},
      {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9",
       "x"},  // NEL, LS, PS
      {"\v\fx\f", "\v\fx\f", "x"},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",
       "\xE2\x80\x8Bx\xE2\x80\x8B"},                        // a zero-width space is no white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // nor is a byte order mark
      {" \xE3\x80 ", "\xE3\x80", "\xE3\x80"},               // a cut character is kept
      {"\xC0\xA0x", "\xC0\xA0x", "\xC0\xA0x"},              // an overlong space is none
      {"\xE3\x80\x80 \n\xE3\x80\x80", "\n", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimmingWhitespace(c.text), c.without_blanks) << c.text;
    EXPECT_EQ(TrimmingWhitespaceAndNewlines(c.text), c.without_both) << c.text;
  }
}

}  // namespace
}  // namespace platform::foundation
