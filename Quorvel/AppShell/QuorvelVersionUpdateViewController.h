// Tells the user that a newer build exists and leads to its download: a
// forced card over the dimmed tabs that cannot be closed, or a details page
// with the release facts that can. It only shows the record and calls back;
// the application coordinator presents it and acts on the two closures.
#ifndef QUORVEL_APPSHELL_QUORVELVERSIONUPDATEVIEWCONTROLLER_H_
#define QUORVEL_APPSHELL_QUORVELVERSIONUPDATEVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelVersionUpdateViewController : public platform::uikit::UIViewController {
 public:
  enum class PresentationMode { force, details };

  static constexpr char kUpdateButtonIdentifier[] = "versionUpdateButton";
  static constexpr char kBackButtonIdentifier[] = "versionUpdateBackButton";

  QuorvelVersionUpdateViewController(QuorvelVersionCheck update, std::string currentVersion,
                                     PresentationMode mode, std::function<void()> onUpdate,
                                     std::function<void()> onDismiss);

  const QuorvelVersionCheck& update() const { return update_; }
  const std::string& currentVersion() const { return currentVersion_; }
  PresentationMode mode() const { return mode_; }
  const std::shared_ptr<platform::uikit::UIButton>& updateButton() const { return updateButton_; }
  const std::shared_ptr<platform::uikit::UIView>& gradientLayer() const { return gradientLayer_; }

  // A view that reports each layout pass back as viewDidLayoutSubviews.
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidDisappear(bool animated) override;

  void updateTapped();
  void closeTapped();

  // The status line of the details page.
  static std::string statusText(const QuorvelVersionCheck& update);
  // The rows of the information card, key and value, in order.
  static std::vector<std::pair<std::string, std::string>> infoRows(
      const QuorvelVersionCheck& update, const std::string& currentVersion);

 private:
  void configureUpdateButton();
  void buildForceLayout();
  void buildDetailsLayout();
  std::shared_ptr<platform::uikit::UIView> makeLogoView();
  std::shared_ptr<platform::uikit::UIStackView> makeCardView();
  std::shared_ptr<platform::uikit::UIView> makeInfoCard();
  std::shared_ptr<platform::uikit::UIView> makeDescriptionCard();

  QuorvelVersionCheck update_;
  std::string currentVersion_;
  PresentationMode mode_;
  std::function<void()> onUpdate_;
  std::function<void()> onDismiss_;
  std::shared_ptr<platform::uikit::UIScrollView> contentScrollView_;
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
  std::shared_ptr<platform::uikit::UIButton> updateButton_;
  std::shared_ptr<platform::uikit::UIView> gradientLayer_;
  // Force mode: the card's height, from its content's.
  std::shared_ptr<platform::uikit::UIView> forceCard_;
  std::shared_ptr<platform::uikit::UIStackView> forceStack_;
  std::shared_ptr<platform::uikit::NSLayoutConstraint> forceCardHeight_;
};

#endif  // QUORVEL_APPSHELL_QUORVELVERSIONUPDATEVIEWCONTROLLER_H_
