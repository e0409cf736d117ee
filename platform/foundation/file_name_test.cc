/*
 * Runs SafeFileName over a table of names, from ordinary ones to paths, control characters and
 * broken UTF-8, and compares each result exactly.
 */
#include "platform/foundation/file_name.h"

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

TEST(SafeFileName, KeepsOnlyAHarmlessLastComponent) {
  const struct {
    // A std::string and not a C string, so that the case with a zero byte keeps all 12 of its
    // bytes.
    std::string name;
    std::string safe;
  } cases[] = {
      {"route-notes.txt", "route-notes.txt"},
      {"路线 说明.txt", "路线 说明.txt"},
      {"../../../../tmp/owned", "owned"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\amy\\plan.doc", "plan.doc"},
      {"folder/", ""},
      {"..", ""},
      {"a/..", ""},
      {".", ""},
      {"", ""},
      {std::string("bad\0name.txt", 12), "badname.txt"},
      {"line\nbreak\r\t.txt", "linebreak.txt"},
      {"bell\x07\x1b"
       "[31m.txt",
       "bell[31m.txt"},
      {"c1\xC2\x85\xC2\x9F"
       "end",
       "c1end"},  // NEL and another C1 control
      {"broken\xFF\xC3"
       "(.txt",
       "broken(.txt"},  // bytes that are no UTF-8
      {"  padded.txt \xE3\x80\x80", "padded.txt"},
      {"\x01\x02", ""},
  };
  // The original name is printed on failure, since several cases share the empty result.
  for (const auto& c : cases) {
    EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
  }
}

}  // namespace
}  // namespace platform::foundation
