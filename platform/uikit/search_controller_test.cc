/*
 * Tests a whole search inside a navigation controller, with typing and taps made through the
 * driver. One screen hands its matches to a separate results controller; the other filters its own
 * view and has none. Both screens are their own updater, so typed text travels from the bar
 * through the search controller back to the screen. The tests then read the queries, the views
 * that can be found and the tap counts.
 */
#include "platform/uikit/search_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Shows the matches of the last query in one label.
class Results : public UIViewController {
 public:
  // Exists from construction, so the updater can reach it before the view is loaded; viewDidLoad
  // sets it up and places it.
  std::shared_ptr<UILabel> label = std::make_shared<UILabel>();
  // Tells a single showing from repeated ones: typing more text must resize the results, not
  // present them anew.
  int appearances = 0;
  void viewDidLoad() override {
    view()->setBackgroundColor(UIColor::white());
    label->setAccessibilityIdentifier("searchResults");
    label->setNumberOfLines(0);
    label->setFrame({16, 16, 300, 200});
    view()->addSubview(label);
  }
  void viewWillAppear(bool) override { ++appearances; }
};

// Owns the search controller and is also its updater, recording every query it is asked for.
class Contacts : public UIViewController, public UISearchResultsUpdating {
 public:
  std::shared_ptr<Results> results = std::make_shared<Results>();
  std::shared_ptr<UISearchController> search;
  std::vector<std::string> queries;
  const std::vector<std::string> names = {"张三", "张伟", "李四", "Zhang Wei"};

  void viewDidLoad() override {
    setTitle("联系人");
    search = std::make_shared<UISearchController>(results);
    // shared_from_this needs the screen to be owned by a shared pointer before its view loads. The
    // controller keeps the updater weakly, so the two do not hold each other.
    search->setSearchResultsUpdater(std::static_pointer_cast<Contacts>(shared_from_this()));
    // Turns the dimming off, so that this screen is covered by the results alone.
    search->setObscuresBackgroundDuringPresentation(false);
    search->searchBar()->setPlaceholder("搜索联系人");
    search->searchBar()->setAccessibilityIdentifier("contactSearch");
    navigationItem().setSearchController(search);
    navigationItem().setHidesSearchBarWhenScrolling(false);
    setDefinesPresentationContext(true);
  }
  void updateSearchResults(UISearchController& controller) override {
    const std::string query = controller.searchBar()->text();
    queries.push_back(query);
    std::string shown;
    for (const auto& name : names) {
      // An empty query is found at position 0 of every name, so without the first test a cleared
      // search would list them all.
      if (!query.empty() && name.find(query) != std::string::npos) shown += name + "\n";
    }
    // The search controller updates before it shows the results, so on the first query their view
    // may not be loaded yet.
    results->loadViewIfNeeded();
    results->label->setText(shown);
  }
};

