// The profile tab's connection card: the IM connection's state text in the
// colour of its kind (green connected, amber connecting, red any other
// text), the node it talks to, and, while a manual reconnect is offered, the
// control that starts one. While a reconnect is under way the control is
// disabled and its icon turns.
#ifndef QUORVEL_PROFILE_PROFILECONNECTIONCELL_H_
#define QUORVEL_PROFILE_PROFILECONNECTIONCELL_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/Profile/ProfileCardCell.h"
#include "Quorvel/Profile/ProfileIconRotation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class ProfileConnectionCell : public ProfileCardCell {
 public:
  enum class Kind { connected, connecting, problem };
  static constexpr double kHeight = 76;

  ProfileConnectionCell();

  // "正常连接" is connected; the four texts of a connection being set up
  // are connecting; everything else is a problem.
  static Kind kindOf(const std::string& state);
  static platform::uikit::UIColor colorOf(Kind kind);
  // The asset of the retry icon for |state|.
  static std::string retryIconName(const std::string& state);

  void configure(const std::string& state, const std::string& node, bool retryAvailable,
                 std::function<void()> retryAction);
  void retryControlTapped();

  const std::shared_ptr<platform::uikit::UIView>& statusDotView() const { return statusDotView_; }
  const std::shared_ptr<platform::uikit::UILabel>& statusValueLabel() const {
    return statusValueLabel_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& retryControl() const { return retryControl_; }
  const std::shared_ptr<platform::uikit::UIImageView>& retryIconImageView() const {
    return retryIconImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& retryTitleLabel() const {
    return retryTitleLabel_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& nodeValueLabel() const {
    return nodeValueLabel_;
  }
  // The toolkit's views carry no accessibility hint: the retry control's is
  // kept here ("点击重新连接" or "正在尝试连接").
  const std::string& retryAccessibilityHint() const { return retryHint_; }
  bool isRetryIconTurning() const { return rotation_.isRunning(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIView> statusDotView_;
  std::shared_ptr<platform::uikit::UILabel> statusTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> statusValueLabel_;
  std::shared_ptr<platform::uikit::UIButton> retryControl_;
  std::shared_ptr<platform::uikit::UIImageView> retryIconImageView_;
  std::shared_ptr<platform::uikit::UILabel> retryTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> nodeTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> nodeValueLabel_;
  std::function<void()> retryAction_;
  std::string retryHint_;
  std::string iconName_;
  ProfileIconRotation rotation_;
};

#endif  // QUORVEL_PROFILE_PROFILECONNECTIONCELL_H_
