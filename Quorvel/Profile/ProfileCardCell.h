// A row of the profile tables: one card in the card colour filling the cell
// over a clear background, the row as high as the card. The cells of the
// tab and of the editing screen are made in code for every row and lay out
// their content inside the card.
#ifndef QUORVEL_PROFILE_PROFILECARDCELL_H_
#define QUORVEL_PROFILE_PROFILECARDCELL_H_

#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class ProfileCardCell : public platform::uikit::UITableViewCell {
 public:
  explicit ProfileCardCell(double height);

  const std::shared_ptr<platform::uikit::UIView>& cardView() const { return cardView_; }

  static std::shared_ptr<platform::uikit::UILabel> makeLabel(
      const std::string& text, const platform::uikit::UIFont& font,
      const platform::uikit::UIColor& color,
      platform::uikit::NSTextAlignment alignment = platform::uikit::NSTextAlignment::natural);

  void layoutSubviews() override;
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override {
    return {size.width, height_};
  }

 private:
  std::shared_ptr<platform::uikit::UIView> cardView_;
  double height_;
};

#endif  // QUORVEL_PROFILE_PROFILECARDCELL_H_
