/*
 * Plays a person at one headless window: an action finds its view by walking the window's visible
 * tree, acts on it, then pumps so that its effects are in place on return. The main queue and the
 * toolkit's events are run together by pump, and time passes only through advance, which pumps at
 * each due time. Fault handlers and the animator's pending list are shared beyond one driver, so
 * the constructor sets them up and the destructor clears them. Screenshots are written after a
 * pump and read back with a scale from pixels to window points.
 */
#include "tests/support/uikit_driver/uikit_driver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "gtest/gtest.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/animator.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_bar.h"
#include "platform/uikit/testing/native_events.h"
#include "platform/uikit/testing/window_capture.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/toast.h"

namespace quorvel::testing {

using namespace platform::uikit;
namespace native = platform::uikit::driving;

namespace {

// Visits a parent before its subviews, in subview order. A hidden or fully transparent view ends
// the walk for its whole subtree, so a visible child of a hidden parent is not found either.
void Walk(const std::shared_ptr<UIView>& view,
          const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
  if (!view || view->isHidden() || view->alpha() <= 0) return;
  visit(view);
  for (auto& subview : view->subviews()) Walk(subview, visit);
}

// Climbs from the view to the root. The view's own disabled flag is passed over, since the press
// may still serve a superview, but a disabled ancestor makes the answer false. So a disabled label
// in an enabled cell counts as taking touches, and an enabled button in a disabled container does
// not.
bool TakesTouches(const UIView& view) {
  for (const UIView* v = &view; v != nullptr; v = v->superview().get()) {
    if (!v->isUserInteractionEnabled() && v == &view) {
      // A view that ignores touches passes them to its superview.
      continue;
    }
    if (!v->isUserInteractionEnabled()) return false;
  }
  return true;
}

}  // namespace

UIKitDriver::UIKitDriver() : UIKitDriver(platform::dispatch::VirtualClock().WallNow()) {}

// The members are set up in declaration order: the kept loop comes first, the two references into
// it next, and only then is the loop installed as the main queue, all before the toolkit starts or
// a window exists.
UIKitDriver::UIKitDriver(platform::dispatch::WallTime wallStart)
    : main_(qtest::KeptMainLoop::Make(wallStart)),
      clock_(main_.clock),
      loop_(main_.loop),
      scoped_(loop_) {
  native::StartHeadlessToolkit();
  // Animations left by an earlier driver were timed on another clock, so they must not count as
  // pending here.
  Animator::forgetPending();
  // Both handlers hold a bare pointer to this driver, which is why the destructor has to take them
  // back before the fault lists are gone.
  UITableView::setFaultHandler([this](const std::string& d) { faults_.push_back(d); });
  NSLayoutConstraint::setFaultHandler(
      [this](const std::string& d) { constraint_faults_.push_back(d); });
  window_ = std::make_shared<UIWindow>();
}

// The order matters: the root goes and the queue is pumped while the constraint handler is still
// set, so faults raised by the teardown are collected too. Only then are the untaken ones
// reported, and the window is released while the driver's queue is still the installed one.
UIKitDriver::~UIKitDriver() {
  UITableView::setFaultHandler(nullptr);
  window_->setRootViewController(nullptr);
  pump();
  NSLayoutConstraint::setFaultHandler(nullptr);
  for (const std::string& fault : constraint_faults_) ADD_FAILURE() << fault;
  window_.reset();
  Animator::forgetPending();
}

void UIKitDriver::show(std::shared_ptr<UIViewController> root) {
  window_->setRootViewController(std::move(root));
  window_->makeKeyAndVisible();
  pump();
}

void UIKitDriver::resizeWindow(double width, double height) {
  native::ResizeNativeWindow(*window_, width, height);
  pump();
}

// Queue tasks can raise native events and events can post tasks, so the two alternate until a
// round finds the queue empty both before and after the events. When the events posted something,
// the second run executes it and another round follows. The limit of 100 rounds keeps work that
// reposts itself forever from hanging the test.
void UIKitDriver::pump() {
  for (int i = 0; i < 100; ++i) {
    size_t ran = loop_.RunUntilIdle();
    native::ProcessNativeEvents();
    if (ran == 0 && loop_.RunUntilIdle() == 0) break;
  }
}

// Steps from one due time to the next instead of jumping, so a task sees the clock at its own time
// and may schedule more on the way. With tasks due after 0.3 and 1.2 seconds, advancing by 1 stops
// at 0.3, runs the first, then moves to 1 and leaves the second waiting.
void UIKitDriver::advance(double seconds) {
  const auto target = clock_.Now() + platform::dispatch::Seconds(seconds);
  // The target is fixed before this pump, so time that tasks themselves add to the clock counts
  // towards it.
  pump();
  for (;;) {
    auto due = loop_.NextDueTime();
    if (!due || *due > target) break;
    // An overdue task has a due time behind the clock, which must not be moved back for it.
    if (*due > clock_.Now()) clock_.Advance(*due - clock_.Now());
    pump();
  }
  if (target > clock_.Now()) clock_.Advance(target - clock_.Now());
  pump();
}

void UIKitDriver::paintFrame() {
  pump();
  platform::uikit::driving::PaintNativeWindow(*window_);
}

bool UIKitDriver::paintFrame(const std::string& identifier) {
  pump();
  std::shared_ptr<UIView> view = find(identifier);
  if (!view) return false;
  platform::uikit::driving::PaintNativeWindowUnder(*window_, *view);
  return true;
}

void UIKitDriver::finishAnimations() {
  // An animation's completion may start another, so the last due time is asked for again after
  // each advance, up to 100 times.
  for (int i = 0; i < 100 && Animator::pending() > 0; ++i) {
    auto due = Animator::lastDue();
    if (!due) break;
    const double left = std::chrono::duration<double>(*due - clock_.Now()).count();
    // An end time already past gives a negative remainder; it becomes zero, which still pumps and
    // lets the animation finish.
    advance(std::max(0.0, left));
  }
}

std::vector<std::shared_ptr<UIView>> UIKitDriver::findAll(const std::string& identifier) const {
  std::vector<std::shared_ptr<UIView>> out;
  Walk(window_, [&](const std::shared_ptr<UIView>& v) {
    if (v->accessibilityIdentifier() == identifier) out.push_back(v);
  });
  return out;
}

// When several visible views share the identifier, the last one in walk order wins, which among
// siblings is the later subview. The others are reachable through findAll.
std::shared_ptr<UIView> UIKitDriver::find(const std::string& identifier) const {
  auto all = findAll(identifier);
  return all.empty() ? nullptr : all.back();
}

std::string UIKitDriver::text(const std::string& identifier) const {
  auto view = find(identifier);
  return view ? view->displayedText() : std::string();
}

bool UIKitDriver::press(UIView& view, bool release, std::optional<CGPoint> at) {
  native::PressView(view, at, release);
  return true;
}

// The touch check comes first because the press goes straight to the named view, without a hit
// test that would respect disabled ancestors.
bool UIKitDriver::tap(const std::string& identifier) {
  auto view = find(identifier);
  if (!view || !TakesTouches(*view)) return false;
  press(*view, true);
  pump();
  return true;
}

// The swap leaves the driver's list empty, so faults taken here no longer fail the test in the
// destructor.
std::vector<std::string> UIKitDriver::takeConstraintFaults() {
  std::vector<std::string> out;
  out.swap(constraint_faults_);
  return out;
}

bool UIKitDriver::tapAt(const std::string& identifier, CGPoint point) {
  auto view = find(identifier);
  // The point is in the view's own coordinates, and one outside its bounds is refused rather than
  // pressed.
  if (!view || !TakesTouches(*view) || !view->bounds().contains(point)) return false;
  press(*view, true, point);
  pump();
  return true;
}

bool UIKitDriver::tapCharacters(const std::string& identifier, NSRange range) {
  auto view = find(identifier);
  // Stays empty for a missing view or one of another kind, as both casts then give null, and the
  // check below returns false.
  std::optional<CGRect> rect;
  if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
    rect = label->boundingRectForCharacterRange(range);
  } else if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) {
    rect = tv->boundingRectForCharacterRange(range);
  }
  if (!rect || rect->width <= 0) return false;
  // A rectangle at (10, 20), 30 wide and 10 high, is tapped at (25, 25). The lookup runs again by
  // identifier, so the touch and bounds checks of tapAt apply here too.
  return tapAt(identifier, {rect->x + rect->width / 2, rect->y + rect->height / 2});
}

