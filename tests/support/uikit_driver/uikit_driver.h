// Drives the toolkit the way a person would, headless: one window on the
// offscreen platform, the main queue on a virtual clock that only the test
// moves, views found by accessibility identifier. Taps and long presses are
// real presses and releases on the views' widgets, so disabled or hidden
// views do nothing, as on screen. Inconsistent table updates are collected
// instead of ending the test binary; so are required constraints that
// cannot hold together, and those the test did not take by the time the
// driver goes fail the test, naming both constraints.
#ifndef TESTS_SUPPORT_UIKIT_DRIVER_UIKIT_DRIVER_H_
#define TESTS_SUPPORT_UIKIT_DRIVER_UIKIT_DRIVER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/graphics/image.h"
#include "platform/uikit/attributed_string.h"
#include "platform/uikit/index_path.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/testing/native_events.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "tests/support/uikit_driver/kept_main_loop.h"

namespace quorvel::testing {

// A pixel of a screenshot, each component 0...255.
struct ScreenPixel {
  int red = 0;
  int green = 0;
  int blue = 0;
  int alpha = 0;
  bool operator==(const ScreenPixel&) const = default;
};

// A screenshot read back, for tests that look at what was drawn.
class Screenshot {
 public:
  Screenshot() = default;
  // |image| null: the screenshot could not be read.
  Screenshot(std::shared_ptr<platform::uikit::UIImage> image, double window_width);

  bool isNull() const { return !image_; }
  int width() const;
  int height() const;
  // Pixels per point of the window.
  double scale() const { return scale_; }
  ScreenPixel pixel(int x, int y) const;
  // The pixel under |point| of the window.
  ScreenPixel pixelAt(platform::uikit::CGPoint point) const;

 private:
  std::shared_ptr<platform::uikit::UIImage> image_;
  double scale_ = 1;
};

class UIKitDriver {
 public:
  UIKitDriver();
  // The clock's calendar starts at |wallStart| (a process that talks to real
  // servers judges their times against it).
  explicit UIKitDriver(platform::dispatch::WallTime wallStart);
  ~UIKitDriver();

  platform::dispatch::VirtualClock& clock() { return clock_; }
  platform::dispatch::RunLoop& mainQueue() { return loop_; }
  const std::shared_ptr<platform::uikit::UIWindow>& window() const { return window_; }
  // Makes |root| the window's root and shows the window.
  void show(std::shared_ptr<platform::uikit::UIViewController> root);

  // Resizes the window as a person dragging its edge would.
  void resizeWindow(double width, double height);
  // Runs what is due on the main queue and the toolkit's pending events.
  void pump();
  // Moves the clock by |seconds|, running every task on the way at its time.
  void advance(double seconds);
  // Moves the clock until every animation under way has ended.
  void finishAnimations();
  // Runs what is due, then paints the window at once, as the toolkit paints
  // a frame (a benchmark's end of a frame).
  void paintFrame();
  // As paintFrame, for a frame in which only the view with |identifier|
  // changed: the part of the window that it covers. False when it is not
  // on screen.
  bool paintFrame(const std::string& identifier);

  // The first view on screen with |identifier| (hidden ones are skipped).
  std::shared_ptr<platform::uikit::UIView> find(const std::string& identifier) const;
  std::vector<std::shared_ptr<platform::uikit::UIView>> findAll(
      const std::string& identifier) const;
  bool exists(const std::string& identifier) const { return find(identifier) != nullptr; }
  // The text a person reads on the view; empty when it is not on screen.
  std::string text(const std::string& identifier) const;
  // The attributed text of a label or text view (a plain label's text with
  // no attributes); none for other views or none on screen.
  std::optional<platform::uikit::NSAttributedString> attributedText(
      const std::string& identifier) const;

