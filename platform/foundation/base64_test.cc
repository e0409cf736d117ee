/*
 * Checks the Base64 functions against fixed pairs in both directions, then checks that malformed
 * text gives no value.
 */
#include "platform/foundation/base64.h"

#include <string>

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

TEST(Base64Test, EncodesAndDecodesEveryPaddingLength) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"user-1", "dXNlci0x"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xe7\x94\xa8\xe6\x88\xb7", "55So5oi3"},  // UTF-8 of a user id in Chinese
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64Test, RejectsWhatIsNotPaddedStandardBase64) {
  // The first two and the one with the line break fail on length. The others have a full length
  // but put "=" too early or use "-" and "_", which this alphabet lacks.
  for (const char* text : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9"}) {
    EXPECT_FALSE(Base64Decode(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace platform::foundation
