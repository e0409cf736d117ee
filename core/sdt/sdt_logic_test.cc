#include "core/sdt/sdt_logic.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

TEST(SdtLogicTest, WithoutDiagnosisCoreTheRequestIsOnlyLogged) {
  LogCapture capture;
  CheckTargetList longlink{{"im.example", {{"10.0.0.1", 80}}}};
  StartActiveCheck(longlink, CheckTargetList(), 7, 0x7fffffff);

  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("sdt uncreate", lines[0].text);
  EXPECT_EQ(kLevelWarn, lines[0].level);
  EXPECT_EQ("core::sdt", lines[0].tag);
}

}  // namespace
}  // namespace core::sdt
