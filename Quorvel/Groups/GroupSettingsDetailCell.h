// A row of the group settings table as the platform's default list content
// would draw it: a tinted template icon, a text and a secondary text under
// it. The toolkit's plain cell has no image, so this cell stands in for it
// under the same reuse identifier.
#ifndef QUORVEL_GROUPS_GROUPSETTINGSDETAILCELL_H_
#define QUORVEL_GROUPS_GROUPSETTINGSDETAILCELL_H_

#include <memory>
#include <string>

#include "platform/uikit/color.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class GroupSettingsDetailCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "detailCell";

  GroupSettingsDetailCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // Starts the row afresh: no image, texts, accessory, label or identifier.
  void reset();
  void setIcon(const std::string& asset, const platform::uikit::UIColor& tint);
  void setTexts(const std::string& text, const platform::uikit::UIColor& color,
                const std::string& secondary);

  const std::shared_ptr<platform::uikit::UIImageView> iconImageView;
  const std::shared_ptr<platform::uikit::UILabel> primaryLabel;
  const std::shared_ptr<platform::uikit::UILabel> secondaryLabel;
};

#endif  // QUORVEL_GROUPS_GROUPSETTINGSDETAILCELL_H_
