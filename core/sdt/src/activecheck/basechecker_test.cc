#include "core/sdt/src/activecheck/basechecker.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace core::sdt {
namespace {

// A checker whose one query takes |elapsed_ms|.
class TimedChecker : public BaseChecker {
 public:
  explicit TimedChecker(uint64_t elapsed_ms) : elapsed_ms_(elapsed_ms) {}
  bool StartDoCheck(CheckRequest& request) override { return BaseChecker::StartDoCheck(request); }
  bool CancelDoCheck() override { return BaseChecker::CancelDoCheck(); }
  bool used_up = false;

 protected:
  void __DoCheck(CheckRequest& request) override { used_up = ChargeBudget(request, elapsed_ms_); }

 private:
  uint64_t elapsed_ms_;
};

TEST(BaseCheckerTest, TheBudgetIsChargedNeverBelowZeroAndNeverWhenUnlimited) {
  struct Case {
    int32_t budget;
    uint64_t elapsed;
    int32_t left;
    bool used_up;
  };
  const Case cases[] = {
      {300, 100, 200, false},
      {300, 300, 0, true},
      {300, 5000, 0, true},
      {300, uint64_t{1} << 40, 0, true},
      // Unlimited stays unlimited, however long the queries take: a later
      // query would otherwise wait for what is left of 2^31 ms.
      {kUnlimitedTimeout, 5000, kUnlimitedTimeout, false},
      {kUnlimitedTimeout, uint64_t{1} << 40, kUnlimitedTimeout, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    SCOPED_TRACE(c.elapsed);
    CheckRequest request;
    request.total_timeout_ = c.budget;
    TimedChecker checker(c.elapsed);
    EXPECT_TRUE(checker.StartDoCheck(request));
    EXPECT_EQ(c.left, request.total_timeout_);
    EXPECT_EQ(c.used_up, checker.used_up);
    EXPECT_EQ(0, request.check_status_);
  }
  // No budget left: the check does not run and the run stops.
  CheckRequest spent;
  spent.total_timeout_ = 0;
  TimedChecker checker(1);
  EXPECT_FALSE(checker.StartDoCheck(spent));
  EXPECT_EQ(1, spent.check_status_);
}

}  // namespace
}  // namespace core::sdt