std::optional<NSAttributedString> UIKitDriver::attributedText(const std::string& identifier) const {
  auto view = find(identifier);
  if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
    return label->attributedText() ? *label->attributedText() : NSAttributedString(label->text());
  }
  if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) return tv->attributedText();
  return std::nullopt;
}

bool UIKitDriver::longPress(const std::string& identifier, double seconds, PressEnd end) {
  auto view = find(identifier);
  if (!view || !TakesTouches(*view)) return false;
  press(*view, false);
  // Timers due during the hold run while the press is down. The shared pointer keeps the view
  // alive even if one of them removes it from the window.
  advance(seconds);
  if (end == PressEnd::cancelled) {
    view->touchCancelled();
    view->touchCancelled();
    native::AbandonPress(*view);
  } else {
    native::ReleaseView(*view);
  }
  pump();
  return true;
}

bool UIKitDriver::typeText(const std::string& identifier, const std::string& text) {
  std::shared_ptr<UIView> view = find(identifier);
  // A search bar is not itself a text input, so typing is sent to the field inside it.
  if (auto bar = std::dynamic_pointer_cast<UISearchBar>(view)) view = bar->searchTextField();
  if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) {
    // Focus is requested only when missing; if the view refuses it, nothing is typed.
    if (!tv->isFirstResponder() && !tv->becomeFirstResponder()) return false;
    tv->insertText(text);
  } else if (auto tf = std::dynamic_pointer_cast<UITextField>(view)) {
    if (!tf->isFirstResponder() && !tf->becomeFirstResponder()) return false;
    tf->insertText(text);
  } else {
    return false;
  }
  pump();
  return true;
}

