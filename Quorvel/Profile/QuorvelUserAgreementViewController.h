// "用户协议": the user agreement as a header card and eleven section cards.
// Fixed texts, built once when the view loads.
#ifndef QUORVEL_PROFILE_QUORVELUSERAGREEMENTVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELUSERAGREEMENTVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/uikit/stack_view.h"

class QuorvelUserAgreementViewController : public BaseViewController {
 public:
  explicit QuorvelUserAgreementViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;

  // The sections in order: heading and body.
  static const std::vector<std::pair<std::string, std::string>>& sections();

  const std::shared_ptr<platform::uikit::UIStackView>& contentStack() const {
    return contentStack_;
  }

 private:
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
};

#endif  // QUORVEL_PROFILE_QUORVELUSERAGREEMENTVIEWCONTROLLER_H_
