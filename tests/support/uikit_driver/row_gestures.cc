/*
 * Turns a table row into a spot on the widget under its middle and plays mouse events there, so a
 * gesture needs the row already scrolled into view. Each gesture finds its spot afresh, sends the
 * events, then pumps the driver so that handlers have run when it returns. The menu functions take
 * no table, because they act on whatever menu is open at the time.
 */
#include "tests/support/uikit_driver/row_gestures.h"

#include <optional>

#include "platform/uikit/table_view.h"

namespace quorvel::testing {

using namespace platform::uikit;
namespace native = platform::uikit::driving;

namespace {

// The widget under the middle of |row|, when the row is in view.
std::optional<native::PointerSpot> SpotOf(UIKitDriver& driver, const std::string& identifier,
                                          NSIndexPath row) {
  auto table = std::dynamic_pointer_cast<UITableView>(driver.find(identifier));
  if (!table || row.section >= table->numberOfSections() ||
      row.row >= table->numberOfRowsInSection(row.section)) {
    return std::nullopt;
  }
  // The table gives the row in content coordinates, so the scroll offset comes off: a row at y
  // 100, 44 high, with an offset of 60 has its middle at 62.
  const CGRect rect = table->rectForRowAt(row);
  const CGPoint middle{rect.x + rect.width / 2,
                       rect.y + rect.height / 2 - table->contentOffset().y};
  if (middle.y < 0 || middle.y >= table->bounds().height) return std::nullopt;
  return native::SpotIn(*table, middle);
}

}  // namespace

bool longPressRow(UIKitDriver& driver, const std::string& table, NSIndexPath row, double seconds) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  native::PointerPress(*spot);
  // The clock moves while the button is still down, so a timer due within the hold fires before
  // the release.
  driver.advance(seconds);
  native::PointerRelease(*spot);
  driver.pump();
  return true;
}

bool rightClickRow(UIKitDriver& driver, const std::string& table, NSIndexPath row) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  native::RightClick(*spot);
  driver.pump();
  return true;
}

bool dragRow(UIKitDriver& driver, const std::string& table, NSIndexPath row, double dx) {
  auto spot = SpotOf(driver, table, row);
  if (!spot) return false;
  native::PointerPress(*spot);
  driver.pump();
  native::PointerRelease(*spot, dx);
  driver.pump();
  return true;
}

std::vector<OpenMenuItem> openMenuItems() { return native::OpenMenuItems(); }

std::vector<std::string> openMenuTitles() {
  std::vector<std::string> out;
  for (const OpenMenuItem& item : openMenuItems()) out.push_back(item.title);
  return out;
}

bool clickOpenMenuItem(UIKitDriver& driver, const std::string& title) {
  if (!native::ClickOpenMenuItem(title)) return false;
  driver.pump();
  return true;
}

void closeOpenMenu(UIKitDriver& driver) {
  native::EscapeOpenMenu();
  driver.pump();
}

}  // namespace quorvel::testing
