/*
 * Feeds hand-written wire bytes to decode and checks which fields were set and which kept their
 * defaults. A table covers single malformed or unknown fields, and a second test covers a message
 * cut off at its end, the digest and the inherited parts.
 */
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"

#include <gtest/gtest.h>

#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

namespace {

// Puts the bytes where decode looks for them, in binaryContent.
std::shared_ptr<QuorvelMessagePayload> Wire(std::string bytes) {
  auto p = std::make_shared<QuorvelMessagePayload>();
  p->contentType = 95;
  p->binaryContent = std::move(bytes);
  return p;
}

// In "\x18\x05" the key 0x18 is 24, so field 3 with wire type 0, and the version becomes 5. Inputs
// holding a zero byte are built with an explicit length, as a plain literal would end there.
// Literals are split before letters such as "abc", which would otherwise be read as part of the
// hex escape.
TEST(QuorvelBusinessNotification, WireReaderCases) {
  struct Case {
    std::string bytes;
    std::string event_id;
    int64_t version;
    bool send;
    std::string key;
  } cases[] = {
      {std::string("\x18\x00", 2), "", 1, false, ""},
      {"\x18\x05", "", 5, false, ""},
      {"\x0A\x03"
       "abc",
       "abc", 1, false, ""},
      {"\x0A\x04"
       "abc",
       "", 1, false, ""},                          // one byte short
      {"\x0A\x01\xFF", "", 1, false, ""},          // not UTF-8
      {"\x08\x01\x12\x01k", "", 1, false, ""},     // field 1 as a varint stops
      {"\x38\x01\x12\x02k1", "", 1, false, "k1"},  // unknown varint skipped
      {"\x3A\x02zz\x41\x01\x02\x03\x04\x05\x06\x07\x08\x4D\x01\x02\x03\x04\x30\x02", "", 1, true,
       ""},                                // unknown 2, 1 and 5 skipped
      {"\x3B\x30\x01", "", 1, false, ""},  // wire type 3 cannot be skipped
      {std::string("\x30\x00", 2), "", 1, false, ""},
      {"\x12\x01"
       "a\x12\x01"
       "b",
       "", 1, false, "b"},  // the later value wins
      {"\x18\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x12\x01k", "", 1, false, ""},  // past 63 bits
      {"\x18\x80\x80\x80\x80\x80\x80\x80\x80\x80\x02", "", 1, false, ""},  // eleventh bit set
      {"\x18\x80", "", 1, false, ""},                                      // truncated varint
  };
  for (const Case& c : cases) {
    // A fresh object for each case, because decode leaves fields it does not meet unchanged.
    QuorvelBusinessNotificationMessageContent n;
    n.decode(Wire(c.bytes));
    EXPECT_EQ(n.eventId, c.event_id) << testing::PrintToString(c.bytes);
    EXPECT_EQ(n.eventVersion, c.version) << testing::PrintToString(c.bytes);
    EXPECT_EQ(n.sendMessage, c.send) << testing::PrintToString(c.bytes);
    EXPECT_EQ(n.eventKey, c.key) << testing::PrintToString(c.bytes);
  }
}

TEST(QuorvelBusinessNotification, KeepsEarlierFieldsAndDigests) {
  QuorvelBusinessNotificationMessageContent n;
  // The last field announces five bytes and only two follow, so it is dropped while the three
  // before it stay.
  n.decode(
      Wire("\x12\x02k1\x22\x03{x}\x28\x07\x0A\x05"
           "ab"));  // eventId truncated at the end
  EXPECT_EQ(n.eventKey, "k1");
  EXPECT_EQ(n.data, "{x}");
  EXPECT_EQ(n.reliabilityLevel, 7);
  EXPECT_EQ(n.eventId, "");
  EXPECT_EQ(n.digest(nullptr), "k1");
  EXPECT_EQ(QuorvelBusinessNotificationMessageContent().digest(nullptr), "[业务通知]");

  n.extra = "e";
  // Only decode and digest are overridden, so this runs the inherited encode, which does not set
  // 95.
  EXPECT_EQ(n.encode()->contentType, 0);
  EXPECT_EQ(n.encode()->extra, "e");
  // The base class decode runs before the null check, which is why extra is cleared.
  n.decode(nullptr);
  EXPECT_EQ(n.extra, std::nullopt);
  EXPECT_EQ(n.eventKey, "k1");  // nothing else changes
  EXPECT_EQ(QuorvelNotificationMessageContent().formatNotification(nullptr), std::nullopt);
}

}  // namespace
