// The building blocks of the two static information pages (the product page
// and the user agreement): a scrolling page with one vertical content stack,
// rounded cards, captions, icon badges, and list cards of icon rows split by
// thin separators.
#ifndef QUORVEL_PROFILE_PROFILEINFOBLOCKS_H_
#define QUORVEL_PROFILE_PROFILEINFOBLOCKS_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class ProfileInfoBlocks {
 public:
  struct Row {
    std::shared_ptr<platform::uikit::UIImage> icon;
    std::string title;
    std::string detail;
  };

  // Fills |root| (below its safe area's top) with a scroll view whose
  // content is the returned stack, 16 points in at the sides and top, 24 at
  // the bottom.
  static std::shared_ptr<platform::uikit::UIStackView> installPage(platform::uikit::UIView& root,
                                                                   double spacing);
  static std::shared_ptr<platform::uikit::UILabel> label(
      const std::string& text, const platform::uikit::UIFont& font,
      const platform::uikit::UIColor& color, int lines = 1,
      platform::uikit::NSTextAlignment alignment = platform::uikit::NSTextAlignment::natural);
  // A vertical stack in the card colour with rounded corners.
  static std::shared_ptr<platform::uikit::UIStackView> card(platform::uikit::UIEdgeInsets margins,
                                                            double spacing, double radius = 16);
  static std::shared_ptr<platform::uikit::UILabel> caption(const std::string& text);
  // 32 x 32, the icon a 17-point template in the accent colour.
  static std::shared_ptr<platform::uikit::UIView> iconBadge(
      const std::shared_ptr<platform::uikit::UIImage>& icon);
  static std::shared_ptr<platform::uikit::UIView> infoRow(const Row& row);
  static std::shared_ptr<platform::uikit::UIStackView> listCard(const std::vector<Row>& rows);
};

#endif  // QUORVEL_PROFILE_PROFILEINFOBLOCKS_H_
