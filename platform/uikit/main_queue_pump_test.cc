#include "platform/uikit/main_queue_pump.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {

// The app's main queue on the toolkit's event loop: tasks posted from another
// thread, and delayed ones, run on the GUI thread while Qt waits for events.
// (Qt itself is not built for ThreadSanitizer, so this is not a "Threads"
// suite.)
TEST(MainQueuePumpTest, TasksPostedFromAnotherThreadAndDelayedOnesRunOnTheGuiThread) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureToolkit();
  dispatch::RunLoop loop;
  dispatch::ScopedMainQueue scoped(loop);
  MainQueuePump::Install(loop);
  QEventLoop events;
  std::string ran;
  bool on_gui_thread = true;
  const std::thread::id gui = std::this_thread::get_id();
  std::thread poster([&] {
    loop.Async([&] {
      ran += "a";
      on_gui_thread = on_gui_thread && std::this_thread::get_id() == gui;
      loop.AsyncAfter(dispatch::Seconds(0.02), [&] {
        ran += "c";
        on_gui_thread = on_gui_thread && std::this_thread::get_id() == gui;
        events.quit();
      });
      loop.Async([&] { ran += "b"; });
    });
  });
  // Only a failure waits this long.
  QTimer::singleShot(30000, &events, [&] { events.exit(1); });
  const int code = events.exec();
  poster.join();
  MainQueuePump::Uninstall();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ran, "abc");
  EXPECT_TRUE(on_gui_thread);
  EXPECT_TRUE(loop.IsCurrent());
}

}  // namespace
}  // namespace platform::uikit
