// The one row cell of the channel and chatroom detail screens: a full-width
// card with a tinted icon tile, a title over a one-line secondary text, and
// a disclosure chevron. It has no configuration of its own: the host sets
// every visual property on each fill (see the two row styles below), so a
// reused cell carries nothing over from the row it showed before.
#ifndef QUORVEL_GROUPS_QUORVELDETAILCARDCELL_H_
#define QUORVEL_GROUPS_QUORVELDETAILCARDCELL_H_

#include <memory>
#include <string>

#include "platform/uikit/color.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelDetailCardCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelDetailCardCell";

  QuorvelDetailCardCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // The hosts' two row looks, each setting all six properties. A normal row
  // shows |tint| on its tile and icon and the chevron when it acts on a tap.
  void fillNormal(const std::string& symbol, const platform::uikit::UIColor& tint,
                  const std::string& title, const std::string& subtitle, bool showsChevron);
  void fillDestructive(const std::string& symbol, const std::string& title,
                       const std::string& subtitle);

  const std::shared_ptr<platform::uikit::UIView> cardView;
  const std::shared_ptr<platform::uikit::UIView> iconBackgroundView;
  const std::shared_ptr<platform::uikit::UIImageView> iconImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::shared_ptr<platform::uikit::UIImageView> chevronImageView;

 private:
  void setupViews();
  void fill(const platform::uikit::UIColor& card, const platform::uikit::UIColor& tint,
            const std::string& symbol, const std::string& title,
            const platform::uikit::UIColor& titleColor, const std::string& subtitle,
            const platform::uikit::UIColor& subtitleColor, bool showsChevron);
};

#endif  // QUORVEL_GROUPS_QUORVELDETAILCARDCELL_H_
