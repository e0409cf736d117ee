// The group list's table header: the title, the number of groups and the
// button that starts a new group.
#ifndef QUORVEL_GROUPS_QUORVELGROUPCHATSHEADERVIEW_H_
#define QUORVEL_GROUPS_QUORVELGROUPCHATSHEADERVIEW_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class QuorvelGroupChatsHeaderView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelGroupChatsHeaderView> make();
  QuorvelGroupChatsHeaderView();

  // The create button's accessibility value tells the count.
  void configure(const std::string& title, const std::string& subtitle, int64_t count);
  void createTapped();
  // The height the card needs at |size|'s width.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  std::function<void()> onCreateGroup;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::shared_ptr<platform::uikit::UIButton> createButton;

 private:
  void build();
};

#endif  // QUORVEL_GROUPS_QUORVELGROUPCHATSHEADERVIEW_H_