  // A press and a release in the middle of the view; false when there is no
  // such view on screen or it does not take touches.
  bool tap(const std::string& identifier);
  enum class PressEnd { released, cancelled };
  // A press held for |seconds| on the clock, then released or taken away.
  bool longPress(const std::string& identifier, double seconds, PressEnd end = PressEnd::released);
  // A press and a release at |point| of the view.
  bool tapAt(const std::string& identifier, platform::uikit::CGPoint point);
  // A tap on the middle of the characters of |range| (UTF-16 units) of a
  // label or text view, where they are drawn; false when they are not.
  bool tapCharacters(const std::string& identifier, platform::uikit::NSRange range);
  // Types at the caret of a text view, field or search bar (first responder
  // first).
  bool typeText(const std::string& identifier, const std::string& text);
  bool deleteBackward(const std::string& identifier);
  // A key pressed on the keyboard: it goes to what has the keyboard (the
  // first responder), and on to the views around it when that leaves it.
  void pressKey(platform::uikit::driving::Key key,
                platform::uikit::driving::KeyModifiers modifiers = {});
  // An input method composing |text| in the text view or field that has the
  // keyboard, committing nothing yet.
  void composeText(const std::string& text);
  // Wheel notches over the middle of the view (positive: towards the end);
  // false when it is not on screen.
  bool turnWheel(const std::string& identifier, double clicks);
  // The caret or selection, in UTF-16 units.
  std::optional<platform::uikit::NSRange> selection(const std::string& identifier) const;
  bool setSelection(const std::string& identifier, platform::uikit::NSRange range);

  // The alert on top (title, message) and its actions.
  std::shared_ptr<platform::uikit::UIViewController> topViewController() const;
  std::shared_ptr<platform::uikit::UIViewController> presentedViewController() const;
  bool fireAlertAction(const std::string& title);

  // Rows of a table found by identifier.
  std::vector<platform::uikit::NSIndexPath> visibleRows(const std::string& table) const;
  bool tapRow(const std::string& table, platform::uikit::NSIndexPath row);
  // Scrolls a table (or any scroll view) so that |y| is at its top, as far as
  // it goes; false when there is none.
  bool scrollTo(const std::string& identifier, double y);
  bool scrollToRow(const std::string& table, platform::uikit::NSIndexPath row);
  // The height the table gives the row (measured once the row was shown).
  std::optional<double> rowHeight(const std::string& table, platform::uikit::NSIndexPath row) const;
  std::vector<std::string> contextMenuTitles(const std::string& table,
                                             platform::uikit::NSIndexPath row);
  bool fireContextMenuAction(const std::string& table, platform::uikit::NSIndexPath row,
                             const std::string& title);
  // Fires a leading swipe action; the value its handler completed with, or
  // none when it did not complete (or there was no such action).
  std::optional<bool> fireLeadingSwipeAction(const std::string& table,
                                             platform::uikit::NSIndexPath row,
                                             const std::string& title);

  // Texts of the toasts on screen, oldest first, then of those waiting for
  // their turn (a toast shows once the one before it is gone).
  std::vector<std::string> toasts() const;
  // The newest toast's text; none when no toast is on screen, so that a
  // test expecting one fails instead of reading past an empty list.
  std::optional<std::string> lastToast() const;
  // Table faults reported since the driver was made.
  const std::vector<std::string>& faults() const { return faults_; }
  // Unsatisfiable constraints reported since the driver was made or they
  // were last taken; taking them tells the driver the test expected them.
  const std::vector<std::string>& constraintFaults() const { return constraint_faults_; }
  std::vector<std::string> takeConstraintFaults();

  // Grabs the window into a PNG file.
  bool screenshot(const std::string& path);
  // Grabs the window into NAME.png among the test artifacts kept for people
  // to look at ($QUORVEL_TEST_ARTIFACTS, else the build folder's
  // test-artifacts); the file's path, empty when it could not be written.
  std::string keepScreenshot(const std::string& name);
  // The screenshot at |path| (one the driver wrote), read back.
  Screenshot readScreenshot(const std::string& path) const;

 private:
  std::shared_ptr<platform::uikit::UITableView> table(const std::string& identifier) const;
  bool press(platform::uikit::UIView& view, bool release,
             std::optional<platform::uikit::CGPoint> at = std::nullopt);

  // Kept past the driver: see KeptMainLoop.
  qtest::KeptMainLoop& main_;
  platform::dispatch::VirtualClock& clock_;
  platform::dispatch::RunLoop& loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  std::shared_ptr<platform::uikit::UIWindow> window_;
  std::vector<std::string> faults_;
  std::vector<std::string> constraint_faults_;
};

}  // namespace quorvel::testing

#endif  // TESTS_SUPPORT_UIKIT_DRIVER_UIKIT_DRIVER_H_
