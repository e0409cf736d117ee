/*
 * Styles a caption and wraps it in a private view that pins it to its own bottom edge on each
 * layout pass.
 */
#include "Quorvel/Profile/ProfileSectionHeader.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/label.h"

using namespace platform::uikit;

namespace {

// Keeps its caption at the bottom whatever width the table gives it.
class HeaderView : public UIView {
 public:
  explicit HeaderView(std::shared_ptr<UILabel> label) : label_(std::move(label)) {
    addSubview(label_);
  }
  void layoutSubviews() override {
    const CGRect b = bounds();
    const double h = label_->sizeThatFits({b.width - 32, b.height}).height;
    // With a header 28 high and a caption 13 high, y is 28 - 4 - 13 = 11.
    label_->setFrame({16, b.height - 4 - h, std::max(0.0, b.width - 32), h});
  }

 private:
  std::shared_ptr<UILabel> label_;
};

}  // namespace

std::shared_ptr<UIView> ProfileSectionHeader(const std::string& text, double height) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(Theme::regular11());
  label->setTextColor(Theme::textTertiary());
  auto header = std::make_shared<HeaderView>(std::move(label));
  // The width of 320 is a starting value; layoutSubviews works from the current bounds.
  header->setFrame({0, 0, 320, height});
  return header;
}