// Unlike typeText, this does not ask for first responder status before deleting.
bool UIKitDriver::deleteBackward(const std::string& identifier) {
  std::shared_ptr<UIView> view = find(identifier);
  if (auto bar = std::dynamic_pointer_cast<UISearchBar>(view)) view = bar->searchTextField();
  if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) {
    tv->deleteBackward();
  } else if (auto tf = std::dynamic_pointer_cast<UITextField>(view)) {
    tf->deleteBackward();
  } else {
    return false;
  }
  pump();
  return true;
}

void UIKitDriver::pressKey(platform::uikit::driving::Key key,
                           platform::uikit::driving::KeyModifiers modifiers) {
  platform::uikit::driving::PressKey(*window_, key, modifiers);
  pump();
}

void UIKitDriver::composeText(const std::string& text) {
  platform::uikit::driving::ComposeText(*window_, text);
  pump();
}

bool UIKitDriver::turnWheel(const std::string& identifier, double clicks) {
  std::shared_ptr<UIView> view = find(identifier);
  if (!view) return false;
  platform::uikit::driving::TurnWheel(*window_, *view, clicks);
  pump();
  return true;
}

std::optional<NSRange> UIKitDriver::selection(const std::string& identifier) const {
  auto view = find(identifier);
  if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) return tv->selectedRange();
  if (auto tf = std::dynamic_pointer_cast<UITextField>(view)) return tf->selectedRange();
  return std::nullopt;
}

bool UIKitDriver::setSelection(const std::string& identifier, NSRange range) {
  auto view = find(identifier);
  if (auto tv = std::dynamic_pointer_cast<UITextView>(view)) {
    tv->setSelectedRange(range);
    return true;
  }
  if (auto tf = std::dynamic_pointer_cast<UITextField>(view)) {
    tf->setSelectedRange(range);
    return true;
  }
  return false;
}

