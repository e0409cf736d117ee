// The card above the chatroom detail's table: the chatroom icon, its title
// with its state beside it, and its description.
#ifndef QUORVEL_GROUPS_QUORVELCHATROOMHEADERVIEW_H_
#define QUORVEL_GROUPS_QUORVELCHATROOMHEADERVIEW_H_

#include <memory>

#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class QuorvelChatroomHeaderView : public platform::uikit::UIView {
 public:
  // Constraints need the view shared: make it through make().
  static std::shared_ptr<QuorvelChatroomHeaderView> make();
  QuorvelChatroomHeaderView();

  void configure(const QuorvelChatroomItem& chatroom);

  const std::shared_ptr<platform::uikit::UIImageView> iconView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> stateLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;

 private:
  void setupViews();
};

#endif  // QUORVEL_GROUPS_QUORVELCHATROOMHEADERVIEW_H_
