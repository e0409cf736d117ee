#include "Quorvel/AppShell/Loaders/QuorvelText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShellText, TrimsUnicodeWhiteSpaceAndLineBreaksOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {" \t\r\nhttp://a/b \n", "http://a/b"},
      // Ideographic space, no-break space, next line, line separator.
      {"\xE3\x80\x80http://a/\xC2\xA0", "http://a/"},
      {"\xC2\x85x\xE2\x80\xA8", "x"},
      {"a b", "a b"},
      {"   ", ""},
      {"", ""},
      // A stray byte is text, not space.
      {" \xFF ", "\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuorvelTrimmed(c.text), c.trimmed) << c.text;
}

TEST(ShellText, LossyDecodingReplacesEachBadSequence) {
  EXPECT_EQ(QuorvelDecodeUTF8Lossy("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
  EXPECT_EQ(QuorvelDecodeUTF8Lossy("a\xFF"
                                   "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A cut three-byte character is one replacement, not two.
  EXPECT_EQ(QuorvelDecodeUTF8Lossy("a\xE4\xB8"), "a\xEF\xBF\xBD");
  EXPECT_EQ(QuorvelDecodeUTF8Lossy(std::string("\0x", 2)), std::string("\0x", 2));
}

}  // namespace