std::shared_ptr<UIViewController> UIKitDriver::topViewController() const {
  auto top = window_->topPresentedViewController();
  if (!top) return nullptr;
  // The child comes as a bare pointer, so shared ownership is recovered from the object itself;
  // with no visible child the top controller is the answer.
  UIViewController* visible = top->visibleChildViewController();
  return visible ? visible->shared_from_this() : top;
}

std::shared_ptr<UIViewController> UIKitDriver::presentedViewController() const {
  auto top = window_->topPresentedViewController();
  // The topmost controller is the root itself when nothing is presented, and that counts as none.
  return top == window_->rootViewController() ? nullptr : top;
}

bool UIKitDriver::fireAlertAction(const std::string& title) {
  auto alert = std::dynamic_pointer_cast<UIAlertController>(window_->topPresentedViewController());
  if (!alert) return false;
  // Pumped even when no action matched; the result tells whether one was chosen.
  const bool fired = alert->chooseAction(title);
  pump();
  return fired;
}

std::shared_ptr<UITableView> UIKitDriver::table(const std::string& identifier) const {
  return std::dynamic_pointer_cast<UITableView>(find(identifier));
}

std::vector<NSIndexPath> UIKitDriver::visibleRows(const std::string& identifier) const {
  auto t = table(identifier);
  return t ? t->indexPathsForVisibleRows() : std::vector<NSIndexPath>{};
}

bool UIKitDriver::tapRow(const std::string& identifier, NSIndexPath row) {
  auto t = table(identifier);
  // The section is checked before its row count is asked for. Indexes start at zero, so in a
  // section of 3 rows, row 3 is refused.
  if (!t || row.section >= t->numberOfSections() ||
      row.row >= t->numberOfRowsInSection(row.section)) {
    return false;
  }
  // Brought into view without animation, so the row is in place for the tap without moving the
  // clock.
  t->scrollToRowAt(row, UITableViewScrollPosition::none, false);
  t->tapRow(row);
  pump();
  return true;
}

bool UIKitDriver::scrollTo(const std::string& identifier, double y) {
  auto scroll = std::dynamic_pointer_cast<UIScrollView>(find(identifier));
  if (!scroll) return false;
  scroll->setContentOffset({scroll->contentOffset().x,
                            std::clamp(y, scroll->minimumOffsetY(), scroll->maximumOffsetY())},
                           false);
  pump();
  return true;
}

bool UIKitDriver::scrollToRow(const std::string& identifier, NSIndexPath row) {
  auto t = table(identifier);
  if (!t || row.section >= t->numberOfSections() ||
      row.row >= t->numberOfRowsInSection(row.section)) {
    return false;
  }
  t->scrollToRowAt(row, UITableViewScrollPosition::top, false);
  pump();
  return true;
}

std::optional<double> UIKitDriver::rowHeight(const std::string& identifier, NSIndexPath row) const {
  auto t = table(identifier);
  if (!t || row.section >= t->numberOfSections() ||
      row.row >= t->numberOfRowsInSection(row.section)) {
    return std::nullopt;
  }
  return t->rectForRowAt(row).height;
}

std::vector<std::string> UIKitDriver::contextMenuTitles(const std::string& identifier,
                                                        NSIndexPath row) {
  std::vector<std::string> out;
  auto t = table(identifier);
  if (!t) return out;
  if (auto config = t->contextMenuForRow(row)) {
    for (auto& action : config->menu.children) out.push_back(action->title);
  }
  return out;
}

bool UIKitDriver::fireContextMenuAction(const std::string& identifier, NSIndexPath row,
                                        const std::string& title) {
  auto t = table(identifier);
  if (!t) return false;
  auto config = t->contextMenuForRow(row);
  if (!config) return false;
  for (auto& action : config->menu.children) {
    // A disabled action is passed over and the search goes on, so a later enabled one with the
    // same title can still fire.
    if (action->title == title && !action->disabled) {
      if (action->handler) action->handler(*action);
      pump();
      return true;
    }
  }
  return false;
}

