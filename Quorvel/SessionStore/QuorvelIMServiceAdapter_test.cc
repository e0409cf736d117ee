#include "Quorvel/SessionStore/QuorvelIMServiceAdapter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"

namespace {

// Refusals the service gives at once, on the caller's thread, reach the store
// only later, from the main queue, so that no store step is re-entered.
TEST(IMServiceAdapterTest, RefusalsGivenAtOnceArriveLaterOnTheMainQueue) {
  platform::dispatch::VirtualClock clock;
  platform::dispatch::RunLoop loop(clock);
  platform::dispatch::ScopedMainQueue scoped(loop);
  QuorvelIMServiceAdapter adapter(QuorvelIMService::sharedQuorvelIMService());

  struct Case {
    const char* name;
    std::function<void(QuorvelIMError)> start;
  };
  const std::vector<Case> cases = {
      {"search with a negative page",
       [&](QuorvelIMError e) { adapter.searchUser("k", 0, -1, nullptr, std::move(e)); }},
      {"upload of no data",
       [&](QuorvelIMError e) { adapter.uploadMedia("a.jpg", "", 1, nullptr, nullptr, e); }},
  };
  for (const Case& c : cases) {
    std::optional<int32_t> code;
    bool onMain = false;
    c.start([&](int32_t got) {
      code = got;
      onMain = loop.IsCurrent();
    });
    EXPECT_FALSE(code) << c.name;
    loop.RunUntilIdle();
    EXPECT_EQ(code, -100002) << c.name;
    EXPECT_TRUE(onMain) << c.name;
  }
}

}  // namespace
