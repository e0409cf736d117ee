/*
 * Tests the about page and the user agreement by pushing them on a navigation stack and reading
 * their views. The version text is tried with several bundles, the lists are checked by counting
 * rows and separators, and one test walks from the about page to the agreement and back. Views
 * with an identifier of their own are found through the driver; for identifiers that repeat, the
 * fixture's helpers walk the view tree.
 */
#include "Quorvel/Profile/QuorvelProductInfoViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Profile/ProfileScreenTest.h"
#include "Quorvel/Profile/QuorvelUserAgreementViewController.h"
#include "platform/foundation/bundle.h"

namespace {

using namespace platform::uikit;
using platform::foundation::Bundle;

class ProductPagesTest : public ProfileScreenTest {
 protected:
  // The views of |root|'s subtree with |identifier|, in order.
  static void Collect(const UIView& root, const std::string& identifier,
                      std::vector<const UIView*>& found) {
    // Depth first, each view before its own children, so the matches come in the order of the
    // tree. The root itself is not tested, and the search goes on below a match. The pointers
    // found own nothing and are valid only as long as the tree is.
    for (const auto& child : root.subviews()) {
      if (child->accessibilityIdentifier() == identifier) found.push_back(child.get());
      Collect(*child, identifier, found);
    }
  }
  static size_t Count(const UIView& root, const std::string& identifier) {
    std::vector<const UIView*> found;
    Collect(root, identifier, found);
    return found.size();
  }
};

TEST_F(ProductPagesTest, TheVersionLineComesFromTheBundle) {
  struct Case {
    const char* info;
    const char* line;
  };
  // A missing key, a number in place of a text and input that cannot be parsed must all end in the
  // same fallback version.
  const std::vector<Case> cases = {
      {R"({"CFBundleShortVersionString": "2.4.1"})", "版本 2.4.1"},
      {R"({})", "版本 1.0.0"},
      {R"({"CFBundleShortVersionString": 3})", "版本 1.0.0"},
      {"not a dictionary", "版本 1.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // The page keeps a reference to this bundle, which ends with the loop's turn; the page is
    // therefore popped before that.
    Bundle bundle(c.info, std::nullopt);
    push(std::make_shared<QuorvelProductInfoViewController>(store_, bundle));
    EXPECT_EQ(driver_.text("productVersion"), c.line);
    popToRoot();
  }
}

TEST_F(ProductPagesTest, TheProductPageListsCapabilitiesAndPermissionsAndLeadsToTheAgreement) {
  Bundle bundle(R"({})", std::nullopt);
  auto page = std::make_shared<QuorvelProductInfoViewController>(store_, bundle);
  push(page);
  EXPECT_EQ(page->title(), "关于 Quorvel");
  ASSERT_TRUE(driver_.exists("productInfoBackButton"));
  auto capabilities = driver_.find("productCapabilities");
  auto permissions = driver_.find("productPermissions");
  ASSERT_TRUE(capabilities && permissions);
  // Rows alternate with their separators, none after the last.
  EXPECT_EQ(capabilities->subviews().size(), 4u + 3u);
  EXPECT_EQ(Count(*capabilities, "infoSeparator"), 3u);
  EXPECT_EQ(permissions->subviews().size(), 5u + 4u);
  EXPECT_EQ(Count(*permissions, "infoSeparator"), 4u);
  ASSERT_FALSE(permissions->subviews().empty());
  // The first and last rows pin both ends of the list, which the counts above cannot do. A row's
  // accessibility label begins and ends with its title here.
  EXPECT_EQ(permissions->subviews().front()->accessibilityLabel(), "通知权限");
  EXPECT_EQ(permissions->subviews().back()->accessibilityLabel(), "位置权限");

  ASSERT_TRUE(driver_.tap("userAgreementButton"));
  driver_.finishAnimations();
  ASSERT_FALSE(navigation_->viewControllers().empty());
  auto agreement = std::dynamic_pointer_cast<QuorvelUserAgreementViewController>(
      navigation_->viewControllers().back());
  ASSERT_TRUE(agreement);
  EXPECT_EQ(agreement->title(), "用户协议");
  ASSERT_TRUE(driver_.tap("userAgreementBackButton"));
  driver_.finishAnimations();
  ASSERT_FALSE(navigation_->viewControllers().empty());
  // Going back must reveal the same page object, not a new one.
  EXPECT_EQ(navigation_->viewControllers().back(), page);
}

TEST_F(ProductPagesTest, TheAgreementHasItsHeaderAndElevenSectionsInOrder) {
  auto page = std::make_shared<QuorvelUserAgreementViewController>(store_);
  push(page);
  EXPECT_EQ(Count(*page->contentStack(), "userAgreementHeader"), 1u);
  std::vector<const UIView*> sections;
  Collect(*page->contentStack(), "userAgreementSection", sections);
  // An ASSERT, because the checks below index into the list: sections[5] is the sixth section and
  // needs the full count.
  ASSERT_EQ(sections.size(), 11u);
  // A card's heading is its first subview. at(0) throws for a card without subviews, where an
  // index would read past the end.
  const auto headingOf = [](const UIView* card) { return card->subviews().at(0)->displayedText(); };
  EXPECT_EQ(headingOf(sections.front()), "一、协议范围");
  EXPECT_EQ(headingOf(sections[5]), "六、系统权限与设备数据");
  EXPECT_EQ(headingOf(sections.back()), "十一、联系我们");
  for (const UIView* card : sections) {
    ASSERT_FALSE(card->subviews().empty());
    // The last subview must carry text, so a section with an empty ending is caught.
    EXPECT_FALSE(card->subviews().back()->displayedText().empty());
  }
}

TEST_F(ProductPagesTest, ScreenshotsOfTheProductPageAndTheAgreement) {
  Bundle bundle(R"({"CFBundleShortVersionString": "1.2.3"})", std::nullopt);
  push(std::make_shared<QuorvelProductInfoViewController>(store_, bundle));
  EXPECT_TRUE(screenshot("product_info"));
  // The agreement goes on top of the product page, so this picture shows the upper of the two.
  push(std::make_shared<QuorvelUserAgreementViewController>(store_));
  EXPECT_TRUE(screenshot("user_agreement"));
}

}  // namespace