std::optional<bool> UIKitDriver::fireLeadingSwipeAction(const std::string& identifier,
                                                        NSIndexPath row, const std::string& title) {
  auto t = table(identifier);
  if (!t) return std::nullopt;
  auto config = t->leadingSwipeActionsForRow(row);
  if (!config) return std::nullopt;
  for (auto& action : config->actions) {
    if (action->title != title || !action->handler) continue;
    // Shared with the completion callback, because a handler may keep the callback and call it
    // after this function has returned.
    auto result = std::make_shared<std::optional<bool>>();
    // A row without a cell at the moment has no view to offer, so the table stands in as the
    // source.
    std::shared_ptr<UIView> source = t->cellForRowAt(row);
    action->handler(*action, source ? *source : *t, [result](bool done) { *result = done; });
    pump();
    // Only work already due has run, so a handler that completes after a delay yields none here.
    return *result;
  }
  return std::nullopt;
}

std::vector<std::string> UIKitDriver::toasts() const {
  std::vector<std::string> out;
  for (auto& label : Toast::visibleToasts()) out.push_back(label->text());
  for (auto& label : Toast::waitingToasts()) out.push_back(label->text());
  return out;
}

std::optional<std::string> UIKitDriver::lastToast() const {
  std::vector<std::string> all = toasts();
  if (all.empty()) return std::nullopt;
  // Waiting toasts follow the visible ones in the list, so a waiting toast is returned ahead of
  // one on screen.
  return std::move(all.back());
}

bool UIKitDriver::screenshot(const std::string& path) {
  pump();
  return native::CaptureWindow(*window_, path);
}

// An image without pixel data is treated like a null one. The scale is pixels per point, so 800
// pixels across a 400 point window give 2; without an image or a positive width it stays 1.
Screenshot::Screenshot(std::shared_ptr<UIImage> image, double window_width)
    : image_(image && image->CGImage() ? std::move(image) : nullptr) {
  if (image_ && window_width > 0) scale_ = double(image_->CGImage()->width()) / window_width;
}

int Screenshot::width() const { return image_ ? image_->CGImage()->width() : 0; }
int Screenshot::height() const { return image_ ? image_->CGImage()->height() : 0; }

ScreenPixel Screenshot::pixel(int x, int y) const {
  // Outside the image, or without one, the pixel has all four components zero, alpha included.
  if (!image_ || x < 0 || y < 0 || x >= width() || y >= height()) return {};
  const uint8_t* p = image_->CGImage()->pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

ScreenPixel Screenshot::pixelAt(CGPoint point) const {
  // Fractions are cut off, so at scale 2 the point (10.6, 3) reads pixel (21, 6).
  return pixel(int(point.x * scale_), int(point.y * scale_));
}

Screenshot UIKitDriver::readScreenshot(const std::string& path) const {
  // The scale uses the window's present width, so read the picture back before resizing the
  // window.
  return Screenshot(ImageWithContentsOfFile(path), window_->bounds().width);
}

std::string UIKitDriver::keepScreenshot(const std::string& name) {
  const char* folder = std::getenv("QUORVEL_TEST_ARTIFACTS");
  const std::filesystem::path dir = folder != nullptr ? folder : QUORVEL_TEST_ARTIFACTS_DIR;
  std::error_code error;
  // The error is not examined here: if the folder cannot be used, the capture below fails and the
  // path comes back empty.
  std::filesystem::create_directories(dir, error);
  const std::string path = (dir / (name + ".png")).string();
  return screenshot(path) ? path : std::string();
}

}  // namespace quorvel::testing

// Fontconfig keeps its caches until exit and Qt its font and platform
// singletons, as do the web engine, the media backend and the position
// plugins: not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by its C name and reads one rule per line, so each entry needs
  // its newline. A leak is ignored when a frame of its allocation stack matches a rule, which also
  // covers test code's memory allocated through these libraries.
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libQt6Widgets.so\n"
         "leak:libqoffscreen.so\nleak:libfreetype.so\nleak:libQt6WebEngineCore.so\n"
         "leak:libQt6Multimedia.so\nleak:libffmpegmediaplugin.so\nleak:libQt6Positioning.so\n";
}