TEST(SearchControllerTest, TypedTextReachesTheUpdaterAndTheResultsShowBelowTheBar) {
  quorvel::testing::UIKitDriver driver;
  auto contacts = std::make_shared<Contacts>();
  driver.show(std::make_shared<UINavigationController>(contacts));

  // The bar sits below the navigation bar; nothing is searched yet.
  auto bar = driver.find("contactSearch");
  ASSERT_TRUE(bar);
  // Converting to null gives window coordinates, which lets rectangles from different view trees
  // be compared.
  EXPECT_EQ(bar->convertRect(bar->bounds(), nullptr).y, UINavigationController::kBarHeight);
  EXPECT_GE(contacts->view()->convertRect(contacts->view()->bounds(), nullptr).y,
            bar->convertRect(bar->bounds(), nullptr).maxY());
  EXPECT_FALSE(contacts->search->isActive());
  EXPECT_FALSE(driver.exists("searchResults"));
  // A magnifying glass leads the field: without a placeholder, some pixels in
  // its first 30 points are much darker than the field's grey.
  contacts->search->searchBar()->setPlaceholder("");
  // The placeholder is blank for the picture because its letters would count as dark pixels too;
  // it is put back right after.
  const auto screenshot = driver.readScreenshot(driver.keepScreenshot("search_bar"));
  contacts->search->searchBar()->setPlaceholder("搜索联系人");
  ASSERT_FALSE(screenshot.isNull());
  const CGRect field = driver.find("contactSearch.field")
                           ->convertRect(driver.find("contactSearch.field")->bounds(), nullptr);
  // Counts samples taken every half point, leaving out 4 points at the top and bottom edge. A
  // sample counts when its three channels add up to less than 510: a grey of 160 gives 480 and
  // counts, one of 240 gives 720 and does not.
  int glyph = 0;
  for (double x = field.x + 2; x < field.x + 30; x += 0.5) {
    for (double y = field.y + 4; y < field.maxY() - 4; y += 0.5) {
      const auto pixel = screenshot.pixelAt({x, y});
      glyph += pixel.red + pixel.green + pixel.blue < 3 * 170;
    }
  }
  EXPECT_GT(glyph, 10);

  // Two of the four names contain this character, and each match ends with a line break. The first
  // text also makes the search active and shows the results once.
  ASSERT_TRUE(driver.typeText("contactSearch", "张"));
  EXPECT_TRUE(contacts->search->isActive());
  ASSERT_FALSE(contacts->queries.empty());
  EXPECT_EQ(contacts->queries.back(), "张");
  EXPECT_EQ(driver.text("searchResults"), "张三\n张伟\n");
  EXPECT_EQ(contacts->results->appearances, 1);
  // Typing adds to what is there, so the query becomes both characters and one name is left.
  ASSERT_TRUE(driver.typeText("contactSearch", "伟"));
  EXPECT_EQ(contacts->queries.back(), "张伟");
  EXPECT_EQ(driver.text("searchResults"), "张伟\n");
  // The results cover the screen below the bar, not the bar.
  auto shown = driver.find("searchResults");
  const CGRect results =
      contacts->results->view()->convertRect(contacts->results->view()->bounds(), nullptr);
  // The search controller places the results from the bar's lower edge, so they may touch the bar
  // but not overlap it.
  EXPECT_GE(results.y, bar->convertRect(bar->bounds(), nullptr).maxY());
  EXPECT_DOUBLE_EQ(results.maxY(), 844);

  // Cancel ends the search: the text is gone, the updater hears it, the
  // results go away.
  driver.pump();
  ASSERT_TRUE(driver.tap("contactSearch.cancel"));
  EXPECT_FALSE(contacts->search->isActive());
  EXPECT_EQ(contacts->queries.back(), "");
  EXPECT_FALSE(driver.exists("searchResults"));
  EXPECT_EQ(contacts->search->searchBar()->text(), "");
}

// A screen that filters its own list: a row found by the search takes the
// tap, which must not fall on the dimming and end the search.
class OwnList : public UIViewController, public UISearchResultsUpdating {
 public:
  // Made without a results controller and with the dimming left on, its default. That is the case
  // where a dimming over the screen could take the taps meant for the row.
  std::shared_ptr<UISearchController> search = std::make_shared<UISearchController>();
  std::shared_ptr<UIButton> found = UIButton::make(UIButtonType::system);
  int taps = 0;

  void viewDidLoad() override {
    search->setSearchResultsUpdater(std::static_pointer_cast<OwnList>(shared_from_this()));
    search->searchBar()->setAccessibilityIdentifier("ownSearch");
    navigationItem().setSearchController(search);
    found->setTitle("科技频道");
    found->setAccessibilityIdentifier("foundRow");
    found->setFrame({0, 40, 390, 60});
    // Stays hidden until the updater sees text, so the row can be tapped only as the result of a
    // search.
    found->setHidden(true);
    found->addAction(UIControlEventTouchUpInside, [this] { ++taps; });
    view()->addSubview(found);
  }
  void updateSearchResults(UISearchController& controller) override {
    found->setHidden(controller.searchBar()->text().empty());
  }
};

TEST(SearchControllerTest, WithoutAResultsControllerTheScreensOwnResultsTakeTaps) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<OwnList>();
  driver.show(std::make_shared<UINavigationController>(screen));
  // With empty text this search would dim the screen. The typed character makes the condition in
  // arrange false, so the dimming must be gone by the next check.
  ASSERT_TRUE(driver.typeText("ownSearch", "科"));
  ASSERT_TRUE(screen->search->isActive());
  EXPECT_FALSE(driver.exists("searchDimming"));
  ASSERT_TRUE(driver.tap("foundRow"));
  EXPECT_EQ(screen->taps, 1);
  // A tap that landed on the dimming would have cancelled the search and cleared the text, so both
  // are checked along with the count.
  EXPECT_TRUE(screen->search->isActive());
  EXPECT_EQ(screen->search->searchBar()->text(), "科");
}

}  // namespace
}  // namespace platform::uikit
